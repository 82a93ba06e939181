// Question selection: picks the next question of a game from the question bank.
//
// A random category, a difficulty from the level's table row for the number of questions already
// asked (or forced by the board rules), a sub-level inside that difficulty and a random entry of
// the group "[Category][SubLevel]". The random draws come from CEng::Random in a fixed order
// (category, roll, sub-level column, entry), so the same seed gives the same questions.
//
// The game record is not read here directly: the caller passes the level, the questions asked
// and the forced difficulty, and copies the difficulty back into its record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QuestionBank;

namespace questions {

constexpr int kEasy = 0;
constexpr int kMedium = 1;
constexpr int kHard = 2;
constexpr int kKiller = 3;
constexpr int32_t kNotForced = -1;

// Percentages of Easy, Medium, Hard and Killer for one question number.
using DifficultyRow = std::array<uint8_t, 4>;

// One level's difficulty table: rows for questions 0..rows-1; after the last row a question is
// Hard when the roll is below laterHardBelow, else Killer.
struct DifficultyTable {
    const DifficultyRow* rows;
    uint32_t rowCount;
    uint32_t laterHardBelow;
};

// The table of a game level; levels other than 1 to 4 use level 0's.
const DifficultyTable& DifficultyTableFor(int32_t level);

// The difficulty for a roll in 0..99 at a level and question number.
int DifficultyFor(int32_t level, uint32_t questionsAsked, uint32_t roll);

// The sub-level of a category at a difficulty, for the drawn column (0 or 1).
int SubLevelFor(int category, int difficulty, int column);

struct QuestionRequest {
    int32_t level = 0;                      // the current game's level
    uint32_t questionsAsked = 0;            // questions already asked in this game
    int32_t forcedDifficulty = kNotForced;  // 0..3 replaces the table's difficulty
};

struct QuestionPicked {
    int category = 0;                 // index into the category names
    int difficulty = kEasy;           // 0..3
    const char* difficultyName = "";  // "Easy", "Medium", "Hard", "Killer"
    int subLevel = 0;
    std::string group;  // "[Category][SubLevel]"
    int32_t entry = 0;  // index within the group
};

// Receives each journal count: name "Questions", prefix "Asked", text the difficulty name. By
// default the count goes to the engine's journal (CJournal::CountFormatted(name, prefix, "%s",
// text)); tests and simulations may install their own, and null puts the default back.
using QuestionJournal = std::function<void(const char* name, const char* prefix, const char* text)>;
void SetQuestionJournal(QuestionJournal journal);

}  // namespace questions

// Picks and selects the next question. `picked` is filled even when the selection fails (the
// difficulty is decided and counted first). False when the chosen group is missing from the bank
// or empty: play then ends the program (nothing is reported here).
bool PickQuestion(QuestionBank& bank, const questions::QuestionRequest& request,
                  questions::QuestionPicked& picked);
