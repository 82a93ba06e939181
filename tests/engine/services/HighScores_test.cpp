/*
 * Tests the high-score table inside a scratch directory that is also the working directory, so
 * Load and Save only touch files made for the test. The fixture switches the engine clock to
 * virtual time, so the lifetime tests can advance time exactly. The tests cover generating a table
 * when no file exists, ranking new scores, filtering names, accessors given null, expiry of timed
 * entries at save time, the plain file format, and recovery from damaged files and failed writes.
 * The helpers turn a table into its scores in rank order and check a name against the default
 * names.
 */
#include "engine/services/HighScores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "engine/core/AtomicFile.h"
#include "engine/core/EngineClock.h"
#include "engine/core/NameFilter.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteBytes;
using testsupport::WriteText;

class HighScoresTest : public ::testing::Test {
protected:
    // Virtual time must be on before any test advances the clock; TearDown restores real time so
    // later suites see the normal clock.
    void SetUp() override { EngineClock::UseVirtualTime(); }
    void TearDown() override { EngineClock::UseRealTime(); }

    // Members initialise in declaration order, so the directory exists before the
    // working-directory guard switches into it, and path is the table's file inside it.
    ScratchDir dir{"highscores"};
    WorkingDirectory cwd{dir.Path()};
    std::string path = dir.File(CHighScores::kFileName);
};

// Reads entries 0 to Count()-1, so the vector lists scores in rank order.
std::vector<int32_t> Scores(const CHighScores& table) {
    std::vector<int32_t> scores;
    for (int32_t i = 0; i < table.Count(); ++i) {
        scores.push_back(CHighScores::GetScore(table.GetEntry(i)));
    }
    return scores;
}

