// The in-game display: help icons and counts, the points drums, timers and the number stop.
//
// Play only changes the watched fields of `CurrentGame` (the three help counts, `Score`,
// `PrizeTarget`, `HudHidden`); after every frame the display compares them with what it shows
// and follows with drum turns, pop-up figures, sounds and the "ENTER PRIZE ROUND" logo.
#pragma once

#include <cstdint>

// Builds the display's items during the scene set-up, with its frame callback and the groups
// "Timer", "Timer2" and "NumberStop".
void BuildInGameDisplay();

// false: resets the display for a new game (the target drums jump to `PrizeTarget`) and starts
// following the game; true: brings the display up to date with `CurrentGame`.
void UpdateInGameDisplay(bool running);
// Stops following the game and hides the drums and their overlay: the front end and the screens
// between games show no points, start no drum turns and offer no prize round.
void StopInGameDisplay();
// Whether the display follows a game (from UpdateInGameDisplay(false) to StopInGameDisplay).
bool InGameDisplayRunning();

// The post-frame callback the set-up registers: UpdateInGameDisplay(true) while the display
// follows a game; never asks to go.
bool InGameDisplayFrame();

// The display's items placed at fixed centres (design coordinates), with the groups they join;
// the automatic player presses "StopIcon" where it stands here.
struct SPlaced {
    const char* name;
    float x;
    float y;
    const char* groups[2];
};
inline constexpr SPlaced kPlacedItems[] = {
    {"PointsOverlay", 241, 66, {"2DBoard", "2DBonusIcons"}},
    {"TimerBar", 256, 564, {"2DBoard", "Timer"}},
    {"Timer", 246, 549, {"2DBoard", "Timer"}},
    {"TimerBar2", 58, 299, {"Timer2", nullptr}},
    {"Timer2", 58, 299, {"Timer2", nullptr}},
    {"StopIcon", 728, 531, {"2DBoard", "NumberStop"}},
};

inline constexpr int32_t kDrumRows = 2;
inline constexpr int32_t kDrumsPerRow = 4;
inline constexpr float kDrumDigitAngle = 36.0f;
inline constexpr float kDrumTurnSeconds = 2.0f;

// The rotation about x a drum turns to (or stands at), in 0..360: its digit times 36.
float DrumTargetAngle(int32_t row, int32_t column);
// Whether a drum of the row is still turning.
bool IsDrumRowTurning(int32_t row);
