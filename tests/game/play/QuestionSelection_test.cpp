/*
 * Tests PickQuestion, which draws a category, a difficulty roll, a sub-level column and an entry
 * from the CEng generator, and then selects that group's entry in a QuestionBank. It also tests
 * the tables DifficultyFor and SubLevelFor, which turn a level, a question number and a roll into
 * a difficulty, and a category, a difficulty and a column into a group number. The fixture loads a
 * bank built from the test groups and records every journal callback, so the tests can check both
 * the picked question and the sequence of draws that produced it.
 */
#include "game/play/QuestionSelection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QuestionFixture.h"
#include "engine/core/Eng.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"

namespace {

using namespace questions;

class QuestionSelectionTest : public ::testing::Test {
protected:
    // Saves the generator state before any test changes it; TearDown puts it back so that later
    // tests start from the same state.
    void SetUp() override {
        saved = CEng::GetRandomState();
        std::string error;
        ASSERT_TRUE(bank.LoadBytes(
            questiondb::WriteDatabase(fixture::AllGroups(3), fixture::TestKey()), &error))
            << error;
        // Each journal call is stored as name + "/" + prefix + text, for example
        // "Questions/AskedEasy".
        SetQuestionJournal([this](const char* name, const char* prefix, const char* text) {
            journal.push_back(std::string(name) + "/" + prefix + text);
        });
    }
    void TearDown() override {
        // Clears the hook so that it no longer holds a lambda bound to this fixture once the test
        // ends.
        SetQuestionJournal(nullptr);
        CEng::SetRandomState(saved);
    }

    uint32_t saved = 0;
    QuestionBank bank;
    std::vector<std::string> journal;
};

// Each row of each level's table (levels 0 to 4) must add up to 100, so that every roll from 0 to
// 99 falls in exactly one difficulty.
TEST(DifficultyTables, EveryRowAddsUpTo100) {
    for (int32_t level = 0; level <= 4; ++level) {
        const DifficultyTable& table = DifficultyTableFor(level);
        for (uint32_t row = 0; row < table.rowCount; ++row) {
            int sum = 0;
            for (uint8_t p : table.rows[row]) {
                sum += p;
            }
            EXPECT_EQ(sum, 100) << "level " << level << " row " << row;
        }
    }
}

TEST(DifficultyTables, RollsAtTheEdgesOfEachShare) {
    struct Case {
        int32_t level;
        uint32_t asked;
        uint32_t roll;
        int expected;
    };
    // Each pair of cases sits on either side of a boundary. For example, at level 0, question 3,
    // roll 29 gives Medium and roll 30 gives Hard, so Medium covers rolls 0 to 29. Question 500
    // shows that numbers past the table keep using its last row.
    const Case cases[] = {
        {0, 0, 99, kEasy},
        {0, 1, 49, kEasy},
        {0, 2, 50, kMedium},
        {0, 3, 0, kMedium},
        {0, 3, 29, kMedium},
        {0, 3, 30, kHard},
        {0, 4, 69, kHard},
        {0, 4, 70, kKiller},
        {0, 5, 69, kMedium},
        {0, 5, 70, kHard},
        {0, 5, 99, kHard},
        {0, 7, 59, kHard},
        {0, 7, 60, kKiller},
        {0, 9, 24, kHard},
        {0, 9, 25, kKiller},
        {0, 10, 14, kHard},
        {0, 10, 15, kKiller},
        {0, 500, 0, kHard},
        {1, 2, 24, kEasy},
        {1, 2, 25, kMedium},
        {1, 4, 29, kMedium},
        {1, 4, 99, kHard},
        {1, 7, 25, kKiller},
        {1, 8, 39, kHard},
        {1, 8, 40, kKiller},
        {2, 1, 99, kEasy},
        {2, 3, 75, kMedium},
        {2, 7, 50, kHard},
        {2, 8, 0, kKiller},
        {2, 8, 99, kKiller},
        {2, 9, 49, kHard},
        {2, 9, 50, kKiller},
        {3, 2, 99, kEasy},
        {3, 4, 85, kMedium},
        {3, 8, 70, kKiller},
        {3, 8, 71, kKiller},
        {3, 8, 69, kHard},
        {3, 8, 19, kMedium},
        {3, 8, 20, kHard},
        {3, 9, 70, kKiller},
        {3, 10, 29, kHard},
        {3, 11, 64, kHard},
        {3, 11, 65, kKiller},
        {4, 6, 25, kMedium},
        {4, 7, 9, kEasy},
        {4, 7, 59, kMedium},
        {4, 7, 60, kHard},
        {4, 8, 80, kKiller},
        {4, 10, 49, kHard},
        {4, 20, 89, kHard},
        {4, 20, 90, kKiller},
        // Levels other than 1 to 4 use level 0's table.
        {5, 3, 30, kHard},
        {10, 10, 15, kKiller},
        {-1, 1, 50, kMedium},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DifficultyFor(c.level, c.asked, c.roll), c.expected)
            << "level " << c.level << " asked " << c.asked << " roll " << c.roll;
    }
}

