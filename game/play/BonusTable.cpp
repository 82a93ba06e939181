/*
 * Keeps the state and operations shared by the bonus games: one record and one face-up flag per
 * piece in fixed arrays, the geometry that turns table places into world points in front of the
 * bonus camera, and the calls that place, flip, move and hide the piece nodes found by media item
 * name. Out-of-range indexes fall back to one scratch record and one scratch flag. A missing node
 * makes node operations return early, while records and flags still change. Movements add effects
 * to a node and then install the per-frame effect runner, and IsPieceMoving reports a piece as
 * moving while its node holds any effect. Marks and splats are 2D sprites placed at a piece's
 * projected centre and launched into GameNodes2D.
 */
#include "game/play/BonusTable.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Pick3D.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusPieceFace.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

// The layer the game's own 2D items are drawn on.
constexpr int32_t kGameLayer = 0;

// Spacing of the layouts, in table units (a disc is 10 across, a card 10 x 12.5). At the table's
// distance one unit is about 6.4 pixels of the 800 x 600 screen, so every layout keeps clear of
// the "Timer2" bar at the left edge.
constexpr float kSatanSpacing = 15.0f;
// Used on both axes of the 4 x 4 grids: centres run from -19.5 (-0.5 x 13 x 3) to 19.5 across and
// from 19.5 down to -19.5.
constexpr float kGridSpacing = 13.0f;
constexpr float kMixUpSpacing = 16.0f;
// The path grid's six columns run from -32.5 (-0.5 x 13 x 5) to 32.5.
constexpr float kPathColumnSpacing = 13.0f;
// Its five rows run from 30 (0.5 x 15 x 4) down to -30.
constexpr float kPathRowSpacing = 15.0f;
constexpr float kDoppelSpacing = 13.0f;
constexpr float kDoppelSequenceY = 12.0f;
constexpr float kDoppelChoicesY = -12.0f;
// Equal to kDoppelRowLimit, so a full sequence row (items 0..5) never shares a disc with the
// choices row (items 6..11).
constexpr int32_t kDoppelChoicesFirst = 6;
constexpr int32_t kDoppelRowLimit = 6;
// Each disc past three in the longest row takes this much off the scale, so six discs give 1 - 3 x
// 0.07 = 0.79.
constexpr float kDoppelShrinkPerPiece = 0.07f;

constexpr float kMarkSeconds = 1.0f;
constexpr float kSplatSeconds = 0.75f;
constexpr float kSplatGrowth = 2.75f;

// One record and one face-up flag per piece, kept for the life of the program; records are cleared
// by ResetPieceRecords, and flags are set by PlacePiece and the flips.
std::array<SBonusPiece, kBonusDiscCount> g_DiscRecords;
std::array<SBonusPiece, kBonusCardCount> g_CardRecords;
// Reset on every out-of-range PieceRecord call, so nothing written through it survives the next
// call.
SBonusPiece g_ScratchRecord;
std::array<bool, kBonusDiscCount> g_DiscFaceUp{};
std::array<bool, kBonusCardCount> g_CardFaceUp{};
// Unlike the scratch record, this flag is never reset, so an out-of-range write is what a later
// out-of-range read sees.
bool g_ScratchFaceUp = false;

// Rejects negatives and the count itself: card 30 and disc 20 are out of range.
bool InRange(EBonusPieces pieces, int32_t index) {
    return index >= 0 && index < PieceCount(pieces);
}

// Returns a reference so that callers set the flag by assigning through it.
bool& FaceUpFlag(EBonusPieces pieces, int32_t index) {
    if (!InRange(pieces, index)) {
        return g_ScratchFaceUp;
    }
    return pieces == EBonusPieces::Discs ? g_DiscFaceUp[static_cast<size_t>(index)]
                                         : g_CardFaceUp[static_cast<size_t>(index)];
}

