// PAIRS through the whole bonus: the player sees the pairs during the preview (the pieces'
// pictures) and turns them two at a time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BonusFixture.h"

using namespace bonustest;

namespace {

constexpr EBonusPieces kDiscs = EBonusPieces::Discs;

// The sixteen discs as pairs of the same picture, in the order their first disc comes.
std::vector<std::pair<int32_t, int32_t>> PairsShown() {
    // Discs are grouped by the picture in their records; order keeps each picture's first
    // appearance, so the pairs come out in disc order.
    std::map<std::string, std::vector<int32_t>> byPicture;
    std::vector<std::string> order;
    for (int32_t i = 0; i < 16; ++i) {
        const std::string& picture = PieceRecord(kDiscs, i).picture;
        if (byPicture[picture].empty()) {
            order.push_back(picture);
        }
        byPicture[picture].push_back(i);
    }
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const std::string& picture : order) {
        // Each picture must be on exactly two discs; a third or a lone disc fails here.
        EXPECT_EQ(byPicture[picture].size(), 2u) << picture;
        pairs.emplace_back(byPicture[picture][0], byPicture[picture][1]);
    }
    return pairs;
}

// A matched disc is hidden: a found node that is no longer visible counts as gone, a missing node
// does not.
bool Gone(int32_t disc) {
    const CNode3D* node = FindPiece(kDiscs, disc);
    return node != nullptr && !node->IsVisible();
}

// Resting means still and face down, as a mismatched disc is once it has turned back.
bool Resting(int32_t disc) {
    return !IsPieceMoving(kDiscs, disc) && !IsPieceFaceUp(kDiscs, disc);
}

// Turns pairs in order: the second press waits for the first disc to face up, and the next pair
// waits until both discs of this one are gone.
void MatchAll(StepPlayer& player, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    for (const auto& [a, b] : pairs) {
        player.Press(kDiscs, a);
        // Init-captures copy a and b, since a C++17 lambda cannot capture structured bindings
        // directly.
        player.WaitUntil([a = a] { return IsPieceFaceUp(kDiscs, a); });
        player.Press(kDiscs, b);
        player.WaitUntil([a = a, b = b] { return Gone(a) && Gone(b); });
    }
}

}  // namespace

TEST(Pairs, PerfectMismatchAndTimeOut) {
    enum class Plan { Perfect, OneMismatch, None };
    struct SCase {
        const char* name;
        Plan plan;
        bool won;
        bool perfect;
    };
    const SCase cases[] = {
        {"every pair matched at the first try", Plan::Perfect, true, true},
        {"one mismatch before matching them all", Plan::OneMismatch, true, false},
        {"no press until the time-out", Plan::None, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        BonusScene scene("pairs");
        std::unique_ptr<StepPlayer> player;
        double picksFrom = 0;
        int32_t frames = 0;
        const SBonusRun run = RunBonus(
            PlayState::Pairs, Prepare(500),
            [&] {
                // The set-up runs in the game's first frame; the pictures are known after it.
                if (++frames == 2 && c.plan != Plan::None) {
                    const auto pairs = PairsShown();
                    ASSERT_EQ(pairs.size(), 8u);
                    player = std::make_unique<StepPlayer>();
                    // The mismatch turns the first discs of two different pairs and waits until
                    // both have turned back, so the game sees exactly one wrong pair before every
                    // pair is matched.
                    if (c.plan == Plan::OneMismatch) {
                        const int32_t a = pairs[0].first;
                        const int32_t other = pairs[1].first;
                        player->Press(kDiscs, a);
                        player->WaitUntil([a] { return IsPieceFaceUp(kDiscs, a); });
                        player->Press(kDiscs, other);
                        player->WaitUntil([other] { return IsPieceFaceUp(kDiscs, other); });
                        player->WaitUntil([a, other] { return Resting(a) && Resting(other); });
                    }
                    MatchAll(*player, pairs);
                }
                // The preview shows every face for two seconds first.
                if (player && NowSeconds() >= picksFrom) {
                    player->Frame();
                }
            },
            0, [&] { picksFrom = NowSeconds() + 2.2; });
        ASSERT_TRUE(run.entered);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.after.BonusWon != 0, c.won);
        EXPECT_EQ(run.after.BonusPerfect != 0, c.perfect);
        EXPECT_EQ(run.after.State, PlayState::NumberStop);
        const int32_t points = run.after.BonusPoints;
        if (c.won) {
            // Won points lie in 250..495 in steps of 5.
            EXPECT_GE(points, 250);
            EXPECT_LE(points, 495);
            EXPECT_EQ(points % 5, 0);
        }
        if (c.perfect) {
            // A perfect run doubles the points: a draw of 300 shows "PERFECT!\nAdd 600 points!"
            // and lifts the score from 500 to 1100.
            EXPECT_EQ(run.after.Score, 500 + 2 * points);
            EXPECT_EQ(run.panel, "PERFECT!\nAdd " + std::to_string(2 * points) + " points!");
        } else if (c.won) {
            EXPECT_EQ(run.after.Score, 500 + points);
            EXPECT_EQ(run.panel, "Add " + std::to_string(points) + " points!");
        } else {
            EXPECT_EQ(points, 0);
            EXPECT_EQ(run.after.Score, 500);
            EXPECT_EQ(run.panel, "No points!");
            // With no press, the run spans the two-second preview and the time for the choice,
            // from 20 up to 22.5 s.
            EXPECT_GE(run.gameSeconds, 2.0 + 18.0);
            EXPECT_LE(run.gameSeconds, 2.0 + 20.0 + 0.5);
        }
        EXPECT_EQ(OffersCounted("Pairs"), 1) << "counted whether won or lost";
        ExpectItemsBack(run);
    }
}
