// The bonus table: what the six bonus games share.
//
// The bonus games are played on the 3D discs ("Bonus#Discs", 20) and cards ("Bonus#Cards", 30)
// of the media library, laid out in a plane in front of the bonus camera (the board camera
// raised to height 280, looking level). This file owns:
// - the table's geometry: the bonus camera pose, the plane the pieces lie in, and the named
//   layouts (rows and grids centred in the view; every piece fully on screen at 800 x 600 and
//   no two pieces overlapping on screen, which the table's test checks by projection);
// - the pieces: finding them, placing them face up or down, flips of 0.25 seconds, blinking,
//   hiding, and one record per piece (picture, value, kind, turned flag);
// - picks: a piece pressed this frame through IsPressed in mode Scene (a real press whose pick
//   ray meets the piece, or a pending simulated press), and presses made for the player;
// - the "TimerBar2" countdown display;
// - the tick and cross marks and the bat splat (2D sprites in GameNodes2D at a piece's screen
//   position that delete themselves);
// - the screen rectangle and centre of a piece as the camera sees it now (the automatic player
//   clicks pieces there);
// - the hand-over of a game's result to the bonus frame.
// Main thread only. Missing pieces (a scene built without the models) are skipped: their
// operations do nothing and their screen positions are unknown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Eng.h"
#include "game/play/CurrentGame.h"

struct SPlayLoop;

class CNode2D;
class CNode3D;
class CTimer;

// ---- Pieces ---------------------------------------------------------------------------------

enum class EBonusPieces : int32_t { Discs = 0, Cards = 1 };

inline constexpr const char* kBonusDiscsItem = "Bonus#Discs";
inline constexpr const char* kBonusCardsItem = "Bonus#Cards";
inline constexpr int32_t kBonusDiscCount = 20;
inline constexpr int32_t kBonusCardCount = 30;
// The 3D groups the scene set-up puts the pieces in.
inline constexpr const char* kBonusDiscsGroup = "Bonus3DDiscs";
inline constexpr const char* kBonusCardsGroup = "Bonus3DCards";

// The media item name, group and number of pieces of a kind.
const char* PieceItemName(EBonusPieces pieces);
const char* PieceGroupName(EBonusPieces pieces);
int32_t PieceCount(EBonusPieces pieces);
// The piece's node, or null when it is missing or out of range.
CNode3D* FindPiece(EBonusPieces pieces, int32_t index);

// A piece lies face up at kFaceUpRotation and face down at kFaceDownRotation (degrees); a flip
// turns it from one to the other in kFlipSeconds.
inline constexpr std::array<float, 3> kFaceUpRotation = {90.0f, 0.0f, 0.0f};
inline constexpr std::array<float, 3> kFaceDownRotation = {90.0f, 180.0f, 0.0f};
inline constexpr float kFlipSeconds = 0.25f;

// The monsters' pictures by monster index 0..9.
inline constexpr int32_t kBonusMonsterCount = 10;
inline constexpr std::array<const char*, kBonusMonsterCount> kMonsterPictures = {
    "pumpkin (2).png", "blobby (2).png", "devil (2).png", "clown (2).png", "medussa.png",
    "ghosty (2).png",  "vamp test.png",  "wolfy (2).png", "mummy (2).png", "framky.png",
};

// What a game remembers of a piece: its picture (data value 0), value (1) and kind (2), and the
// flag the games use to mark a piece turned up or used. Which side shows is the node's own
// rotation (IsPieceFaceUp).
struct SBonusPiece {
    std::string picture;
    int32_t value = 0;
    int32_t kind = 0;
    bool turned = false;
};
// The record of a piece; out-of-range indexes share one scratch record.
SBonusPiece& PieceRecord(EBonusPieces pieces, int32_t index);
// Clears the records of every piece of the kind.
void ResetPieceRecords(EBonusPieces pieces);

// Sets the piece's face picture (material 0 only: the back keeps the model's picture) and its
// record's picture.
void SetPiecePicture(EBonusPieces pieces, int32_t index, const char* picture);

// ---- The table's geometry -------------------------------------------------------------------

struct SCameraPose {
    std::array<float, 3> position{};
    std::array<float, 3> target{};
};

inline constexpr float kBonusCameraHeight = 280.0f;
// The bonus view of a camera pose: the same horizontal position at height 280, looking at the
// same target (the camera rises and looks down on the board more steeply).
SCameraPose BonusCameraPose(const SCameraPose& board);
// How far the bonus view looks down, in degrees below the horizontal.
float BonusViewPitch();
// The board camera every game starts from, and the bonus view the table is laid out for.
inline constexpr SCameraPose kBoardCameraPose = {{0.0f, 130.8f, -305.6f}, {0.0f, 0.0f, 0.0f}};