// A row of `count` places `spacing` apart, centred on x = 0 at height y.
void AddRow(std::vector<SPiecePlace>& places, int32_t count, float spacing, float y) {
    // Centres the row on x = 0: four places 15 apart start at -22.5 and sit at -22.5, -7.5, 7.5,
    // 22.5; a count of 1 gives one place at 0.
    const float left = -0.5f * spacing * static_cast<float>(count - 1);
    for (int32_t i = 0; i < count; ++i) {
        places.push_back({left + spacing * static_cast<float>(i), y});
    }
}

// A grid centred on the view: row by row from the top, or column by column from the left.
std::vector<SPiecePlace> Grid(int32_t columns, int32_t rows, float spacingX, float spacingY,
                              bool byColumn) {
    std::vector<SPiecePlace> places;
    const float left = -0.5f * spacingX * static_cast<float>(columns - 1);
    const float top = 0.5f * spacingY * static_cast<float>(rows - 1);
    // The loop order sets the order of the places, and so which item lands where: by column,
    // PathGrid item 7 is column 1, row 2.
    const int32_t outer = byColumn ? columns : rows;
    const int32_t inner = byColumn ? rows : columns;
    for (int32_t o = 0; o < outer; ++o) {
        for (int32_t i = 0; i < inner; ++i) {
            const int32_t column = byColumn ? o : i;
            const int32_t row = byColumn ? i : o;
            places.push_back({left + spacingX * static_cast<float>(column),
                              top - spacingY * static_cast<float>(row)});
        }
    }
    return places;
}

// Starts the node's effect runner after effects were added (removing effects drops it).
void RunEffects(CNode3D* node) {
    node->callback = RunEffectsEachFrame3D;
}

CNode2D* MakeSprite(EBonusPieces pieces, int32_t index, const char* picture) {
    int32_t x = 0;
    int32_t y = 0;
    // A hidden or missing piece, or a failed projection, gives no position and no sprite.
    if (!PieceScreenCentre(pieces, index, x, y)) {
        return nullptr;
    }
    auto node = std::make_unique<CNode2D>();
    node->Load(picture);
    node->x = static_cast<float>(x);
    node->y = static_cast<float>(y);
    node->opacity = 1.0f;
    node->SetVisible(true);
    // Ownership passes to the caller; both users hand the sprite straight to Launch.
    return node.release();
}

void Launch(CNode2D* node) {
    // The frame callback runs the sprite's effects, including the EndOfLife effect the header says
    // deletes it.
    node->frameCallback = RunEffectsEachFrame;
    node->AddToLayers(kGameLayer);
    GameNodes2D.push_back(node);
}

}  // namespace

// ---- Pieces ---------------------------------------------------------------------------------

const char* PieceItemName(EBonusPieces pieces) {
    return pieces == EBonusPieces::Discs ? kBonusDiscsItem : kBonusCardsItem;
}

const char* PieceGroupName(EBonusPieces pieces) {
    return pieces == EBonusPieces::Discs ? kBonusDiscsGroup : kBonusCardsGroup;
}

// Any value other than Discs counts as Cards here and in the two functions above.
int32_t PieceCount(EBonusPieces pieces) {
    return pieces == EBonusPieces::Discs ? kBonusDiscCount : kBonusCardCount;
}

CNode3D* FindPiece(EBonusPieces pieces, int32_t index) {
    // The range check comes first, so FindNode3D never sees an index past the kind's count.
    if (!InRange(pieces, index)) {
        return nullptr;
    }
    CNode3D* node = FindNode3D(PieceItemName(pieces), index);
    // A node without a scene node is treated as missing, so every node operation skips it.
    return node != nullptr && node->HasSceneNode() ? node : nullptr;
}

SBonusPiece& PieceRecord(EBonusPieces pieces, int32_t index) {
    if (!InRange(pieces, index)) {
        g_ScratchRecord = SBonusPiece{};
        return g_ScratchRecord;
    }
    return pieces == EBonusPieces::Discs ? g_DiscRecords[static_cast<size_t>(index)]
                                         : g_CardRecords[static_cast<size_t>(index)];
}

void ResetPieceRecords(EBonusPieces pieces) {
    for (int32_t i = 0; i < PieceCount(pieces); ++i) {
        // Only records are cleared; face-up flags and the nodes keep their state.
        PieceRecord(pieces, i) = SBonusPiece{};
    }
}

