// PHANTOM'S PATH, DOPPELGANGER and SPLAT-A-BAT played through whole bonuses: the bonus frame
// offers the game, the player acts in it, and the frame shows and applies the result. After
// each, the seventeen display items stand where they stood.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "BonusFixture.h"
#include "engine/core/Eng.h"
#include "game/play/BonusDraws.h"
#include "game/play/BonusTable.h"
#include "game/play/Doppelganger.h"
#include "game/play/PhantomsPath.h"
#include "game/play/SplatABat.h"

using namespace bonustest;

namespace {

// The first seed from which PHANTOM'S PATH deals a reward column with ADD POINTS 700 and a
// column 0 with a losing card of 400.
uint32_t PathSeed() {
    for (uint32_t seed = 1; seed < 100000; ++seed) {
        CEng::SetRandomState(seed);
        const PathTable table = DealPhantomsPath();
        bool add700 = false;
        bool lose400 = false;
        for (int32_t row = 0; row < kPathRows; ++row) {
            const SPathCard& reward = table[static_cast<size_t>(PathCardItem(5, row))];
            add700 = add700 || (reward.kind == EPathKind::AddPoints && reward.value == 700);
            lose400 = lose400 || table[static_cast<size_t>(PathCardItem(0, row))].value == 400;
        }
        if (add700 && lose400) {
            return seed;
        }
    }
    return 0;
}

// Presses the arrows and then the card of `rewardKind` / `rewardValue`, or at `wrongColumn`
// the losing card of `wrongValue`; a press a quarter second after the last.
class PathWalker {
public:
    PathWalker(int32_t wrongColumn, int32_t wrongValue)
        : m_WrongColumn(wrongColumn), m_WrongValue(wrongValue) {}
    void Frame() {
        const int32_t column = PhantomsPathColumn();
        if (column < 0 || column == m_Pressed || ++m_Wait % 6 != 0) {
            return;
        }
        const PathTable& table = PhantomsPathTable();
        int32_t row = column < kPathRewardColumn ? PathArrowRow(table, column) : -1;
        for (int32_t r = 0; r < kPathRows; ++r) {
            const SPathCard& card = table[static_cast<size_t>(PathCardItem(column, r))];
            if ((column == m_WrongColumn && card.value == m_WrongValue && card.value != 0) ||
                (column == kPathRewardColumn && card.kind == EPathKind::AddPoints &&
                 card.value == 700)) {
                row = r;
            }
        }
        m_Pressed = column;
        PressPieceForPlayer(EBonusPieces::Cards, PathCardItem(column, row));
    }

private:
    int32_t m_WrongColumn;
    int32_t m_WrongValue;
    int32_t m_Pressed = -1;
    int32_t m_Wait = 0;
};

}  // namespace

TEST(LateBonusGames, ResultsShownAndAppliedByTheFrame) {
    const uint32_t pathSeed = PathSeed();
    ASSERT_NE(pathSeed, 0u);
    struct SCase {
        const char* what;
        PlayState game;
        int32_t score;
        int32_t wrongColumn;  // PHANTOM'S PATH: -1 walks to ADD POINTS 700
        bool answerRight;     // DOPPELGANGER: answer the whole sequence
        std::string panel;    // "" when the points vary
        int32_t scoreAfter;   // -1 when the points vary
    };
    const SCase cases[] = {
        {"PHANTOM'S PATH: ADD POINTS 700 wins 700", PlayState::PhantomsPath, 500, -1, false,
         "Add 700 points!", 1200},
        {"PHANTOM'S PATH: a wrong card of 400 in column 0 with a score of 250",
         PlayState::PhantomsPath, 250, 0, false, "Lose 250 points!", 0},
        {"DOPPELGANGER: the whole sequence wins", PlayState::Doppelganger, 500, -1, true, "", -1},
        {"DOPPELGANGER: a wrong first answer", PlayState::Doppelganger, 500, -1, false,
         "No points!", 500},
        {"SPLAT-A-BAT: no hits", PlayState::SplatABat, 500, -1, false, "No points!", 500},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        BonusScene scene("late-bonus");
        PathWalker walker(c.wrongColumn, 400);
        bool answered = false;
        const SBonusRun run = RunBonus(
            c.game, Prepare(c.score),
            [&] {
                if (c.game == PlayState::PhantomsPath) {
                    walker.Frame();
                } else if (c.game == PlayState::Doppelganger) {
                    const int32_t item = DoppelgangerMatchingItem();
                    if (item < 0 || answered) {
                        return;
                    }
                    if (c.answerRight) {
                        PressPieceForPlayer(EBonusPieces::Discs, item);
                    } else {
                        const int32_t first = kDoppelgangerFirstChoiceItem;
                        answered = true;
                        PressPieceForPlayer(EBonusPieces::Discs, item == first ? first + 1 : first);
                    }
                }
            },
            2,
            [&] {
                if (c.game == PlayState::PhantomsPath) {
                    CEng::SetRandomState(pathSeed);
                }
            });
        ASSERT_TRUE(run.entered);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.after.State, PlayState::NumberStop);
        EXPECT_EQ(run.after.Position, run.before.Position);
        if (!c.panel.empty()) {
            EXPECT_EQ(run.panel, c.panel);
        }
        if (c.scoreAfter >= 0) {
            EXPECT_EQ(run.after.Score, c.scoreAfter);
        } else {
            ASSERT_EQ(run.handedBack.BonusWon, 1);
            EXPECT_EQ(run.after.Score, c.score + run.handedBack.BonusPoints);
            EXPECT_EQ(run.panel, "Add " + std::to_string(run.handedBack.BonusPoints) + " points!");
        }
        ExpectItemsBack(run);
    }
}
