// The bonus table's layouts as the bonus camera sees them: every piece of every layout lies fully
// on the 800 x 600 screen, no two pieces overlap there, and a click at a piece's centre picks
// that piece (through the pick ray, as a player's click does). Face down as well as face up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BonusFixture.h"
#include "engine/assets/SceneEffects.h"

using namespace bonustest;

namespace {

constexpr float kFieldOfView = 0.877f;

// Puts the camera at the table's pose without running any frames: a move to the bonus pose is
// started and then stopped at once.
void LookAtTheTable() {
    const SCameraPose view = BonusCameraPose(kBoardCameraPose);
    CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(
        view.position.data(), view.target.data(), kFieldOfView, 1.0f, 0.0f);
    // An ASSERT in a void helper only leaves this helper, so a failed move lets the test go on
    // from the board camera.
    ASSERT_NE(move, nullptr);
    g_SceneEffects.StopCameraMove(move, true);
}

struct SPlaced {
    EBonusPieces pieces;
    int32_t index;
};

// The bounds are compared inclusively, so two rectangles that only share an edge count as
// overlapping: a.right = 100 and b.left = 100 fail the check.
bool Overlap(const SRect& a, const SRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Lays out the rows and checks the projected rectangles and the picks.
void CheckLayout(const std::vector<SPlaced>& placed, const std::string& name) {
    SCOPED_TRACE(name);
    std::vector<SRect> rects;
    for (const SPlaced& p : placed) {
        SRect rect{};
        // A piece that cannot be projected ends this layout's checks here, before any pick is
        // tried.
        ASSERT_TRUE(PieceScreenRect(p.pieces, p.index, rect)) << p.index;
        EXPECT_GE(rect.left, 0) << p.index;
        EXPECT_GE(rect.top, 0) << p.index;
        EXPECT_LT(rect.right, 800) << p.index;
        EXPECT_LT(rect.bottom, 600) << p.index;
        // Big enough to hit with a finger (the camera sees the pieces a little from above).
        EXPECT_GE(rect.right - rect.left, 40) << p.index;
        EXPECT_GE(rect.bottom - rect.top, 32) << p.index;
        rects.push_back(rect);
    }
    for (size_t i = 0; i < rects.size(); ++i) {
        for (size_t j = i + 1; j < rects.size(); ++j) {
            EXPECT_FALSE(Overlap(rects[i], rects[j]))
                << "pieces " << placed[i].index << " and " << placed[j].index;
        }
    }
    // Each pick goes through the pick ray from the piece's projected centre and is searched over
    // every piece of the kind, so a neighbour that covers the centre would win the pick.
    for (const SPlaced& p : placed) {
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(PieceScreenCentre(p.pieces, p.index, x, y));
        g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
        EXPECT_EQ(PickPiece(p.pieces, 0, PieceCount(p.pieces)), p.index) << "at " << x << "," << y;
        // The events are cleared after the press and again after the release, so the next piece's
        // pick sees only its own press and the mouse is not left held down.
        g_Input.ClearEvents();
        g_Input.OnMouse(CInput::MouseEvent::LeftRelease, x, y);
        g_Input.ClearEvents();
    }
}

// Item numbers start at the layout's first item, so place i becomes item first + i. A count of 0
// leaves the number to the layout; the cases expect its full count.
std::vector<SPlaced> Place(EBonusLayout layout, bool faceUp, int32_t count = 0,
                           float scale = 1.0f) {
    const EBonusPieces pieces = LayoutPieces(layout);
    const int32_t first = LayoutFirstItem(layout);
    const std::vector<SPiecePlace> places = BonusLayout(layout, count, scale);
    LayOutPieces(pieces, first, places, scale, faceUp);
    std::vector<SPlaced> placed;
    for (size_t i = 0; i < places.size(); ++i) {
        placed.push_back({pieces, first + static_cast<int32_t>(i)});
    }
    return placed;
}

}  // namespace

TEST(BonusTable, EveryLayoutLiesOnScreenWithoutOverlapsAndEachPieceIsPickable) {
    BonusScene scene("table");
    LookAtTheTable();
    struct SCase {
        const char* name;
        EBonusLayout layout;
        size_t count;
        float scale;
    };
    const SCase cases[] = {
        {"4 discs in a row", EBonusLayout::SatanRow, 4, 1.0f},
        {"4 x 4 discs", EBonusLayout::PairsGrid, 16, 1.0f},
        {"4 x 4 small discs", EBonusLayout::SplatGrid, 16, kSplatScale},
        {"4 cards", EBonusLayout::MixUpRow, 4, 1.0f},
        {"6 x 5 cards", EBonusLayout::PathGrid, 30, 1.0f},
    };
    for (bool faceUp : {true, false}) {
        for (const SCase& c : cases) {
            // Both kinds are hidden first so that pieces left from the previous layout cannot
            // stand on screen or take a pick.
            HidePieces(EBonusPieces::Discs);
            HidePieces(EBonusPieces::Cards);
            const auto placed = Place(c.layout, faceUp, 0, c.scale);
            ASSERT_EQ(placed.size(), c.count) << c.name;
            CheckLayout(placed, std::string(c.name) + (faceUp ? " up" : " down"));
        }
        // The sequence row and the choice row share one scale, taken from the larger count, and
        // are checked together in all 36 pairings. This catches the two rows overlapping each
        // other, not just pieces within one row.
        for (int32_t sequence = 1; sequence <= 6; ++sequence) {
            for (int32_t choices = 1; choices <= 6; ++choices) {
                HidePieces(EBonusPieces::Discs);
                const float scale = DoppelgangerScale(std::max(sequence, choices));
                auto placed = Place(EBonusLayout::DoppelSequence, faceUp, sequence, scale);
                const auto lower = Place(EBonusLayout::DoppelChoices, faceUp, choices, scale);
                placed.insert(placed.end(), lower.begin(), lower.end());
                ASSERT_EQ(placed.size(), static_cast<size_t>(sequence + choices));
                CheckLayout(placed, std::to_string(sequence) + " + " + std::to_string(choices) +
                                        " discs" + (faceUp ? " up" : " down"));
            }
        }
    }
}

TEST(BonusTable, TheTablesNumbers) {
    // Up to three pieces keep their full size; six pieces shrink to 0.79.
    EXPECT_NEAR(DoppelgangerScale(6), 0.79f, 1e-6f);
    EXPECT_FLOAT_EQ(DoppelgangerScale(3), 1.0f);
    const SCameraPose view = BonusCameraPose(kBoardCameraPose);
    EXPECT_FLOAT_EQ(view.position[0], 0.0f);
    EXPECT_FLOAT_EQ(view.position[1], 280.0f);
    EXPECT_FLOAT_EQ(view.position[2], -305.6f);
    EXPECT_EQ(view.target, kBoardCameraPose.target) << "the camera looks at the same point";
    EXPECT_NEAR(BonusViewPitch(), 42.5f, 0.1f);
    // Column n of the path holds items 5n..5n+4, top down, left to right.
    const auto path = BonusLayout(EBonusLayout::PathGrid);
    ASSERT_EQ(path.size(), 30u);
    EXPECT_LT(path[0].x, path[5].x);
    EXPECT_FLOAT_EQ(path[0].x, path[4].x);
    EXPECT_GT(path[0].y, path[1].y);
    // The points of a win: 5 x trunc((draw + 250) / 5).
    CEng::SetRandomState(7);
    const uint32_t draw = CEng::Random(750);
    CEng::SetRandomState(7);
    EXPECT_EQ(DrawBonusPoints(750), 5 * ((static_cast<int32_t>(draw) + 250) / 5));
}