// The table plane lies this far in front of the bonus camera, square to its view; table
// coordinates are units right (x) and up (y, the screen's up) of the view's centre in that
// plane. The pieces themselves stand upright in it (face up is kFaceUpRotation), so the camera
// sees them a little from above.
inline constexpr float kTableDistance = 90.0f;

struct SPiecePlace {
    float x = 0.0f;
    float y = 0.0f;
};

// The world point of a place on the table in front of the bonus view of kBoardCameraPose.
std::array<float, 3> TablePoint(const SPiecePlace& place);

// The named layouts. Item i of a layout's pieces (counted from the layout's first item) goes to
// place i.
enum class EBonusLayout : int32_t {
    SatanRow,        // 4 discs in a row (items 0..3)
    PairsGrid,       // 16 discs, 4 x 4, row by row (items 0..15)
    MixUpRow,        // the 4 card places (items 0..3 at the start)
    PathGrid,        // 30 cards, 6 columns x 5, column n holding items 5n..5n+4, top down
    DoppelSequence,  // 1..6 discs in the upper row (items 0..L-1)
    DoppelChoices,   // 1..6 discs in the lower row (items 6..6+K-1)
    SplatGrid,       // 16 discs, 4 x 4, row by row (items 0..15), at scale kSplatScale
};
inline constexpr float kSplatScale = 0.75f;
// DOPPELGANGER's scale for rows of up to `longest` discs: 1 - (longest - 3) x 0.07.
float DoppelgangerScale(int32_t longest);

// The places of a layout; `count` is the number of pieces for the two DOPPELGANGER rows (1..6)
// and ignored by the others. `scale` is the pieces' scale the layout is spaced for (the
// DOPPELGANGER rows close up with their pieces).
std::vector<SPiecePlace> BonusLayout(EBonusLayout layout, int32_t count = 0, float scale = 1.0f);
// The kind of piece and first item of a layout.
EBonusPieces LayoutPieces(EBonusLayout layout);
int32_t LayoutFirstItem(EBonusLayout layout);

// Puts a piece at a place: no effects, not blinking, the given scale (all axes), face up or down,
// shown; its record's turned flag is cleared.
void PlacePiece(EBonusPieces pieces, int32_t index, const SPiecePlace& place, float scale,
                bool faceUp);
// Places items first .. first + places.size() - 1 at the places, in order.
void LayOutPieces(EBonusPieces pieces, int32_t first, const std::vector<SPiecePlace>& places,
                  float scale, bool faceUp);
// Hides every piece of the kind (no effects, not blinking, hidden).
void HidePieces(EBonusPieces pieces);
void HidePiece(EBonusPieces pieces, int32_t index);
// Hides every piece of the kind and clears its face picture (the back keeps its own).
void ClearPieces(EBonusPieces pieces);

// ---- Movements ------------------------------------------------------------------------------

// Turns the piece face up or face down in kFlipSeconds, from wherever it stands now. A piece
// already resting on that side is left alone.
void FlipPiece(EBonusPieces pieces, int32_t index, bool faceUp);
// Turns the piece face up and then face down again (kFlipSeconds each).
void FlipPieceUpAndDown(EBonusPieces pieces, int32_t index);
// Whether the piece's node shows its face (its resting or target rotation is face up).
bool IsPieceFaceUp(EBonusPieces pieces, int32_t index);
// Whether the piece has effects still running (a flip, a move, a shrink).
bool IsPieceMoving(EBonusPieces pieces, int32_t index);
bool AnyPieceMoving(EBonusPieces pieces, int32_t first, int32_t count);
// Blinks the piece every `period` seconds (0 stops it; the piece is then shown).
void BlinkPiece(EBonusPieces pieces, int32_t index, float period);
// Moves the piece from its place to another along an arc in the table plane, `height` table
// units above (negative: below) the straight line, in `seconds`.
void MovePieceAlongArc(EBonusPieces pieces, int32_t index, const SPiecePlace& from,
                       const SPiecePlace& to, float height, float seconds);
// Shrinks the piece to nothing in `seconds`, then hides it.
void ShrinkPieceAway(EBonusPieces pieces, int32_t index, float seconds);
// Grows the piece briefly and back (a pulse of `seconds`).
void PulsePiece(EBonusPieces pieces, int32_t index, float seconds);

// ---- Picks ----------------------------------------------------------------------------------

// The first of the items first .. first + count - 1 pressed this frame (IsPressed in mode
// Scene: a press whose pick ray meets the shown piece, or the pending simulated press of that
// piece), or -1.
int32_t PickPiece(EBonusPieces pieces, int32_t first, int32_t count);
// True when a real left press is waiting this frame (whatever it hits).
bool IsTablePressed();
// Presses the piece for the player: it counts as picked on the next PickPiece that tests it.
void PressPieceForPlayer(EBonusPieces pieces, int32_t index);

