// The question database file: its layout, the names it is built around, and a writer.
//
// The file is little-endian with signed 32-bit integers: a key length K (1..8191), K key bytes,
// then the body, each byte stored as (plain + key[i mod K]) mod 256. The plain body is a group
// count followed by the groups; each group is a name ("[Category][SubLevel]"), a question count
// and its question records; a record is a field count and that many length-prefixed texts
// (question, correct answer, wrong answers). Texts are 8-bit Latin-1 without terminators.
//
// The reader is QuestionBank; the writer here serves the questiondb tool, tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace questiondb {

constexpr int32_t kMinKeyLength = 1;
constexpr int32_t kMaxKeyLength = 8191;
constexpr int32_t kMaxGroups = 255;
constexpr int32_t kMaxGroupNameLength = 255;

// The eight categories, in the order the question selection indexes them.
constexpr int kCategoryCount = 8;
constexpr std::array<const char*, kCategoryCount> kCategoryNames = {
    "Music",           "Art & Literature", "Entertainment", "Food & Drink", "General Knowledge",
    "People & Places", "Science & Nature", "Sport"};
constexpr int kMusicCategory = 0;

// Difficulties 0..3.
constexpr int kDifficultyCount = 4;
constexpr std::array<const char*, kDifficultyCount> kDifficultyNames = {"Easy", "Medium", "Hard",
                                                                        "Killer"};

// Highest sub-level the selection asks for in a category ("Music" stops at 5).
constexpr int kMaxSubLevel = 6;
constexpr int MaxSubLevelOf(int category) {
    return category == kMusicCategory ? 5 : kMaxSubLevel;
}

// Index of a category name (exact), or -1.
int CategoryIndex(const std::string& name);

// "[Category][SubLevel]".
std::string GroupName(const std::string& category, int subLevel);

// Splits "[Category][SubLevel]" into its parts; false when the name has another form.
bool ParseGroupName(const std::string& group, std::string& category, int& subLevel);

struct Group {
    std::string name;                               // 8-bit text
    std::vector<std::vector<std::string>> records;  // each: question, correct, wrong answers
};

// The plain body (group count and groups), not scrambled.
std::vector<uint8_t> WriteBody(const std::vector<Group>& groups);

// The whole file: key length, key, body scrambled with the key. The key must hold 1..8191 bytes.
std::vector<uint8_t> WriteDatabase(const std::vector<Group>& groups,
                                   const std::vector<uint8_t>& key);

}  // namespace questiondb