void SetPiecePicture(EBonusPieces pieces, int32_t index, const char* picture) {
    // A null picture is stored as an empty string.
    PieceRecord(pieces, index).picture = picture != nullptr ? picture : "";
    // The face is material 0; the back keeps the model's own picture.
    if (CNode3D* node = FindPiece(pieces, index)) {
        node->SetMaterialPicture(0, picture);
    }
}

// ---- The table's geometry -------------------------------------------------------------------

SCameraPose BonusCameraPose(const SCameraPose& board) {
    SCameraPose bonus;
    // Keeps the board camera's horizontal position and only raises it: kBoardCameraPose becomes
    // (0, 280, -305.6), still looking at the origin.
    bonus.position = {board.position[0], kBonusCameraHeight, board.position[2]};
    bonus.target = board.target;
    return bonus;
}

std::array<float, 3> TablePoint(const SPiecePlace& place) {
    const SCameraPose view = BonusCameraPose(kBoardCameraPose);
    std::array<float, 3> forward = {view.target[0] - view.position[0],
                                    view.target[1] - view.position[1],
                                    view.target[2] - view.position[2]};
    // For the bonus pose the vector is (0, -280, 305.6), about 414.5 long, so forward is about (0,
    // -0.676, 0.737).
    const float length = std::hypot(forward[0], forward[1], forward[2]);
    for (float& f : forward) {
        f /= length;
    }
    // The camera's axes as the renderer builds them (left-handed): right = up x forward, and the
    // screen's up = forward x right.
    std::array<float, 3> right = {forward[2], 0.0f, -forward[0]};
    // Normalised because forward has a vertical part, which leaves (fz, -fx) shorter than 1; here
    // right comes out (1, 0, 0).
    const float across = std::hypot(right[0], right[2]);
    right = {right[0] / across, 0.0f, right[2] / across};
    // Forward and right are unit vectors at right angles, so their cross product is already unit
    // length; here up is about (0, 0.737, 0.676).
    const std::array<float, 3> up = {forward[1] * right[2] - forward[2] * right[1],
                                     forward[2] * right[0] - forward[0] * right[2],
                                     forward[0] * right[1] - forward[1] * right[0]};
    std::array<float, 3> point{};
    for (size_t a = 0; a < 3; ++a) {
        // Place (0, 0) lies 90 along forward, at about (0, 219.2, -239.2); x and y then move it
        // along right and up.
        point[a] =
            view.position[a] + forward[a] * kTableDistance + right[a] * place.x + up[a] * place.y;
    }
    return point;
}

float BonusViewPitch() {
    const SCameraPose view = BonusCameraPose(kBoardCameraPose);
    const float dy = view.position[1] - view.target[1];
    const float flat =
        std::hypot(view.target[0] - view.position[0], view.target[2] - view.position[2]);
    // For the bonus pose this is atan2(280, 305.6), about 42.5 degrees.
    return std::atan2(dy, flat) * 180.0f / 3.14159265f;
}

float DoppelgangerScale(int32_t longest) {
    // Rows of three or fewer keep scale 1; longest 4 gives 0.93.
    return 1.0f - static_cast<float>(std::max(longest, 3) - 3) * kDoppelShrinkPerPiece;
}

std::vector<SPiecePlace> BonusLayout(EBonusLayout layout, int32_t count, float scale) {
    std::vector<SPiecePlace> places;
    switch (layout) {
        case EBonusLayout::SatanRow:
            AddRow(places, 4, kSatanSpacing, 0.0f);
            break;
        case EBonusLayout::PairsGrid:
        case EBonusLayout::SplatGrid:
            places = Grid(4, 4, kGridSpacing, kGridSpacing, false);
            break;
        case EBonusLayout::MixUpRow:
            AddRow(places, 4, kMixUpSpacing, 0.0f);
            break;
        case EBonusLayout::PathGrid:
            places = Grid(6, 5, kPathColumnSpacing, kPathRowSpacing, true);
            break;
        case EBonusLayout::DoppelSequence:
        case EBonusLayout::DoppelChoices: {
            // Counts are clamped to 1..6: a count of 0 still gives one place, a count of 9 gives
            // six.
            const int32_t n = std::clamp(count, 1, kDoppelRowLimit);
            const float y =
                layout == EBonusLayout::DoppelSequence ? kDoppelSequenceY : kDoppelChoicesY;
            // The spacing shrinks with the pieces: at scale 0.79 places are 10.27 apart, so six of
            // them span -25.675 to 25.675.
            AddRow(places, n, kDoppelSpacing * std::clamp(scale, 0.1f, 1.0f), y);
            break;
        }
    }
    return places;
}