// ---- Screen positions -----------------------------------------------------------------------

// The piece's rectangle on screen as the camera sees it now (logical 800 x 600 coordinates);
// false for a missing or hidden piece or without a 3D renderer.
bool PieceScreenRect(EBonusPieces pieces, int32_t index, SRect& rect);
// The centre of that rectangle (the point to click).
bool PieceScreenCentre(EBonusPieces pieces, int32_t index, int32_t& x, int32_t& y);
// A table place's point on screen as the camera sees it now.
bool PlaceScreenPoint(const SPiecePlace& place, int32_t& x, int32_t& y);

// ---- "TimerBar2" ----------------------------------------------------------------------------

inline constexpr float kTimerBlinkSeconds = 3.0f;
inline constexpr float kTimerBlinkPeriod = 0.25f;
// Shows "TimerBar2" (whole, opaque) for a new timed phase.
void StartTimerBar2();
// Once a frame during a timed phase: the bar shows the share of `timer`'s period that has
// elapsed, and blinks every 0.25 seconds in its last 3 seconds.
void ShowTimerBar2(const CTimer& timer);
// Stops the blinking (the bar stays as it is).
void StopTimerBar2();
// True once the timer's period has run out (remaining <= 0).
bool HasTimedOut(const CTimer& timer);

// ---- Marks and splats -----------------------------------------------------------------------

inline constexpr const char* kTickMark = "TexPack.tid>>tick.tga";
inline constexpr const char* kCrossMark = "TexPack.tid>>cross.tga";
inline constexpr const char* kBatSplat = "TexPack.tid>>BatSplat.tga";
// A mark over the piece: grows from half to one and a half times its size while fading out over
// 1 second, then deletes itself. Null when the piece is not on screen.
CNode2D* ShowMark(EBonusPieces pieces, int32_t index, const char* picture);
// A splat at the piece, turned by `angle` degrees: grows to 2.75 times its size while fading out
// over 0.75 seconds, then deletes itself.
CNode2D* ShowSplat(EBonusPieces pieces, int32_t index, float angle);

// ---- Results --------------------------------------------------------------------------------

// 5 x trunc((CEng::Random(range) + 250) / 5): the points of a won game (one draw).
int32_t DrawBonusPoints(uint32_t range);

// A game's result as the bonus frame reads it.
struct SBonusResult {
    bool won = false;
    int32_t points = 0;
    bool perfect = false;
    int32_t move = 0;
    PlayState next = PlayState::NumberStop;
};
// Writes the result into CurrentGame (BonusWon, BonusPoints, BonusPerfect, BonusMove,
// BonusNextState) and hands back to the frame (State := Bonus).
void HandBackResult(const SBonusResult& result);

// ---- The games' common course ---------------------------------------------------------------

// The memory games (DOPPELGANGER, PHANTOM'S PATH) run through the same four steps: the table is
// dealt, shown to the player, played, and after a pause the result goes to the frame.
enum class EMemoryStep : int32_t { SetUp = 0, Showing = 1, Playing = 2, End = 3 };
using MemoryStepFunction = void (*)(SPlayLoop& loop);
struct SMemorySteps {
    MemoryStepFunction setUp;
    MemoryStepFunction showing;
    MemoryStepFunction playing;
    MemoryStepFunction end;
};
// Runs the step `step` of a memory game.
void RunMemoryStep(EMemoryStep step, const SMemorySteps& steps, SPlayLoop& loop);

// The seconds a game gives the player to play once the table has been shown.
inline constexpr float kBonusPlaySeconds = 15.0f;
// How fast the piece that decided a game blinks during the result's pause.
inline constexpr float kDecidingPieceBlinkPeriod = 0.1f;
// The pause between the move that decides a game and the hand-over of its result.
inline constexpr float kResultPauseSeconds = 2.0f;

// A new game's table: every piece record of the layout's kind cleared, then the layout's pieces
// placed face up or down (`count` and `scale` as BonusLayout takes them).
void DealTable(EBonusLayout layout, bool faceUp, int32_t count = 0, float scale = 1.0f);
// Places a further layout of the same game on the table (the records stay).
void DealLayout(EBonusLayout layout, bool faceUp, int32_t count = 0, float scale = 1.0f);
// A piece as a game deals it: its face picture, and the value its record keeps.
SBonusPiece& DealPiece(EBonusPieces pieces, int32_t index, const char* picture, int32_t value);
// The game is decided: the countdown bar stops and the result's pause begins.
void StartResultPause(SPlayLoop& loop);
// Once the result's pause is over, hands `result()` to the frame (made then, so that any draw
// it takes comes at the same point of the game) and returns true.
bool HandBackAfterPause(SPlayLoop& loop, const std::function<SBonusResult()>& result);