// Music stops at group 5 for Hard and Killer, while Sport goes up to 6. Category 1 at Killer,
// column 1 also gives 6.
TEST(DifficultyTables, SubLevels) {
    const int music = questiondb::kMusicCategory;
    const int sport = questiondb::CategoryIndex("Sport");
    struct Case {
        int category;
        int difficulty;
        int column;
        int expected;
    };
    const Case cases[] = {
        {music, kEasy, 0, 1},   {music, kEasy, 1, 2},   {music, kMedium, 0, 3},
        {music, kMedium, 1, 4}, {music, kHard, 1, 5},   {music, kKiller, 0, 5},
        {music, kKiller, 1, 5}, {sport, kEasy, 1, 2},   {sport, kHard, 0, 5},
        {sport, kKiller, 0, 6}, {sport, kKiller, 1, 6}, {1, kKiller, 1, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubLevelFor(c.category, c.difficulty, c.column), c.expected)
            << c.category << " " << c.difficulty << " " << c.column;
    }
}

// From generator state 1 the raw values are 16807, 282475249, 1622650073, 984943658, ... (the
// minimal standard sequence); each pick draws category (mod 8), roll (mod 100), sub-level
// column (mod 2) and entry (mod 3, every group here holding three questions), in that order.
TEST_F(QuestionSelectionTest, SameSeedGivesTheSameQuestionsInTheFixedDrawOrder) {
    // Each step is a request {level, question asked, forced difficulty} together with the group,
    // difficulty and entry it must produce from the shared draw order.
    struct Step {
        QuestionRequest request;
        const char* group;
        int difficulty;
        int32_t entry;
    };
    const Step steps[] = {
        // 16807 % 8 = 7 Sport; roll 49 -> Easy; column 1 -> 2; entry 2.
        {{0, 0, kNotForced}, "[Sport][2]", kEasy, 2},
        // 1144108930 % 8 = 2 Entertainment; roll 72 at question 1 -> Medium; column 0; entry 2.
        {{0, 1, kNotForced}, "[Entertainment][3]", kMedium, 2},
        // 1458777923 % 8 = 3; roll 9 at level 2 question 8 -> Killer; column 0 -> 6; entry 2.
        {{2, 8, kNotForced}, "[Food & Drink][6]", kKiller, 2},
        // 1784484492 % 8 = 4; roll 42 at question 3 would be Hard, forced Killer; entry 2.
        {{0, 3, kKiller}, "[General Knowledge][6]", kKiller, 2},
        // 1441282327 % 8 = 7; roll 29 at level 4 question 20 -> Hard (below 90); entry 1.
        {{4, 20, kNotForced}, "[Sport][5]", kHard, 1},
    };
    // Runs the same steps twice from state 1; both runs must give identical picks, journal and
    // final state.
    for (int run = 0; run < 2; ++run) {
        CEng::SetRandomState(1);
        journal.clear();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.group);
            QuestionPicked picked;
            ASSERT_TRUE(PickQuestion(bank, step.request, picked));
            EXPECT_EQ(picked.group, step.group);
            EXPECT_EQ(picked.difficulty, step.difficulty);
            EXPECT_STREQ(picked.difficultyName,
                         questiondb::kDifficultyNames[static_cast<size_t>(step.difficulty)]);
            EXPECT_EQ(picked.entry, step.entry);
            // The test questions' first field is their group name followed by " #" and the entry,
            // so this confirms that the bank really selected the picked entry.
            EXPECT_EQ(bank.FieldCount(), 5);
            EXPECT_EQ(std::string(bank.Field(0)),
                      std::string(step.group) + " #" + std::to_string(step.entry));
        }
        // Each pick writes one journal entry named by its final difficulty, so forced picks are
        // logged as Killer.
        EXPECT_EQ(journal,
                  (std::vector<std::string>{"Questions/AskedEasy", "Questions/AskedMedium",
                                            "Questions/AskedKiller", "Questions/AskedKiller",
                                            "Questions/AskedHard"}));
        // Twenty draws in all: the state is the twentieth value of the sequence.
        EXPECT_EQ(CEng::GetRandomState(), 143542612u);
    }
}

