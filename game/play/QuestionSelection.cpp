/*
 * Picks the next question: a random category, then a difficulty taken from a per-level table of
 * percentages indexed by how many questions were already asked, then a sub-level for that category
 * and difficulty, and finally a random entry of the matching bank group. DifficultyFor walks the
 * table row with a 0..99 roll, SubLevelFor maps the difficulty onto sub-level columns, and
 * PickQuestion chains them and hands the group and entry to the bank. Every pick is counted
 * through one shared journal, which SetQuestionJournal can replace.
 */
#include "game/play/QuestionSelection.h"

#include <utility>

#include "engine/core/Eng.h"
#include "engine/services/Journal.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"

namespace questions {

namespace {

// One row per question number (0 = the game's first question).
constexpr DifficultyRow kLevel0Rows[] = {
    {100, 0, 0, 0},   // 0
    {50, 50, 0, 0},   // 1
    {50, 50, 0, 0},   // 2
    {0, 30, 40, 30},  // 3
    {0, 30, 40, 30},  // 4
    {0, 70, 30, 0},   // 5
    {0, 30, 40, 30},  // 6
    {0, 20, 40, 40},  // 7
    {0, 0, 20, 80},   // 8
    {0, 0, 25, 75},   // 9
};

// Each row of every level table sums to 100, which DifficultyFor's cumulative walk relies on.
constexpr DifficultyRow kLevel1Rows[] = {
    {100, 0, 0, 0},   // 0
    {50, 50, 0, 0},   // 1
    {25, 75, 0, 0},   // 2
    {0, 80, 20, 0},   // 3
    {0, 30, 70, 0},   // 4
    {0, 30, 40, 30},  // 5
    {0, 0, 20, 80},   // 6
    {0, 0, 25, 75},   // 7
};

constexpr DifficultyRow kLevel2Rows[] = {
    {100, 0, 0, 0},  // 0
    {100, 0, 0, 0},  // 1
    {75, 25, 0, 0},  // 2
    {75, 25, 0, 0},  // 3
    {50, 50, 0, 0},  // 4
    {0, 75, 25, 0},  // 5
    {0, 70, 30, 0},  // 6
    {0, 50, 50, 0},  // 7
    {0, 0, 0, 100},  // 8
};

constexpr DifficultyRow kLevel3Rows[] = {
    {100, 0, 0, 0},   // 0
    {100, 0, 0, 0},   // 1
    {100, 0, 0, 0},   // 2
    {85, 15, 0, 0},   // 3
    {85, 15, 0, 0},   // 4
    {25, 75, 0, 0},   // 5
    {25, 75, 0, 0},   // 6
    {0, 50, 50, 0},   // 7
    {0, 20, 50, 30},  // 8
    {0, 10, 60, 30},  // 9
    {0, 0, 30, 70},   // 10
};

constexpr DifficultyRow kLevel4Rows[] = {
    {100, 0, 0, 0},    // 0
    {100, 0, 0, 0},    // 1
    {100, 0, 0, 0},    // 2
    {75, 25, 0, 0},    // 3
    {75, 25, 0, 0},    // 4
    {50, 50, 0, 0},    // 5
    {25, 75, 0, 0},    // 6
    {10, 50, 20, 20},  // 7
    {10, 50, 20, 20},  // 8
    {0, 20, 50, 30},   // 9
    {0, 0, 50, 50},    // 10
};

template <size_t N>
constexpr DifficultyTable MakeTable(const DifficultyRow (&rows)[N], uint32_t laterHardBelow) {
    // The row count comes from the array's length, so adding a row to a level table needs no other
    // change.
    return {rows, static_cast<uint32_t>(N), laterHardBelow};
}

// Indexed by game level; entry 0 also serves every level outside 1..4.
constexpr DifficultyTable kTables[] = {
    MakeTable(kLevel0Rows, 15), MakeTable(kLevel1Rows, 40), MakeTable(kLevel2Rows, 50),
    MakeTable(kLevel3Rows, 65), MakeTable(kLevel4Rows, 90),
};

// Two candidate sub-levels per difficulty; "Music" has no sub-level 6.
constexpr int kMusicSubLevels[4][2] = {{1, 2}, {3, 4}, {5, 5}, {5, 5}};
// Indexed [difficulty][column]; Killer here gives sub-level 6 in both columns.
constexpr int kOtherSubLevels[4][2] = {{1, 2}, {3, 4}, {5, 5}, {6, 6}};

// Counts go to the engine's journal unless a caller (a test, a simulation) installs another.
void EngineJournal(const char* name, const char* prefix, const char* text) {
    g_Journal.CountFormatted(name, prefix, "%s", text);
}

QuestionJournal& Journal() {
    // Built once on first use, so a journal installed before any pick is already in place.
    static QuestionJournal journal = EngineJournal;
    return journal;
}

}  // namespace

const DifficultyTable& DifficultyTableFor(int32_t level) {
    return level >= 1 && level <= 4 ? kTables[level] : kTables[0];
}

int DifficultyFor(int32_t level, uint32_t questionsAsked, uint32_t roll) {
    const DifficultyTable& table = DifficultyTableFor(level);
    if (questionsAsked >= table.rowCount) {
        return roll < table.laterHardBelow ? kHard : kKiller;
    }
    // Cumulative walk: at level 1 with three questions asked the row is {0,80,20,0}, so roll 79
    // gives Medium (80 > 79) and roll 85 gives Hard (100 > 85).
    const DifficultyRow& row = table.rows[questionsAsked];
    uint32_t sum = 0;
    for (int d = kEasy; d <= kKiller; ++d) {
        sum += row[static_cast<size_t>(d)];
        if (sum > roll) {
            return d;
        }
    }
    // Every row adds up to 100, so only a roll outside 0..99 gets here.
    return kKiller;
}

int SubLevelFor(int category, int difficulty, int column) {
    // Any difficulty or column outside the tables yields sub-level 0 instead of indexing past
    // them.
    if (difficulty < kEasy || difficulty > kKiller || column < 0 || column > 1) {
        return 0;
    }
    return category == questiondb::kMusicCategory ? kMusicSubLevels[difficulty][column]
                                                  : kOtherSubLevels[difficulty][column];
}

void SetQuestionJournal(QuestionJournal journal) {
    // No journal of the caller's own: the counts go to the engine's journal again.
    Journal() = journal ? std::move(journal) : EngineJournal;
}

}  // namespace questions