EBonusPieces LayoutPieces(EBonusLayout layout) {
    // Only MixUpRow and PathGrid use cards; every other layout uses discs.
    return layout == EBonusLayout::MixUpRow || layout == EBonusLayout::PathGrid
               ? EBonusPieces::Cards
               : EBonusPieces::Discs;
}

int32_t LayoutFirstItem(EBonusLayout layout) {
    // DoppelChoices is the only layout that starts past item 0.
    return layout == EBonusLayout::DoppelChoices ? kDoppelChoicesFirst : 0;
}

void PlacePiece(EBonusPieces pieces, int32_t index, const SPiecePlace& place, float scale,
                bool faceUp) {
    // The record and flag are set before the node lookup, so a missing piece still gets its
    // bookkeeping.
    PieceRecord(pieces, index).turned = false;
    FaceUpFlag(pieces, index) = faceUp;
    CNode3D* node = FindPiece(pieces, index);
    if (node == nullptr) {
        return;
    }
    // Clears the node's effects first, so an unfinished flip or move cannot carry on from the new
    // pose.
    node->RemoveEffect(nullptr);
    node->blinkPeriod = 0.0f;
    const std::array<float, 3> at = TablePoint(place);
    node->SetPosition(at[0], at[1], at[2]);
    const std::array<float, 3>& turn = faceUp ? kFaceUpRotation : kFaceDownRotation;
    node->SetRotation(turn[0], turn[1], turn[2]);
    node->SetScale(scale, scale, scale);
    node->SetOpacity(1.0f);
    // Shows the piece even if a blink or a hide had left it invisible.
    node->SetVisible(true);
}

void LayOutPieces(EBonusPieces pieces, int32_t first, const std::vector<SPiecePlace>& places,
                  float scale, bool faceUp) {
    for (size_t i = 0; i < places.size(); ++i) {
        // No check against the kind's count: items past it touch only the scratch record and flag,
        // and find no node.
        PlacePiece(pieces, first + static_cast<int32_t>(i), places[i], scale, faceUp);
    }
}

void HidePiece(EBonusPieces pieces, int32_t index) {
    // Like PlacePiece this drops effects and blinking, but records and face-up flags are left as
    // they are.
    if (CNode3D* node = FindPiece(pieces, index)) {
        node->RemoveEffect(nullptr);
        node->blinkPeriod = 0.0f;
        node->SetVisible(false);
    }
}

void HidePieces(EBonusPieces pieces) {
    for (int32_t i = 0; i < PieceCount(pieces); ++i) {
        HidePiece(pieces, i);
    }
}

void ClearPieces(EBonusPieces pieces) {
    for (int32_t i = 0; i < PieceCount(pieces); ++i) {
        HidePiece(pieces, i);
        PieceRecord(pieces, i).picture.clear();
        if (CNode3D* node = FindPiece(pieces, i)) {
            // Puts back the model's own material 0 picture after the record's picture was cleared.
            node->SetMaterialPicture(0, nullptr);
        }
    }
}

// ---- Movements ------------------------------------------------------------------------------

