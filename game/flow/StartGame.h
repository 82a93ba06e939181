// The game's entry point and its outermost loop: the scene is built once, then the front end and
// one game alternate, each game followed by its accounting, until no game is bought or the
// engine's quit request is set.
#pragma once

#include <cstdint>
#include <functional>

struct VideoConfig;

// The game's display and sound request: an 800 x 600 window on the 3D renderer at 24 frames per
// second, with a sound device without 3D listener.
VideoConfig GameVideoConfig();

// Called once by the engine boot.
void StartGame();
void RunMainCycle();
// Deletes every node of GameNodes2D (the media library's items are not touched).
void ShutdownGameScene();

// The journal's names for the payout level of a play, index = level.
inline constexpr int32_t kLevelCount = 11;
inline constexpr const char* kLevelLabels[kLevelCount] = {
    "Level 0", "Level 1", "Level 2", "Level 3", "Level 4", "Level 5",
    "Level 6", "Level 7", "Level 8", "Level 9", "Level 10"};

// The current game's level: the payout level of the handle "Main", set before every game.
int32_t GetCurrentGameLevel();

// The steps the main cycle calls, replaceable so that its accounting and order can be checked
// with stand-ins. Empty members mean the real step.
struct SMainCycleSteps {
    std::function<bool()> initialiseGameScene;
    std::function<bool()> runFrontEnd;
    std::function<void()> playGame;
    std::function<void()> shutdownGameScene;
};
void SetMainCycleSteps(SMainCycleSteps steps);
