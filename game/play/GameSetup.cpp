// State Setup: the one-time set-up of a game (sounds, decorations, the record and its profile,
// the board and display groups, the scene light, the logo), then the first number stop.
#include <cstdint>

#include "engine/assets/SceneLights.h"
#include "engine/core/Eng.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "game/flow/Attract.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/InGameDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/flow/StartGame.h"
#include "game/play/CurrentGame.h"
#include "game/play/GameProfile.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr int32_t kLaughVariants = 2;
// One game in this many starts in the rain.
constexpr uint32_t kRainChance = 3;
constexpr int32_t kLighteningItems = 2;
// Uncollected cash cards are drawn faint (alpha in thousandths).
constexpr intptr_t kFaintCardAlpha = 250;
constexpr float kLightUpSeconds = 2.0f;
constexpr const char* kLogoPicture = "TexPack.tid>>Gravebeat.tga";
// The television stands in the graveyard behind the board's left, among the trees, where the
// monster cards and the ring leave it clear and its screen faces the camera (at the options
// screen's place it would stand under the cards, its screen hidden by them).
constexpr float kTvPosition[3] = {-101.7f, 59.8f, 116.0f};
constexpr float kTvRotation[3] = {20.0f, 29.0f, 0.0f};

void PlaceTelevision() {
    CNode3D* tv = FindNode3D("TV", 0);
    if (tv == nullptr) {
        return;
    }
    tv->RemoveEffect(nullptr);
    tv->SetPosition(kTvPosition[0], kTvPosition[1], kTvPosition[2]);
    tv->SetRotation(kTvRotation[0], kTvRotation[1], kTvRotation[2]);
    tv->SetScale(1.0f, 1.0f, 1.0f);
    tv->SetVisible(true);
    ShowAttractInPlay(true);
    tv->callback = TelevisionFrame;
}

// The board starts at the game's position at once: the animator's displayed copy follows the
// record, the axis turns there and the segment there stands raised.
void StartBoard() {
    BoardAnimator(nullptr, nullptr);
    PositionBoard(CurrentGame.Position, true, true, true);
}

}  // namespace

void SetupReset() {}

void SetupStep(SPlayLoop& /*loop*/) {
    // The draws of a game start here, in this order: the laugh, the rain, then the profile.
    PlayItemSound("Laughs", static_cast<int32_t>(CEng::Random(kLaughVariants)));
    LoopItemSound("GVBAmbience");
    if (CEng::Random(kRainChance) == 0) {
        LoopItemSound("Raining");
    }

    PlaceTelevision();
    for (int32_t i = 0; i < kLighteningItems; ++i) {
        if (CNode2D* flash = FindNode2D("Lightening", i)) {
            flash->SetVisible(false);
        }
    }
    ResetBoardAmbience();

    ResetCurrentGame(CurrentGame);
    DrawGameProfile(CurrentGame, GetCurrentGameLevel());
    CurrentGame.MonstersCollected = 0;
    CurrentGame.ForcedDifficulty = kNoForcedDifficulty;
    CurrentGame.MoveDirection = 1;

    StartBoard();
    if (CNode2D* play = FindNode2D("PlayButton", 0)) {
        play->SetVisible(false);
    }
    UpdateInGameDisplay(false);
    CommandGroup("3DBoard", EGroupCode::Show3D);
    CommandGroup("2DBoard", EGroupCode::Show2D);
    CommandGroup("Timer", EGroupCode::Hide2D);
    CommandGroup("NumberStop", EGroupCode::Hide2D);
    CommandGroup("Cash Cards", EGroupCode::Alpha2D, kFaintCardAlpha);
    if (CNode3D* segment = FindNode3D("QuestionSegment", 0)) {
        segment->SetVisible(false);
    }

    const float dark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float lit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The set-up leaves every light switched off: the board's lights come on for the game.
    GameSceneLights().Show("Dynamic", nullptr);
    GameSceneLights().FadeColour("Dynamic", nullptr, dark, lit, kLightUpSeconds);

    if (CNode2D* logo = FindNode2D("GVB-Ingame", 0)) {
        logo->RemoveEffect(nullptr);
        logo->scaleX = 1.0f;
        logo->scaleY = 1.0f;
        logo->Load(kLogoPicture);
    }

    CurrentGame.State = PlayState::NumberStop;
}