bool PickQuestion(QuestionBank& bank, const questions::QuestionRequest& request,
                  questions::QuestionPicked& picked) {
    using namespace questions;
    // The draws run in a fixed order (category, roll, column, entry); inserting another
    // CEng::Random call would change every later question for a given seed.
    picked.category = static_cast<int>(CEng::Random(questiondb::kCategoryCount));
    // The roll is drawn even when a forced difficulty replaces its result, so the draw sequence
    // stays the same either way.
    const uint32_t roll = CEng::Random(100);
    int difficulty = DifficultyFor(request.level, request.questionsAsked, roll);
    // The board rules force Killer (3); any value outside 0..3 other than "not forced" would
    // index past the tables, so it is ignored.
    if (request.forcedDifficulty >= kEasy && request.forcedDifficulty <= kKiller) {
        difficulty = request.forcedDifficulty;
    }
    picked.subLevel = SubLevelFor(picked.category, difficulty, static_cast<int>(CEng::Random(2)));
    picked.difficulty = difficulty;
    picked.difficultyName = questiondb::kDifficultyNames[static_cast<size_t>(difficulty)];
    // The journal is counted before the group is looked up, so a failed selection is still
    // counted.
    if (Journal()) {
        Journal()("Questions", "Asked", picked.difficultyName);
    }

    picked.group = questiondb::GroupName(
        questiondb::kCategoryNames[static_cast<size_t>(picked.category)], picked.subLevel);
    const int32_t group = bank.FindGroup(picked.group.c_str());
    const int32_t count = bank.GroupQuestionCount(group);
    // The entry draw happens only when the group has questions; otherwise entry 0 goes to SelectAt
    // and one fewer random number is used.
    picked.entry = count > 0 ? static_cast<int32_t>(CEng::Random(static_cast<uint32_t>(count))) : 0;
    return bank.SelectAt(group, picked.entry);
}
