// Game start-up and main cycle.
#include "game/flow/StartGame.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/assets/ArchivePaths.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/Timer.h"
#include "engine/video/Node2D.h"
#include "engine/video/ScreenAnnounce.h"
#include "game/flow/FrontEnd.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/PendingStake.h"
#include "game/flow/SceneSetup.h"
#include "game/play/PlayGame.h"

namespace {

constexpr const char* kModule = "CStart";
constexpr const char* kDefaultArchive = "data2.dpk";
constexpr const char* kMainHandle = "Main";
constexpr int32_t kHighScorePlaces = 10;
constexpr int32_t kStakeGroup = 0;

int32_t g_CurrentGameLevel = 0;
SMainCycleSteps g_Steps;

bool InitialiseSceneStep() {
    return g_Steps.initialiseGameScene ? g_Steps.initialiseGameScene() : InitialiseGameScene();
}

bool FrontEndStep() {
    return g_Steps.runFrontEnd ? g_Steps.runFrontEnd() : RunFrontEnd();
}

void PlayStep() {
    if (g_Steps.playGame) {
        g_Steps.playGame();
    } else {
        PlayGame();
    }
}

void ShutdownStep() {
    if (g_Steps.shutdownGameScene) {
        g_Steps.shutdownGameScene();
    } else {
        ShutdownGameScene();
    }
}

}  // namespace

VideoConfig GameVideoConfig() {
    VideoConfig config;
    memset(&config, 0, sizeof config);
    config.DriverKind = 4;
    config.LogicalWidth = 800;
    config.LogicalHeight = 600;
    config.DisplayWidth = 800;
    config.DisplayHeight = 600;
    config.ColourDepth = 32;
    config.FrameRate = 24;
    config.FullScreen = 0;
    config.Reserved = 0;
    config.AudioKind = 2;
    return config;
}

int32_t GetCurrentGameLevel() {
    return g_CurrentGameLevel;
}

void SetMainCycleSteps(SMainCycleSteps steps) {
    g_Steps = std::move(steps);
}

void StartGame() {
    VideoConfig config = GameVideoConfig();
    if (!CreateGameEnvironment(&config)) {
        MarkBootFailed();
        return;
    }
    SetDefaultArchive(kDefaultArchive);
    SetArchivePassword(GetGameArchivePassword().c_str());
    if (!g_HighScores.Load()) {
        CEng::ReportError(kModule, "Failed to open highscores file");
        MarkBootFailed("the high-score file could not be opened");
        return;
    }
    g_HighScores.SetCapacity(kHighScorePlaces);
    g_Journal.Count("Game Launches");
    RunMainCycle();
    g_Journal.Count("Game Exits");
}

void RunMainCycle() {
    // A stake the last run took, or was asking for, when it stopped is on record before anything
    // else.
    SettlePendingStakeNow();
    // The set-up draws its loading screen as the next frame.
    AnnounceScreen("loading");
    if (!InitialiseSceneStep()) {
        MarkBootFailed("the game's data could not be loaded");
        CEng::RequestQuit();
        return;
    }
    while (FrontEndStep()) {
        // The level comes from "Main" before the new stake is charged, and every journal line
        // but the duration is written before the game is played.
        const int32_t level = g_GameSettings.GetHandleLevel(kMainHandle);
        g_CurrentGameLevel = level;
        const int32_t price = g_GameSettings.GetPriceOfPlay(kStakeGroup);
        CTimer stopwatch;
        stopwatch.Start(CTimer::kForever);
        // The stake's journal lines and handle charge, saved, and the pending-stake record of
        // the charge removed.
        RecordStake(price, level);

        PlayStep();

        g_Journal.Add("Game Duration", static_cast<int32_t>(std::trunc(stopwatch.GetElapsed())));
        g_HighScores.Save();
        CEng::SaveState();
        g_GameSettings.Save();
        g_Journal.Save(CJournal::kFileName);
        if (CEng::IsQuitRequested() != 0) {
            break;
        }
    }
    ShutdownStep();
}

void ShutdownGameScene() {
    while (!GameNodes2D.empty()) {
        CNode2D* node = GameNodes2D.front();
        if (node != nullptr) {
            node->RemoveEffect(nullptr);
            node->SetVisible(false);
            delete node;
        }
        GameNodes2D.erase(GameNodes2D.begin());
    }
}