void FlipPiece(EBonusPieces pieces, int32_t index, bool faceUp) {
    const bool wasUp = FaceUpFlag(pieces, index);
    // The flag changes even for a missing piece, and it changes at once, so it gives the side the
    // flip ends on.
    FaceUpFlag(pieces, index) = faceUp;
    CNode3D* node = FindPiece(pieces, index);
    // Skips only a piece already resting on that side; if a flip to the same side is still
    // running, it starts over from the current rotation for another kFlipSeconds.
    if (node == nullptr || (wasUp == faceUp && node->Effects().empty())) {
        return;
    }
    // A new flip takes over from a running one, from wherever the piece has turned to.
    const CNode3D::Vec3 from = node->GetRotation();
    const std::array<float, 3>& to = faceUp ? kFaceUpRotation : kFaceDownRotation;
    // The running rotation is removed before the new one is added, so the two never turn the node
    // at once.
    node->RemoveEffect(nullptr);
    node->AddEffect(CEffect::Create(EEffectKind::Rotate, from.data(), to.data(), kFlipSeconds));
    RunEffects(node);
}

void FlipPieceUpAndDown(EBonusPieces pieces, int32_t index) {
    // False from the start, since the piece ends face down, even while its face shows during the
    // first turn.
    FaceUpFlag(pieces, index) = false;
    CNode3D* node = FindPiece(pieces, index);
    if (node == nullptr) {
        return;
    }
    const CNode3D::Vec3 from = node->GetRotation();
    node->RemoveEffect(nullptr);
    node->AddEffect(CEffect::Create(EEffectKind::Rotate, from.data(), kFaceUpRotation.data(),
                                    kFlipSeconds, true));
    node->AddEffect(CEffect::Create(EEffectKind::Rotate, kFaceUpRotation.data(),
                                    kFaceDownRotation.data(), kFlipSeconds));
    RunEffects(node);
}

bool IsPieceFaceUp(EBonusPieces pieces, int32_t index) {
    // Reads the flag, not the node, so it answers for missing pieces and gives a flip's target
    // side.
    return FaceUpFlag(pieces, index);
}

bool IsPieceMoving(EBonusPieces pieces, int32_t index) {
    const CNode3D* node = FindPiece(pieces, index);
    return node != nullptr && !node->Effects().empty();
}

bool AnyPieceMoving(EBonusPieces pieces, int32_t first, int32_t count) {
    // Items with no node never count as moving, and a count of 0 gives false.
    for (int32_t i = first; i < first + count; ++i) {
        if (IsPieceMoving(pieces, i)) {
            return true;
        }
    }
    return false;
}

void BlinkPiece(EBonusPieces pieces, int32_t index, float period) {
    CNode3D* node = FindPiece(pieces, index);
    if (node == nullptr) {
        return;
    }
    node->blinkPeriod = period;
    node->nextToggle = 0;
    // Stopping a blink shows the piece, so it is not left hidden in the middle of a blink.
    if (period == 0.0f) {
        node->SetVisible(true);
    }
}

void MovePieceAlongArc(EBonusPieces pieces, int32_t index, const SPiecePlace& from,
                       const SPiecePlace& to, float height, float seconds) {
    CNode3D* node = FindPiece(pieces, index);
    if (node == nullptr) {
        return;
    }
    // A quadratic curve reaches half way to its middle control point: twice the arc's height.
    const SPiecePlace middle = {0.5f * (from.x + to.x), 0.5f * (from.y + to.y) + 2.0f * height};
    const std::array<float, 3> a = TablePoint(from);
    const std::array<float, 3> b = TablePoint(middle);
    const std::array<float, 3> c = TablePoint(to);
    const float points[3][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}};
    // The arc is added to the node's effects without removing any, and neither records nor face-up
    // flags change.
    node->AddEffect(CEffect::CreateFromPoints(EEffectKind::Curve, points, 3, seconds));
    RunEffects(node);
}

void ShrinkPieceAway(EBonusPieces pieces, int32_t index, float seconds) {
    CNode3D* node = FindPiece(pieces, index);
    if (node == nullptr) {
        return;
    }
    // The x scale stands for the node's uniform scale as PlacePiece sets it.
    const float scale = node->Scale()[0];
    node->AddEffect(MakeRangeEffect(EEffectKind::Scale, scale, 0.01f, seconds, true, false, false));
    // Added after the scale effect, so the piece is hidden once it has shrunk.
    node->AddEffect(MakeInstantEffect(EEffectKind::Hide));
    RunEffects(node);
}

