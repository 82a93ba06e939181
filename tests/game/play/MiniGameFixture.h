// A bonus game on the bonus table, after the real scene set-up, on the headless renderer in
// virtual time at 24 frames a second with a fixed seed. The camera stands at the bonus view as
// the bonus frame leaves it; the game's state runs one step a frame in a loop shaped like the
// game's own (begin frame, step, events cleared, end frame). The test acts as a player: clicks
// go into g_Input before the step, presses for a piece through SimulatePress.
//
// Without the shipped archives the piece models are missing; they then get plain cubes, so
// picks by the pick ray and screen positions still work. With GB_GAME_DATA (the built archives)
// Screenshot saves the frame for a person to look at (into GB_SHOTS, else the working folder).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneLights.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"
#include "game/play/QuestionDatabase.h"
#include "support/GameScene.h"
#include "support/TestSupport.h"

namespace minigame {

namespace fs = std::filesystem;

constexpr int32_t kFrameRate = 24;
constexpr float kFieldOfView = 0.877f;

inline double NowSeconds() {
    return static_cast<double>(EngineClock::Now()) / 1e9;
}

class MiniGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        shipped = testsupport::UseShippedArchives(data.Path());
        if (!shipped) {
            testsupport::WriteOneQuestionDatabase();
        }
        ASSERT_TRUE(scene.Build(10));
        GiveStandInPieces();
        g_VideoDevice.SetActiveLayer(0);
        GameSceneLights().Show("Dynamic", nullptr);
        GameSceneLights().Show("TorchLight", nullptr);
        const SCameraPose view = BonusCameraPose(kBoardCameraPose);
        CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(
            view.position.data(), view.target.data(), kFieldOfView, 0.1f, 0.0f);
        ASSERT_NE(move, nullptr);
        g_SceneEffects.StopCameraMove(move, true);
        CurrentGame = SCurrentGame{};
        CurrentGame.Score = 1000;
        loop.stepTimer.Start(0.0f);
    }

    // Pieces whose model is missing become cubes of a piece's width.
    static void GiveStandInPieces() {
        for (EBonusPieces pieces : {EBonusPieces::Discs, EBonusPieces::Cards}) {
            for (int32_t i = 0; i < PieceCount(pieces); ++i) {
                CNode3D* node = FindNode3D(PieceItemName(pieces), i);
                ASSERT_NE(node, nullptr);
                if (!node->HasSceneNode()) {
                    // The engine reads a place from the parameters when none is given.
                    const float edge[3] = {10.0f, 0.0f, 0.0f};
                    const float origin[3] = {0.0f, 0.0f, 0.0f};
                    ASSERT_TRUE(node->Create(CNode3D::kKindCube, nullptr, edge, origin, nullptr));
                    node->SetName("stand-in %s %d", PieceItemName(pieces), i);
                    node->SetVisible(false);
                }
            }
        }
    }

    // Enters the game as the bonus frame does (its state, a fresh result block) and runs it
    // until it hands back to the frame or `limitSeconds` have passed. `perFrame` acts at the
    // start of each frame, before the state's step, with the seconds since the game began.
    // Returns the seconds the game took (-1 when it never handed back).
    double Play(PlayState state, PlayStateStep step,
                const std::function<void(double seconds)>& perFrame, double limitSeconds = 40.0) {
        CurrentGame.State = state;
        CurrentGame.BonusWon = 0;
        CurrentGame.BonusPoints = 0;
        CurrentGame.BonusPerfect = 0;
        CurrentGame.BonusMove = 0;
        CurrentGame.BonusNextState = 0;
        const double start = NowSeconds();
        while (NowSeconds() - start < limitSeconds) {
            g_VideoDevice.BeginFrame();
            if (perFrame) {
                perFrame(NowSeconds() - start);
            }
            step(loop);
            g_Input.ClearEvents();
            g_VideoDevice.EndFrame();
            g_Input.ClearEvents();
            if (CurrentGame.State != state) {
                return NowSeconds() - start;
            }
        }
        return -1.0;
    }

    // A left press at the centre of the piece as the camera sees it; the step of this frame
    // sees it, and the frame's end clears it.
    static bool ClickPiece(EBonusPieces pieces, int32_t index) {
        int32_t x = 0;
        int32_t y = 0;
        if (!PieceScreenCentre(pieces, index, x, y)) {
            return false;
        }
        g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
        return true;
    }

    // Saves the next frame drawn (only with the shipped archives: without them there is
    // nothing worth looking at).
    void Screenshot(const std::string& name) const {
        if (!shipped) {
            return;
        }
        const char* dir = std::getenv("GB_SHOTS");
        const fs::path folder = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::current_path();
        g_VideoDevice.RequestScreenshot((folder / (name + ".png")).string().c_str());
    }

    testsupport::ScratchDir data{"minigame"};
    testsupport::WorkingDirectory inData{data.Path()};
    testsupport::HeadlessScene scene;
    SPlayLoop loop;
    bool shipped = false;
};

}  // namespace minigame
