// One game: the frame loop and the machine of sixteen play states, one step per frame.
#include "game/play/PlayGame.h"

#include <array>

#include "engine/assets/SceneEffects.h"
#include "engine/core/Eng.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/Attract.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/HighScoreScreens.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/flow/Touches.h"
#include "game/play/Congratulations.h"
#include "game/play/CurrentGame.h"
#include "game/play/FlyingBats.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"
#include "game/play/PrizeRound.h"

namespace {

// Each state's step and reset by state number, and whether the state does nothing in a frame in
// which the step timer has not yet elapsed (the others wait on it only where they say so).
struct SPlayStateEntry {
    PlayState state;
    PlayStateStep step;
    PlayStateReset reset;
    bool waitsOnStepTimer;
};

constexpr std::array<SPlayStateEntry, kPlayStateCount> kPlayStates = {{
    {PlayState::Setup, SetupStep, SetupReset, false},
    {PlayState::NumberStop, NumberStopStep, NumberStopReset, false},
    {PlayState::Question, QuestionStep, QuestionReset, true},
    {PlayState::PrizeRound, PrizeRoundStep, PrizeRoundReset, true},
    {PlayState::Landing, LandingStep, LandingReset, true},
    {PlayState::GameOver, GameOverStep, GameOverReset, true},
    {PlayState::Congratulations, CongratulationsStep, CongratulationsReset, false},
    {PlayState::SkillStop, SkillStopStep, SkillStopReset, false},
    {PlayState::HelpAward, HelpAwardStep, HelpAwardReset, false},
    {PlayState::Bonus, BonusStep, BonusReset, false},
    {PlayState::SimpleSatan, SimpleSatanStep, SimpleSatanReset, false},
    {PlayState::Pairs, PairsStep, PairsReset, false},
    {PlayState::MixUp, MixUpStep, MixUpReset, false},
    {PlayState::PhantomsPath, PhantomsPathStep, PhantomsPathReset, false},
    {PlayState::Doppelganger, DoppelgangerStep, DoppelgangerReset, false},
    {PlayState::SplatABat, SplatABatStep, SplatABatReset, false},
}};

// The camera every game looks at the board from.
constexpr float kCameraPosition[3] = {0.0f, 130.8f, -305.6f};
constexpr float kCameraTarget[3] = {0.0f, 0.0f, 0.0f};
constexpr float kCameraFieldOfView = 0.877f;
constexpr float kTouchFadeSeconds = 0.75f;

// Puts the camera there at once: a camera move stopped with its end applied. The move is given
// a length because a move of no length has no keyframes, and so no end to apply.
void PlaceCamera() {
    constexpr float kAnyLength = 1.0f;
    CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(
        kCameraPosition, kCameraTarget, kCameraFieldOfView, kAnyLength, 0.0f);
    if (move != nullptr) {
        g_SceneEffects.StopCameraMove(move, true);
    }
}

// "ENTER PRIZE ROUND": the in-game display turns the logo into this button while the score
// stands at the target. Pressing it abandons whatever the current state is doing, except once
// the game is ending: a wrong answer or a time-out ends it without a prize round, and a prize
// round that has ended (its score still at the target) is not played again.
void CheckPrizeRoundPress() {
    const PlayState state = CurrentGame.State;
    if (state == PlayState::PrizeRound || state == PlayState::GameOver ||
        state == PlayState::Congratulations || CurrentGame.PrizeRoundOffered == 0 ||
        !IsPressed("GVB-Ingame", 0, EItemMode::Flat)) {
        return;
    }
    if (CNode2D* logo = FindNode2D("GVB-Ingame", 0)) {
        logo->RemoveEffect(nullptr);
        logo->SetVisible(false);
    }
    CurrentGame.State = PlayState::PrizeRound;
}

// The thumb print where the screen was touched this frame.
void ShowTouch() {
    if (g_Input.left.pressed != 0) {
        TouchFeedback(g_Input.left.pressX, g_Input.left.pressY, kTouchFadeSeconds);
    }
}

// On a fast machine a click during a number stop splats any flying bat under it.
void CheckFlyingBats() {
    if (g_Input.left.pressed != 0 && IsFastBoardMachine() &&
        CurrentGame.State == PlayState::NumberStop) {
        SplatFlyingBats(g_Input.left.pressX, g_Input.left.pressY);
    }
}

// Each play state's name as a screen announcement gives it (screenshots, the automatic player).
constexpr const char* kStateScreenNames[kPlayStateCount] = {
    "play-setup",     "play-numberstop",   "play-question",     "play-prizeround",
    "play-landing",   "play-gameover",     "play-congrats",     "play-skillstop",
    "play-helpaward", "play-bonus",        "play-simplesatan",  "play-pairs",
    "play-mixup",     "play-phantomspath", "play-doppelganger", "play-splatabat"};

// Announces the state the game has just entered, once.
void AnnounceState(PlayState& announced) {
    const int32_t number = StateNumber(CurrentGame.State);
    if (CurrentGame.State == announced || number < 0 || number >= kPlayStateCount) {
        return;
    }
    announced = CurrentGame.State;
    AnnounceScreen(kStateScreenNames[number]);
}

void StepState(SPlayLoop& loop) {
    const int32_t number = StateNumber(CurrentGame.State);
    if (number < 0 || number >= kPlayStateCount) {
        // Only a fault elsewhere could leave the record here; end the game rather than guess.
        CEng::ReportError("CStart", "play state %d out of range", number);
        loop.ended = true;
        return;
    }
    const SPlayStateEntry& entry = kPlayStates[static_cast<size_t>(number)];
    if (entry.waitsOnStepTimer && !loop.stepTimer.HasElapsed()) {
        return;
    }
    entry.step(loop);
}

}  // namespace

void PlayGame() {
    AnnounceScreen("play");
    const int32_t activeLayer = g_VideoDevice.ActiveLayer();
    g_VideoDevice.SetActiveLayer(0);

    SPlayLoop loop;
    loop.stepTimer.Start(0.0f);
    loop.ended = false;
    CurrentGame.State = PlayState::Setup;
    for (const SPlayStateEntry& entry : kPlayStates) {
        entry.reset();
    }
    PlaceCamera();
    loop.stopSeconds = kFirstStopSeconds;

    PlayState announced = CurrentGame.State;
    for (;;) {
        g_VideoDevice.BeginFrame();
        ShowTouch();
        CheckPrizeRoundPress();
        CheckFlyingBats();
        StepState(loop);
        AnnounceState(announced);
        g_Input.ClearEvents();
        g_VideoDevice.EndFrame();
        g_Input.ClearEvents();
        if (CEng::IsQuitRequested() != 0 || loop.ended) {
            break;
        }
    }

    // A prize decided before a quit request ended the game is paid all the same.
    if (PrizeDecided()) {
        CashOutPrize();
    }
    StopItemSound("Raining");
    ShowAttractInPlay(false);
    const int position = EnterHighScore(CurrentGame.Score);
    if (position != -1) {
        ShowHighScores(position);
    }
    g_VideoDevice.SetActiveLayer(activeLayer);
}