// 4000 forced picks spread over levels 0 to 4 and questions 0 to 2 must all be Killer. Seeing 8
// groups means each category was reached, with Music's Killer group at 5 rather than 6.
TEST_F(QuestionSelectionTest, ForcedKillerOverridesEveryLevelAndMusicStopsAtFive) {
    std::map<std::string, int> asked;
    CEng::SetRandomState(987654);
    for (int i = 0; i < 4000; ++i) {
        QuestionPicked picked;
        const QuestionRequest request{i % 5, static_cast<uint32_t>(i % 3), kKiller};
        ASSERT_TRUE(PickQuestion(bank, request, picked));
        ASSERT_EQ(picked.difficulty, kKiller);
        ++asked[picked.group];
    }
    EXPECT_EQ(asked.size(), 8u) << "one group per category";
    EXPECT_GT(asked["[Music][5]"], 0);
    EXPECT_EQ(asked.count("[Music][6]"), 0u);
    // Index 0 is left out of this loop; every category from 1 up must reach its group 6.
    for (int c = 1; c < questiondb::kCategoryCount; ++c) {
        EXPECT_GT(asked[questiondb::GroupName(questiondb::kCategoryNames[c], 6)], 0);
    }
    EXPECT_EQ(journal.size(), 4000u);
    for (const std::string& entry : journal) {
        ASSERT_EQ(entry, "Questions/AskedKiller");
    }
}

// At these question numbers only Hard or Killer can come up. hardShare is the table's Hard share:
// level 4, question 20 gives Hard below roll 90, so 0.90, while level 2, question 8 gives Killer
// for every roll.
TEST_F(QuestionSelectionTest, LaterQuestionsFollowTheLevelsThreshold) {
    struct Case {
        int32_t level;
        uint32_t asked;
        double hardShare;
    };
    const Case cases[] = {{4, 20, 0.90}, {2, 8, 0.0}, {0, 10, 0.15}, {1, 30, 0.40}};
    for (const Case& c : cases) {
        // Every case starts from the same state, so the cases differ only by level and question.
        CEng::SetRandomState(4242);
        int hard = 0;
        const int picks = 10000;
        for (int i = 0; i < picks; ++i) {
            QuestionPicked picked;
            ASSERT_TRUE(PickQuestion(bank, {c.level, c.asked, kNotForced}, picked));
            ASSERT_TRUE(picked.difficulty == kHard || picked.difficulty == kKiller);
            hard += picked.difficulty == kHard ? 1 : 0;
        }
        EXPECT_NEAR(static_cast<double>(hard) / picks, c.hardShare, 0.02)
            << "level " << c.level << " question " << c.asked;
    }
}

// A failed pick still fills in the group and difficulty and writes the journal entry, but it makes
// no entry draw and leaves the bank's current question as it was.
TEST_F(QuestionSelectionTest, MissingOrEmptyGroupFailsAfterCountingTheQuestion) {
    // Only [Sport][1] with one question, and an empty [Sport][2].
    QuestionBank small;
    ASSERT_TRUE(small.LoadBytes(
        questiondb::WriteDatabase({{"[Sport][1]", {{"only", "a", "b", "c"}}}, {"[Sport][2]", {}}},
                                  fixture::TestKey()),
        nullptr));
    // Selects a question first so that the test can check it is still current after the failed
    // picks.
    ASSERT_TRUE(small.Select("[Sport][1]", 0));

    // State 1: Sport, Easy, column 1 -> [Sport][2], which is empty: no entry is drawn.
    CEng::SetRandomState(1);
    QuestionPicked picked;
    EXPECT_FALSE(PickQuestion(small, {0, 0, kNotForced}, picked));
    EXPECT_EQ(picked.group, "[Sport][2]");
    EXPECT_EQ(picked.difficulty, kEasy);
    EXPECT_EQ(picked.entry, 0);
    EXPECT_EQ(journal, std::vector<std::string>{"Questions/AskedEasy"});
    // 1622650073 is the third value of the sequence: category, roll and column were drawn, but no
    // entry.
    EXPECT_EQ(CEng::GetRandomState(), 1622650073u) << "three draws, none for the entry";
    EXPECT_STREQ(small.Field(0), "only") << "the current question is kept";

    // Next, from the fourth value on: 984943658 % 8 = 2 Entertainment, roll 30 -> Easy,
    // column 0 -> [Entertainment][1], which is missing altogether.
    EXPECT_FALSE(PickQuestion(small, {0, 1, kNotForced}, picked));
    // The same holds when the group is missing from the bank altogether.
    EXPECT_EQ(picked.group, "[Entertainment][1]");
    EXPECT_STREQ(small.Field(0), "only");
}

TEST_F(QuestionSelectionTest, OddForcedValuesAreIgnored) {
    // Values outside the difficulty range are treated as not forced, so state 1 gives the same
    // Sport, Easy, [Sport][2] pick as the first step above.
    for (int32_t forced : {-2, 4, 1000}) {
        CEng::SetRandomState(1);
        QuestionPicked picked;
        ASSERT_TRUE(PickQuestion(bank, {0, 0, forced}, picked));
        EXPECT_EQ(picked.group, "[Sport][2]");
        EXPECT_EQ(picked.difficulty, kEasy);
    }
    // A forced Medium is honoured like a forced Killer.
    CEng::SetRandomState(1);
    QuestionPicked picked;
    ASSERT_TRUE(PickQuestion(bank, {0, 0, kMedium}, picked));
    // Forcing Medium moves the same draws from [Sport][2] to [Sport][4].
    EXPECT_EQ(picked.group, "[Sport][4]");
}

}  // namespace