void PulsePiece(EBonusPieces pieces, int32_t index, float seconds) {
    CNode3D* node = FindPiece(pieces, index);
    if (node == nullptr) {
        return;
    }
    const float scale = node->Scale()[0];
    // Grows to 1.2 times the current scale over half of `seconds`: at scale 0.75 and 0.5 seconds,
    // toward 0.9 in 0.25 seconds.
    node->AddEffect(MakeRangeEffect(EEffectKind::Scale, scale, scale * 1.2f, seconds * 0.5f, false,
                                    true, false));
    RunEffects(node);
}

// ---- Picks ----------------------------------------------------------------------------------

int32_t PickPiece(EBonusPieces pieces, int32_t first, int32_t count) {
    const char* name = PieceItemName(pieces);
    // The range is clipped to the kind's items: first -2, count 5 tests items 0..2. When several
    // items are pressed, the lowest index wins.
    for (int32_t i = std::max(first, 0); i < std::min(first + count, PieceCount(pieces)); ++i) {
        if (IsPressed(name, i, EItemMode::Scene)) {
            return i;
        }
    }
    return -1;
}

bool IsTablePressed() {
    return g_Input.left.pressed != 0;
}

void PressPieceForPlayer(EBonusPieces pieces, int32_t index) {
    SimulatePress(PieceItemName(pieces), index);
}

// ---- Screen positions -----------------------------------------------------------------------

bool PieceScreenRect(EBonusPieces pieces, int32_t index, SRect& rect) {
    const CNode3D* node = FindPiece(pieces, index);
    // The visibility test comes before the projection, so a hidden piece is never projected.
    return node != nullptr && node->IsVisible() && ProjectNode3DBounds(node, rect);
}

bool PieceScreenCentre(EBonusPieces pieces, int32_t index, int32_t& x, int32_t& y) {
    SRect rect{};
    if (!PieceScreenRect(pieces, index, rect)) {
        return false;
    }
    // Integer halves round toward zero: left 101 and right 150 give x = 125.
    x = (rect.left + rect.right) / 2;
    y = (rect.top + rect.bottom) / 2;
    return true;
}

bool PlaceScreenPoint(const SPiecePlace& place, int32_t& x, int32_t& y) {
    const std::array<float, 3> at = TablePoint(place);
    return ProjectPoint3D(at.data(), x, y);
}

// ---- "TimerBar2" ----------------------------------------------------------------------------

void StartTimerBar2() {
    CNode2D* bar = FindNode2D("TimerBar2", 0);
    ShowItemPlain(bar);
    // A new phase starts with nothing of the bar shown as elapsed.
    ShowBarFraction(bar, 0.0f);
}

void ShowTimerBar2(const CTimer& timer) {
    CNode2D* bar = FindNode2D("TimerBar2", 0);
    if (bar == nullptr) {
        return;
    }
    const float period = timer.GetPeriod();
    // A zero period counts as fully elapsed, which avoids dividing by zero; period 15 with 6
    // elapsed shows 0.4.
    ShowBarFraction(bar, period > 0.0f ? timer.GetElapsed() / period : 1.0f);
    const float remaining = timer.GetRemaining();
    if (remaining <= kTimerBlinkSeconds && remaining > 0.0f) {
        // Starts the blink only once, so its timing is not restarted every frame of the last 3
        // seconds.
        if (bar->blinkPeriod == 0.0f) {
            bar->blinkPeriod = kTimerBlinkPeriod;
            bar->nextToggle = 0;
        }
    } else if (bar->blinkPeriod != 0.0f) {
        bar->blinkPeriod = 0.0f;
        bar->SetVisible(true);
    }
}

void StopTimerBar2() {
    if (CNode2D* bar = FindNode2D("TimerBar2", 0)) {
        // Only a blinking bar is touched; the fraction it shows stays.
        if (bar->blinkPeriod != 0.0f) {
            bar->blinkPeriod = 0.0f;
            bar->SetVisible(true);
        }
    }
}

bool HasTimedOut(const CTimer& timer) {
    return timer.GetRemaining() <= 0.0f;
}

