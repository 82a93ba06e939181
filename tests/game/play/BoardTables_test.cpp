/*
 * Checks the board's fixed tables against expected values: the ring of segments with their kinds,
 * values and pictures, the monster cards with their cash and card positions, and how moves wrap
 * round the ring. Each test reads the tables directly, so any edit to a segment, monster card or
 * count in BoardTables must be matched here.
 */
#include "game/play/BoardTables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(BoardTables, SegmentsOfEachKind) {
    EXPECT_EQ(BoardSegments[0].type, kSegmentStart);
    EXPECT_STREQ(BoardSegments[0].picture, "START.png");
    std::map<int32_t, int> kinds;
    for (int32_t s = 0; s < kSegmentCount; ++s) {
        const BoardSegment& segment = BoardSegments[static_cast<size_t>(s)];
        // Every monster segment is tallied under the key -1, so the ten monsters are counted
        // together while each other kind is counted under its own type number.
        ++kinds[IsMonsterSegment(segment.type) ? -1 : segment.type];
        switch (segment.type) {
            case kSegmentQuestion:
                // A question segment's picture is named after its value, so a value of 100 must
                // give "100.png".
                EXPECT_EQ(std::string(segment.picture), std::to_string(segment.value) + ".png");
                break;
            case kSegmentLosePoints:
                // A lose-points segment's picture carries its value after the word GRIMM, so a
                // value v gives "GRIMM v.png".
                EXPECT_EQ(std::string(segment.picture),
                          "GRIMM " + std::to_string(segment.value) + ".png");
                break;
            case kSegmentBonusGame:
            case kSegmentHelp:
                EXPECT_EQ(segment.value, 0) << s;
                break;
            case kSegmentTorchlight:
                EXPECT_EQ(segment.value, 5) << s;
                break;
            default:
                break;
        }
    }
    EXPECT_EQ(kinds[-1], 10);
    EXPECT_EQ(kinds[kSegmentStart], 1);
    EXPECT_EQ(kinds[kSegmentBonusGame], 3);
    EXPECT_EQ(kinds[kSegmentTorchlight], 2);
    EXPECT_EQ(kinds[kSegmentHelp], 3);
    EXPECT_EQ(kinds[kSegmentQuestion], 17);
    EXPECT_EQ(kinds[kSegmentLosePoints], 4);
}

TEST(BoardTables, EachMonsterStandsOnceOnTheRingWithItsPicture) {
    // Maps each monster number to its ring position and picture; comparing segment.type with the
    // monster number requires a monster segment's type to equal its monster index.
    const std::map<int32_t, std::pair<int32_t, const char*>> expected = {
        {0, {1, "PUMPKIN.png"}},  {1, {5, "BLOBBY.png"}},  {2, {10, "DEVIL.png"}},
        {3, {14, "clown.png"}},   {4, {18, "MEDUSA.png"}}, {5, {22, "GHOSTY.png"}},
        {6, {27, "VAMP.png"}},    {7, {32, "WOLFY.png"}},  {8, {35, "MUMMY.png"}},
        {9, {38, "FRANKIE.png"}},
    };
    for (const auto& [monster, where] : expected) {
        const BoardSegment& segment = BoardSegments[static_cast<size_t>(where.first)];
        EXPECT_EQ(segment.type, monster);
        EXPECT_STREQ(segment.picture, where.second);
    }
    // Spot checks across the ring.
    EXPECT_EQ(BoardSegments[4].value, -200);
    EXPECT_EQ(BoardSegments[33].value, -100);
    EXPECT_EQ(BoardSegments[32].value, 350);
    EXPECT_EQ(BoardSegments[39].value, 500);
    EXPECT_EQ(BoardSegments[24].type, kSegmentTorchlight);
    EXPECT_EQ(BoardSegments[31].type, kSegmentHelp);
    EXPECT_STREQ(BoardSegments[31].picture, "BONUS.png");
    EXPECT_STREQ(BoardSegments[29].picture, "SKILL.png");
}

TEST(BoardTables, MonsterCashAndCards) {
    EXPECT_EQ(kTotalMonsterCash, 2200);
    int top = 0;
    for (int32_t m = 0; m < kMonsterCount; ++m) {
        const MonsterCard& card = MonsterCards[static_cast<size_t>(m)];
        EXPECT_EQ(std::string(card.cashCard),
                  std::string("TexPack.tid>>cash_") + card.name + ".png");
        EXPECT_TRUE(card.cardX == 41 || card.cardX == 120) << card.name;
        // Exactly two monsters may count as top monsters, and the checks below require them to be
        // monsters 8 and 9.
        top += IsTopMonster(m) ? 1 : 0;
    }
    EXPECT_EQ(top, 2);
    EXPECT_TRUE(IsTopMonster(8));
    EXPECT_TRUE(IsTopMonster(9));
    EXPECT_EQ(MonsterCards[2].cash, 150);
    EXPECT_EQ(MonsterCards[3].cardY, 427);
    EXPECT_EQ(MonsterCards[6].cardX, 120);
    EXPECT_EQ(MonsterCards[7].cardX, 41);
}

TEST(BoardTables, MovesWrapRoundTheRing) {
    for (int32_t m = 1; m <= 10; ++m) {
        // From the last segment, 39, a move of m lands on m - 1, so a move of 3 gives 2 and the
        // ring wraps after 40 segments.
        EXPECT_EQ(SegmentAfterMove(39, m), m - 1);
    }
    // Backward moves wrap the other way, from 0 to 39.
    EXPECT_EQ(SegmentAfterMove(0, -1), 39);
    EXPECT_EQ(SegmentAfterMove(5, 10), 15);
}

}  // namespace
