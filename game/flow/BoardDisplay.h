// The 3D board and its 2D night backdrop.
//
// The board is a ring of forty segments hanging on one axis node ("Board"). Play sets
// `CurrentGame.Position` and `CurrentGame.MoveDirection`; the board animator (the axis node's
// per-frame callback) turns the ring there, raises the segment at the position, dips the
// segments that pass the front, scrolls the backdrop with the turn and, on a fast machine,
// adds smoke, lightning, bats and distant sounds. Its random draws come from CEng::Random in
// every frame of the game screen, in a fixed order (turn, smoke, lightning, bats, sounds), so a
// seeded game with the same input repeats exactly.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/Eng.h"

class CNode3D;
class CTimer;

// Builds the board during the scene set-up: the board axis ("Board"), the forty segments, the
// centre and gates in "3DBoard", the sky, trees, moon and lightning in "2DBoard".
void BuildBoard();

inline constexpr int32_t kBoardSegmentCount = 40;
inline constexpr float kSegmentAngle = 360.0f / kBoardSegmentCount;
// How far the segment at the position stands above the others, and how far a passing one dips.
inline constexpr float kRaisedSegment = 7.25f;
inline constexpr float kDippedSegment = 7.5f;
// The turn of a fast machine takes about this long.
inline constexpr float kTurnSeconds = 1.25f;
// Below this many degrees still to turn, the turn slows down to its stop.
inline constexpr float kEasingAngle = 12.0f;
inline constexpr int32_t kBoardBatCount = 3;

// The axis's rotation about y that puts `position` in front of the player.
float BoardAngleAt(int32_t position);

// Places the board at `position` (0..39): with `turnBoard` the axis turns to face it, with
// `moveSegments` the segment there rises and every other returns to its rest position (at once
// when `immediate`, else by a short movement).
void PositionBoard(int32_t position, bool immediate, bool turnBoard, bool moveSegments);

// The segment facing the player when the axis is turned by `angle` degrees about y.
int32_t SegmentAtAngle(float angle);

// Where segment `index` (0..39) rests on the ring, in the board axis's space.
std::array<float, 3> SegmentRestPosition(int32_t index);

// The per-frame callback of the board axis. Called with no node, it copies the board state of
// `CurrentGame` into the displayed state at once (a game's start).
bool BoardAnimator(CNode3D* node, CNode3D* other);

// Where the board stands now, as the animator sees it.
struct SBoardMotion {
    int32_t displayed = 0;     // the position the board stands at (or is leaving)
    float axisAngle = 0.0f;    // the axis's rotation about y
    float remainingAngle = 0;  // degrees still to turn (fast machine)
    float speed = 0;           // degrees per frame (fast machine)
    int32_t jump = 0;          // jumps made (slower machine)
};
SBoardMotion BoardMotion();

// The ambience play sets at the start of a game and changes during bonus games.
struct SBoardAmbience {
    uint8_t backdropScrolling = 1;
    uint32_t skyColour = 0x007D7D7Du;  // what the scroll step gives the sky
    uint8_t lightningOn = 1;
    int32_t lightningChance = 3;   // per cent per frame
    float lightningPeriod = 4.0f;  // seconds: a flash at least this often
    uint8_t smokeOn = 1;
    int32_t smokeChance = 80;  // one in this many frames
    uint8_t batsOn = 1;
    int32_t batChance = 200;  // one in this many frames per idle bat
};
SBoardAmbience& BoardAmbience();
// Play's start values.
void ResetBoardAmbience();

// The storm: lightning only while this timer runs (play and the points display start it).
CTimer& BoardStormTimer();
void StartBoardStorm(float seconds);
// The next animator frame flashes lightning (the lightning period counts as run out).
void FlashBoardLightning();

// The screen rectangle of a flying bat (0..2); false while that bat is idle.
bool BoardBatRectangle(int32_t index, SRect& rect);
// Sends a bat back to idle (after a splat).
void StopBoardBat(int32_t index);

// Whether the board runs its decorations: the platform performance level, read when the board
// is built or a game starts, is 32 or less.
bool IsFastBoardMachine();
// Reads the platform performance level again.
void RefreshBoardMachineSpeed();