// Exact, case-sensitive comparison against each of the kDefaultNameCount default names.
bool IsDefaultName(const char* name) {
    for (size_t i = 0; i < CHighScores::kDefaultNameCount; ++i) {
        if (strcmp(CHighScores::DefaultNames()[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// The game's table: generated at capacity 100, then cut to 10.
CHighScores GameTable() {
    CHighScores table;
    table.Load();
    // Cutting after Load keeps the ten highest generated scores, 110 down to 101, not the 20 to 11
    // that a capacity-10 table generates itself.
    table.SetCapacity(10);
    return table;
}

TEST_F(HighScoresTest, WithoutAFileTheTableIsGenerated) {
    CHighScores table;
    EXPECT_TRUE(table.Load());
    ASSERT_EQ(table.Count(), 100);
    for (int32_t i = 0; i < 100; ++i) {
        const SHighScoreEntry* entry = table.GetEntry(i);
        // Generated scores fall by one per place: entry 0 holds 110 and entry 99 holds 11, each
        // with lifetime 0.
        EXPECT_EQ(CHighScores::GetScore(entry), 110 - i);
        EXPECT_EQ(CHighScores::GetLifetime(entry), 0);
        EXPECT_TRUE(IsDefaultName(CHighScores::GetName(entry))) << CHighScores::GetName(entry);
    }
    // No name repeats within a block of twenty consecutive entries.
    for (int32_t block = 0; block < 100; block += 20) {
        std::set<std::string> names;
        for (int32_t i = block; i < block + 20; ++i) {
            names.insert(CHighScores::GetName(table.GetEntry(i)));
        }
        EXPECT_EQ(names.size(), 20u) << "block at " << block;
    }
    table.SetCapacity(10);
    EXPECT_EQ(Scores(table),
              (std::vector<int32_t>{110, 109, 108, 107, 106, 105, 104, 103, 102, 101}));

    // A table built with capacity 10 generates only ten entries; in both cases the top generated
    // score is the capacity plus ten (100 gives 110, 10 gives 20).
    CHighScores small(10);
    small.Load();
    EXPECT_EQ(Scores(small), (std::vector<int32_t>{20, 19, 18, 17, 16, 15, 14, 13, 12, 11}));
}

TEST_F(HighScoresTest, EqualScoresRankBelowAndLowScoresStayOut) {
    CHighScores table = GameTable();
    // The lowest kept score is 101 and a score must be strictly above it to rank, so 101 gets -1
    // while 102 would take the last place, index 9.
    EXPECT_EQ(table.GetRankForScore(101), -1);
    EXPECT_EQ(table.Add("Late", 101, 0), nullptr) << "an equal score ranks below";
    EXPECT_EQ(table.Add("Low", 5, 0), nullptr);
    EXPECT_EQ(table.GetRankForScore(102), 9);

    // Equal scores go below the generated 105 in arrival order, so the earlier one keeps the
    // higher place, and the rank for another 105 is the slot just after the second.
    const SHighScoreEntry* first = table.Add("First", 105, 0);
    const SHighScoreEntry* second = table.Add("Second", 105, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(table.IndexOf(first) + 1, table.IndexOf(second));
    EXPECT_EQ(CHighScores::GetScore(table.GetEntry(table.IndexOf(first) - 1)), 105)
        << "both new entries sit below the generated 105";
    EXPECT_EQ(table.GetRankForScore(105), table.IndexOf(second) + 1);

    // Each insertion into the full table drops the lowest entry, so the three adds push out 101,
    // 102 and 103 and leave 104 at the bottom.
    SHighScoreEntry* top = table.Add("Top", 150, 0);
    EXPECT_EQ(table.IndexOf(top), 0);
    EXPECT_EQ(table.Count(), 10);
    EXPECT_EQ(Scores(table).back(), 104) << "the lowest entries were dropped";
    EXPECT_EQ(table.GetRankForScore(1000), 0);
}

TEST_F(HighScoresTest, RefusedOrEmptyNamesBecomeUnknown) {
    // The extra refused-name list is written before the table is built; the lower-case case shows
    // the match ignores case.
    WriteText(NameFilter::kAdditionalListName, "Villain\n");
    CHighScores table = GameTable();
    struct Case {
        const char* name;
        const char* stored;
    } cases[] = {
        {"Alice", "Alice"}, {"s h i t", "Unknown"}, {"villain", "Unknown"},
        {"", "Unknown"},    {nullptr, "Unknown"},
    };
    // Scores rise from 500 with each case, so every add ranks whatever the earlier cases did.
    int32_t score = 500;
    for (const Case& c : cases) {
        const SHighScoreEntry* entry = table.Add(c.name, score++, 0);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(CHighScores::GetName(entry), c.stored);
    }
}

TEST_F(HighScoresTest, AccessorsWithoutAnEntry) {
    CHighScores table = GameTable();
    EXPECT_EQ(table.GetEntry(10), nullptr) << "beyond the capacity";
    EXPECT_EQ(table.GetEntry(-1), nullptr);
    // Each accessor accepts null: names and dates come back null, numbers come back 0, and
    // SetLifetime does nothing.
    EXPECT_EQ(table.IndexOf(nullptr), -1);
    EXPECT_EQ(CHighScores::GetName(nullptr), nullptr);
    EXPECT_EQ(CHighScores::GetScore(nullptr), 0);
    EXPECT_EQ(CHighScores::GetDateTime(nullptr), nullptr);
    EXPECT_EQ(CHighScores::GetLifetime(nullptr), 0);
    CHighScores::SetLifetime(nullptr, 5);
    // A valid entry that is not stored in the table still has no index.
    const SHighScoreEntry outside;
    EXPECT_EQ(table.IndexOf(&outside), -1);
}

TEST_F(HighScoresTest, LifetimesExpireAcrossSavesByRunningTime) {
    CHighScores table = GameTable();
    // 604800 seconds is seven days; at 200 the entry takes first place.
    SHighScoreEntry* visitor = table.Add("Visitor", 200, 604800);
    ASSERT_NE(visitor, nullptr);
    // Saves a day and a half-second apart: the half seconds add up rather than being lost.
    for (int day = 0; day < 6; ++day) {
        // Six steps of 86400.5 make 518403 seconds, and the next step adds 86396, for 604799 in
        // all: one second short of the lifetime.
        EngineClock::AdvanceSeconds(86400.5);
        ASSERT_TRUE(table.Save());
    }
    EngineClock::AdvanceSeconds(86400.0 - 4.0);
    ASSERT_TRUE(table.Save());
    ASSERT_EQ(table.IndexOf(visitor), 0) << "7 days less one second have passed";
    EXPECT_EQ(CHighScores::GetLifetime(visitor), 1);

    // After 0.999 more seconds the entry is still there; only the last 0.001 completes the 604800
    // seconds and removes it.
    EngineClock::AdvanceSeconds(0.999);
    ASSERT_TRUE(table.Save());
    EXPECT_EQ(table.IndexOf(visitor), 0);
    EngineClock::AdvanceSeconds(0.001);
    ASSERT_TRUE(table.Save());
    EXPECT_EQ(table.Count(), 10);
    EXPECT_STRNE(CHighScores::GetName(table.GetEntry(0)), "Visitor");
    // The place is refilled with a generated entry below the last one.
    EXPECT_EQ(Scores(table),
              (std::vector<int32_t>{110, 109, 108, 107, 106, 105, 104, 103, 102, 101}));

    // Expired entries reload as gone; the file has the remaining lifetimes.
    CHighScores loaded(10);
    loaded.Load();
    EXPECT_EQ(Scores(loaded), Scores(table));
}

TEST_F(HighScoresTest, RefillScoresCountDownToOneAndNamesNeverRepeatInARow) {
    CHighScores table(30);
    table.Add("Only", 3, 0);
    SHighScoreEntry* brief = table.Add("Brief", 50, 10);
    ASSERT_NE(brief, nullptr);
    // Ten seconds expire Brief. Save then fills the 28 empty places below Only with scores one
    // below the entry above, stopping at 1: first 2, then 1 for each of the rest.
    EngineClock::AdvanceSeconds(10);
    ASSERT_TRUE(table.Save());
    ASSERT_EQ(table.Count(), 30);
    EXPECT_STREQ(CHighScores::GetName(table.GetEntry(0)), "Only");
    std::vector<int32_t> expected(30, 1);
    expected[0] = 3;
    expected[1] = 2;
    EXPECT_EQ(Scores(table), expected);
    // Refill names come from the default list, and no entry shares its name with the one above.
    for (int32_t i = 2; i < 30; ++i) {
        EXPECT_TRUE(IsDefaultName(CHighScores::GetName(table.GetEntry(i))));
        EXPECT_STRNE(CHighScores::GetName(table.GetEntry(i)),
                     CHighScores::GetName(table.GetEntry(i - 1)));
    }
}

TEST_F(HighScoresTest, EmptyTableIsNotSaved) {
    CHighScores table(10);
    // A table that is only constructed holds no entries, and Save refuses to write a file for it.
    EXPECT_FALSE(table.Save());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HighScoresTest, SavedTableComesBackWhole) {
    CHighScores table = GameTable();
    SHighScoreEntry* entry = table.Add("Ada Lovelace", 300, 1000);
    ASSERT_NE(entry, nullptr);
    // INT32_MAX among the extras checks that they round-trip as signed 32-bit values.
    entry->extraValues = {7, -8, 2147483647};
    ASSERT_TRUE(table.Save());

    CHighScores loaded(10);
    EXPECT_EQ(loaded.LoadFrom(path), ERecordStatus::Loaded);
    ASSERT_EQ(loaded.Count(), table.Count());
    for (int32_t i = 0; i < table.Count(); ++i) {
        const SHighScoreEntry* a = table.GetEntry(i);
        const SHighScoreEntry* b = loaded.GetEntry(i);
        EXPECT_EQ(a->name, b->name);
        EXPECT_EQ(a->score, b->score);
        EXPECT_EQ(a->lifetime, b->lifetime);
        EXPECT_EQ(a->extraValues, b->extraValues);
        // Dates are compared byte for byte, so the whole SDateTime must come back unchanged.
        EXPECT_EQ(memcmp(&a->dateTime, &b->dateTime, sizeof(SDateTime)), 0);
    }
    const SDateTime* date = CHighScores::GetDateTime(loaded.GetEntry(0));
    // Only plausible ranges are checked, not an exact date.
    EXPECT_GE(date->year, 2024);
    EXPECT_GE(date->month, 1);
    EXPECT_LE(date->month, 12);
    // The file is plain: 4 + per entry 4 + name + 16 + 4 + 4 + 4 * extras + 4.
    size_t size = 4;
    for (int32_t i = 0; i < table.Count(); ++i) {
        size += 32 + table.GetEntry(i)->name.size() + 4 * table.GetEntry(i)->extraValues.size();
    }
    EXPECT_EQ(ReadBytes(path).size(), size);
    // Names are stored unencoded, so the text shows up in the raw file.
    EXPECT_NE(ReadText(path).find("Ada Lovelace"), std::string::npos);
}

TEST_F(HighScoresTest, DamagedFileYieldsTheEntriesBeforeTheDamage) {
    CHighScores table = GameTable();
    ASSERT_TRUE(table.Save());
    const std::vector<uint8_t> good = ReadBytes(path);

    // Cut at every length: whole entries up to the cut, never a read past the end.
    const std::vector<int32_t> all = Scores(table);
    // Every proper prefix of the file must report Damaged, and what loads must be a leading run of
    // the original scores with no partial entry.
    for (size_t length = 0; length < good.size(); ++length) {
        CHighScores loaded(10);
        EXPECT_EQ(loaded.LoadImage({good.begin(), good.begin() + static_cast<long>(length)}),
                  ERecordStatus::Damaged)
            << length;
        const std::vector<int32_t> scores = Scores(loaded);
        const std::vector<int32_t> prefix(all.begin(),
                                          all.begin() + static_cast<long>(scores.size()));
        EXPECT_EQ(scores, prefix) << length;
    }

    // Lengths larger than the file: the first entry's name, then its extra count.
    std::vector<uint8_t> hugeName = good;
    const int32_t huge = 0x7fffffff;
    // Offset 4 holds the first entry's name length, just after the 4-byte entry count.
    memcpy(hugeName.data() + 4, &huge, 4);
    std::vector<uint8_t> hugeExtras = good;
    int32_t nameLength;
    memcpy(&nameLength, good.data() + 4, 4);
    // The first entry's extra count follows the count, the name length, the name, the 16-byte date
    // and one more 4-byte field.
    memcpy(hugeExtras.data() + 8 + nameLength + 16 + 4, &huge, 4);
    std::vector<uint8_t> negativeCount = good;
    const int32_t negative = -1;
    // Offset 0 holds the entry count, here made negative.
    memcpy(negativeCount.data(), &negative, 4);
    for (const std::vector<uint8_t>& bytes : {hugeName, hugeExtras, negativeCount}) {
        WriteBytes(path, bytes);
        CHighScores loaded(10);
        // Each case fails before the first entry, so Load moves the bytes aside as .damaged, logs
        // the error, and generates a table whose top score is 20.
        EXPECT_TRUE(loaded.Load());
        EXPECT_EQ(loaded.Count(), 10) << "nothing readable: a generated table";
        EXPECT_EQ(Scores(loaded).front(), 20);
        EXPECT_EQ(ReadBytes(path + ".damaged"), bytes);
    }
    EXPECT_NE(ReadText(dir.File("output/error.txt")).find("[ CHighScores ]"), std::string::npos);

    // A count beyond the entries present keeps every entry that is there.
    std::vector<uint8_t> longCount = good;
    // A count of 11 claims one more entry than the ten saved; the missing one makes the image
    // Damaged, but all ten present entries are kept.
    const int32_t more = 11;
    memcpy(longCount.data(), &more, 4);
    CHighScores loaded(10);
    EXPECT_EQ(loaded.LoadImage(longCount), ERecordStatus::Damaged);
    EXPECT_EQ(Scores(loaded), Scores(table));
}

TEST_F(HighScoresTest, FailedSaveKeepsThePreviousFile) {
    CHighScores table = GameTable();
    ASSERT_TRUE(table.Save());
    const std::vector<uint8_t> before = ReadBytes(path);
    // A directory at the temporary path makes the write fail; the saved file must stay
    // byte-identical.
    std::filesystem::create_directory(AtomicFile::TemporaryPath(path));
    table.Add("Newcomer", 999, 0);
    EXPECT_FALSE(table.Save());
    EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
