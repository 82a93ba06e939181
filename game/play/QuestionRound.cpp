// Placeholder until the question round is built: every question counts as asked and answered.
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"

void QuestionReset() {}

void QuestionStep(SPlayLoop& /*loop*/) {
    ++CurrentGame.QuestionsAsked;
    CurrentGame.Score += BoardSegments[static_cast<size_t>(CurrentGame.Position)].value;
    CurrentGame.ScoreChanged = 1;
    CurrentGame.State = PlayState::NumberStop;
}