// ---- Marks and splats -----------------------------------------------------------------------

CNode2D* ShowMark(EBonusPieces pieces, int32_t index, const char* picture) {
    CNode2D* node = MakeSprite(pieces, index, picture);
    if (node == nullptr) {
        return nullptr;
    }
    // Starts at half size to match the scale effect's starting value.
    node->scaleX = node->scaleY = 0.5f;
    node->AddEffect(
        MakeRangeEffect(EEffectKind::Scale, 0.5f, 1.5f, kMarkSeconds, false, false, false));
    node->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.01f, kMarkSeconds, true, false, false));
    node->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    Launch(node);
    return node;
}

CNode2D* ShowSplat(EBonusPieces pieces, int32_t index, float angle) {
    CNode2D* node = MakeSprite(pieces, index, kBatSplat);
    if (node == nullptr) {
        return nullptr;
    }
    // The angle is fixed for the sprite's whole life; only its scale and opacity change.
    node->angle = angle;
    node->AddEffect(MakeRangeEffect(EEffectKind::Scale, 1.0f, kSplatGrowth, kSplatSeconds, false,
                                    false, false));
    node->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.01f, kSplatSeconds, true, false, false));
    node->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    Launch(node);
    return node;
}

// ---- Results --------------------------------------------------------------------------------

int32_t DrawBonusPoints(uint32_t range) {
    // Adds 250 and rounds down to a multiple of 5: a draw of 37 gives 287, then 57 fives, so 285.
    return 5 * ((static_cast<int32_t>(CEng::Random(range)) + 250) / 5);
}

void HandBackResult(const SBonusResult& result) {
    CurrentGame.BonusWon = result.won ? 1 : 0;
    // Negative points are handed back as 0.
    CurrentGame.BonusPoints = std::max(result.points, 0);
    CurrentGame.BonusPerfect = result.perfect ? 1 : 0;
    CurrentGame.BonusMove = result.move;
    CurrentGame.BonusNextState = StateNumber(result.next);
    // Setting the state is what hands control back to the bonus frame.
    CurrentGame.State = PlayState::Bonus;
}

void RunMemoryStep(EMemoryStep step, const SMemorySteps& steps, SPlayLoop& loop) {
    // A value outside the four steps runs nothing.
    switch (step) {
        case EMemoryStep::SetUp:
            steps.setUp(loop);
            break;
        case EMemoryStep::Showing:
            steps.showing(loop);
            break;
        case EMemoryStep::Playing:
            steps.playing(loop);
            break;
        case EMemoryStep::End:
            steps.end(loop);
            break;
    }
}

void DealLayout(EBonusLayout layout, bool faceUp, int32_t count, float scale) {
    // The records stay; only the layout's pieces are placed, from its first item on.
    LayOutPieces(LayoutPieces(layout), LayoutFirstItem(layout), BonusLayout(layout, count, scale),
                 scale, faceUp);
}

void DealTable(EBonusLayout layout, bool faceUp, int32_t count, float scale) {
    // Records of the whole kind are cleared, but pieces outside the layout keep their node state
    // and are not hidden.
    ResetPieceRecords(LayoutPieces(layout));
    DealLayout(layout, faceUp, count, scale);
}

SBonusPiece& DealPiece(EBonusPieces pieces, int32_t index, const char* picture, int32_t value) {
    // Sets the record's picture and material 0 first, then the value; the record is returned so
    // that the game can set its kind or flag.
    SetPieceFace(pieces, index, picture);
    SBonusPiece& record = PieceRecord(pieces, index);
    record.value = value;
    return record;
}

void StartResultPause(SPlayLoop& loop) {
    StopTimerBar2();
    // The countdown bar stops blinking before the pause, which runs on the loop's step timer.
    loop.stepTimer.Start(kResultPauseSeconds);
}

bool HandBackAfterPause(SPlayLoop& loop, const std::function<SBonusResult()>& result) {
    // `result` is not called until the pause is over, so any draw it takes happens at hand-over.
    if (!loop.stepTimer.HasElapsed()) {
        return false;
    }
    HandBackResult(result());
    return true;
}
