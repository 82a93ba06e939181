// State HelpAward: a help segment gives the player one help from the game's stocks.
#include <cstdint>

#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"

namespace {

constexpr float kAwardPauseSeconds = 1.0f;

int32_t g_Step = 0;
HelpKind g_Help = HelpKind::TryAgain;

}  // namespace

void HelpAwardReset() {
    g_Step = 0;
}

void HelpAwardStep(SPlayLoop& loop) {
    if (g_Step == 0) {
        g_Help = ChooseHelp(CurrentGame);
        loop.stepTimer.Start(kAwardPauseSeconds);
        g_Step = 1;
        return;
    }
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    AwardHelp(CurrentGame, g_Help);
    g_Step = 0;
    CurrentGame.State = PlayState::NumberStop;
}
