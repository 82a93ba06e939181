/*
 * Tests the journal of named counters in a scratch working directory. Each category has a total
 * and sub-named entries, and the tests exercise the record modes that set or add to them, the text
 * and comma-separated exports, and a save file with an encoded body, a notice check and a journal
 * number. Each test builds its own CJournal, which starts with the built-in categories in order.
 * Save and Load use the journal's file, while Encode, LoadImage, SaveTo and LoadFrom work on raw
 * bytes or a given path, so tests can cut and corrupt images. The damage, failed-save and
 * killed-child tests check that the file on disk and the journal in memory are left whole.
 */
#include "engine/services/Journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/AtomicFile.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteBytes;

class JournalTest : public ::testing::Test {
protected:
    ScratchDir dir{"journal"};
    WorkingDirectory cwd{dir.Path()};
    std::string path = dir.File(CJournal::kFileName);
};

// Index 0 is the category total. A missing category or index returns -99999, so a failed lookup
// shows up plainly in comparisons.
int32_t Value(const CJournal& journal, const char* name, size_t index) {
    const std::vector<SJournalEntry>* entries = journal.GetEntries(name);
    return entries != nullptr && index < entries->size() ? (*entries)[index].value : -99999;
}

TEST_F(JournalTest, CategoriesAreRegisteredInOrderAndNeverTwice) {
    CJournal journal;
    const char* expected[] = {"Game Launches",  "Game Exits",   "Total Game Plays",
                              "Game Plays",     "Questions",    "Game Duration",
                              "Slush",          "BonusOffered", "EndGame",
                              "CashIn",         "CashOut",      "Game Interrupted",
                              "Prize Payments", "Stake Charges"};
    // Each built-in category starts with exactly one entry, its total.
    ASSERT_EQ(journal.Categories().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(journal.Categories()[i].name, expected[i]);
        EXPECT_EQ(journal.Categories()[i].entries.size(), 1u);
    }
    // A name is refused when it equals an existing one ignoring case, or when an existing name
    // begins with it. A name that extends an existing one is accepted.
    EXPECT_FALSE(journal.RegisterCategory("game launches"));
    EXPECT_FALSE(journal.RegisterCategory("Game")) << "an existing name begins with it";
    EXPECT_FALSE(journal.RegisterCategory(""));
    EXPECT_FALSE(journal.RegisterCategory(nullptr));
    EXPECT_TRUE(journal.RegisterCategory("Game Launches Abroad"));
    EXPECT_EQ(journal.Categories().size(), std::size(expected) + 1);
}

TEST_F(JournalTest, NamesMatchByTheirBeginning) {
    CJournal journal;
    // Count adds one to the total, which starts at 0, so the two counts below leave 2.
    EXPECT_TRUE(journal.Count("Game Plays"));
    // A given name matches a category when it begins with that category's name, ignoring case. A
    // name shorter than the category's name does not match.
    EXPECT_TRUE(journal.Count("GAME PLAYS and more")) << "begins with a category's name";
    EXPECT_EQ(Value(journal, "Game Plays", 0), 2);
    EXPECT_FALSE(journal.Count("Game Pla")) << "shorter than the category's name";
    EXPECT_FALSE(journal.Count("Jackpots"));
    EXPECT_FALSE(journal.Count(nullptr));
    EXPECT_EQ(journal.GetEntries("Jackpots"), nullptr);

    // Sub-names match whole, ignoring case: one that extends a stored one is a count of its own,
    // whichever of the two came first.
    journal.CountSub("Questions", "Asked");
    // asked equals Asked ignoring case and adds to it, keeping the first spelling; askedEasy
    // extends it and gets an entry of its own.
    journal.CountSub("Questions", "asked");
    journal.CountSub("Questions", "askedEasy");
    // The formatted text is appended to the sub-name, giving CorrectHard and CorrectEasy.
    journal.CountFormatted("Questions", "Correct", "%s", "Hard");
    journal.CountFormatted("Questions", "Correct", "%s", "Easy");
    journal.CountSub("EndGame", "OfferTaken");
    // OfferTakenCash extends the stored OfferTaken, so it becomes a separate entry. Card1 stored
    // after Card1 Cash shows the rule also holds the other way round.
    journal.AddSub("EndGame", "OfferTakenCash", 350);
    journal.AddSub("EndGame", "Card1 Cash", 20);
    journal.AddSub("EndGame", "Card1", 1);
    const std::vector<SJournalEntry>& entries = *journal.GetEntries("Questions");
    ASSERT_EQ(entries.size(), 5u);
    // Five sub-counts each add one to the total as well, giving 5.
    EXPECT_EQ(entries[0].value, 5);
    EXPECT_EQ(entries[1].subName, "Asked");
    EXPECT_EQ(entries[1].value, 2);
    EXPECT_EQ(entries[2].subName, "askedEasy");
    EXPECT_EQ(entries[2].value, 1);
    EXPECT_EQ(entries[3].subName, "CorrectHard");
    EXPECT_EQ(entries[4].subName, "CorrectEasy");
    const std::vector<SJournalEntry>& endGame = *journal.GetEntries("EndGame");
    ASSERT_EQ(endGame.size(), 5u);
    EXPECT_EQ(endGame[1].value, 1);
    EXPECT_EQ(endGame[2].subName, "OfferTakenCash");
    EXPECT_EQ(endGame[2].value, 350);
    EXPECT_EQ(endGame[3].value, 20);
    EXPECT_EQ(endGame[4].value, 1);

    // The formatted sub-name is cut to 511 bytes.
    journal.CountFormatted("EndGame", "P", "%s", std::string(1000, 'x').c_str());
    // 511 bytes keeps the sub-name below 512, the size the loader rejects.
    EXPECT_EQ(journal.GetEntries("EndGame")->back().subName.size(), 511u);
}

TEST_F(JournalTest, ModesSetAddAndKeepTheTotal) {
    CJournal journal;
    struct Step {
        int32_t mode;
        const char* subName;
        int32_t value;
        int32_t total;
        int32_t entry;  // value of "Cash" afterwards, or -1 when it does not exist
    } steps[] = {
        {CJournal::RECORD_SET, "Cash", 40, 0, 40},   // a new entry set: total untouched
        {CJournal::RECORD_ADD, "Cash", 10, 10, 50},  // added to both
        {CJournal::RECORD_SET, "Cash", 5, 15, 5},    // set, and the value still goes to the total
        {CJournal::RECORD_SET_ALSO, "Cash", 7, 22, 7},
        {CJournal::RECORD_SET, nullptr, 100, 100, 7},  // the total itself
        {CJournal::RECORD_ADD, nullptr, -1, 99, 7},
        {CJournal::RECORD_ADD, "", 1, 100, 7},         // an empty sub-name is the total
        {CJournal::RECORD_GET, "Cash", 1000, 100, 7},  // looks only
        {-1, "Cash", 1000, 1100, 7},                   // an unknown mode still adds to the total
        {-1, nullptr, 1000, 1100, 7},
    };
    // Each step records into EndGame and checks index 0, the total, and index 1, the Cash entry
    // the first step created.
    for (const Step& step : steps) {
        EXPECT_TRUE(journal.Record(step.mode, "EndGame", step.subName, step.value));
        EXPECT_EQ(Value(journal, "EndGame", 0), step.total) << step.mode << " " << step.value;
        EXPECT_EQ(Value(journal, "EndGame", 1), step.entry) << step.mode << " " << step.value;
    }
    // A new entry with a mode other than 0 adds to the total.
    journal.Record(CJournal::RECORD_SET_ALSO, "EndGame", "Card", 3);
    // 1100 + 3 = 1103.
    EXPECT_EQ(Value(journal, "EndGame", 0), 1103);
}

TEST_F(JournalTest, ExportsInTheirExactFormsAndOrder) {
    CJournal journal;
    journal.CountSub("Game Plays", "Level 2");
    journal.CountSub("Game Plays", "Level 2");
    journal.CountSub("Game Plays", "Level 0");
    journal.Add("CashIn", 150);
    ASSERT_TRUE(journal.Export());

    // The header holds the notice text, a version of unknown, and the journal number, which is 0
    // before any save.
    const std::string header = std::string(" ") + CJournal::kNoticeText + " vunknown, Journal v0";
    // The dash rule is one character longer than the header, which already starts with a space.
    const std::string dashes(header.size() + 1, '-');
    // In the text form a total reads ( n ) and a sub-entry ( sub ), n. Sub-entries follow their
    // category in first-recorded order, so Level 2 comes before Level 0.
    const std::string text = dashes + "\n" + header + "\n" + dashes +
                             "\n"
                             "Game Launches ( 0 )\n"
                             "Game Exits ( 0 )\n"
                             "Total Game Plays ( 0 )\n"
                             "Game Plays ( 3 )\n"
                             "Game Plays ( Level 2 ), 2\n"
                             "Game Plays ( Level 0 ), 1\n"
                             "Questions ( 0 )\n"
                             "Game Duration ( 0 )\n"
                             "Slush ( 0 )\n"
                             "BonusOffered ( 0 )\n"
                             "EndGame ( 0 )\n"
                             "CashIn ( 150 )\n"
                             "CashOut ( 0 )\n"
                             "Game Interrupted ( 0 )\n"
                             "Prize Payments ( 0 )\n"
                             "Stake Charges ( 0 )\n" +
                             dashes + "\n";
    // The CSV has no rules. A total that has sub-entries is written with a space after the comma
    // (Game Plays, 3), and every other line uses a bare comma.
    const std::string comma = header +
                              "\n"
                              "Game Launches,0\n"
                              "Game Exits,0\n"
                              "Total Game Plays,0\n"
                              "Game Plays, 3\n"
                              "Game Plays ( Level 2 ),2\n"
                              "Game Plays ( Level 0 ),1\n"
                              "Questions,0\n"
                              "Game Duration,0\n"
                              "Slush,0\n"
                              "BonusOffered,0\n"
                              "EndGame,0\n"
                              "CashIn,150\n"
                              "CashOut,0\n"
                              "Game Interrupted,0\n"
                              "Prize Payments,0\n"
                              "Stake Charges,0\n";
    EXPECT_EQ(ReadText(dir.File("output/journal.txt")), text);
    EXPECT_EQ(ReadText(dir.File("output/journal.csv")), comma);
}

TEST_F(JournalTest, FailedExportLeavesNeitherFile) {
    CJournal journal;
    // A directory at the CSV's temporary path makes that write fail, and the text file must not be
    // left behind either.
    std::filesystem::create_directories(dir.File("output/journal.csv.tmp"));
    EXPECT_FALSE(journal.Export());
    EXPECT_FALSE(std::filesystem::exists(dir.File("output/journal.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("output/journal.csv")));
}

TEST_F(JournalTest, ExportOfAnotherFileMergesItAndKeepsTheJournalsOwnHeader) {
    CJournal other;
    other.Add("CashOut", 700);
    // This first save raises other's journal number from 0 to 1.
    ASSERT_TRUE(other.Save("Other.dat"));  // journal number 1

    CJournal journal;
    journal.Add("CashOut", 5);
    // Export from a file that does not exist fails.
    EXPECT_FALSE(journal.Export("Missing.dat"));
    ASSERT_TRUE(journal.Export("Other.dat"));
    const std::string text = ReadText(dir.File("output/journal.txt"));
    // The export shows the other file's number and its 700 rather than a sum with the journal's
    // own 5, and the exporting journal's number stays 0.
    EXPECT_NE(text.find("Journal v1\n"), std::string::npos);
    EXPECT_NE(text.find("CashOut ( 700 )\n"), std::string::npos);
    EXPECT_EQ(journal.GetJournalNumber(), 0);
}

// Everything a journal holds, for comparing two journals.
std::string Dump(const CJournal& journal) {
    // The dump covers notice, version, number and every entry of every category in order, so equal
    // dumps mean equal journals here.
    std::string out = journal.GetNoticeText() + "|" + journal.GetVersionText() + "|" +
                      std::to_string(journal.GetJournalNumber()) + "\n";
    for (const SJournalCategory& category : journal.Categories()) {
        out += category.name;
        for (const SJournalEntry& entry : category.entries) {
            out += " [" + entry.subName + "=" + std::to_string(entry.value) + "]";
        }
        out += "\n";
    }
    return out;
}

TEST_F(JournalTest, SavedJournalComesBackWhole) {
    CJournal journal;
    journal.Count("Game Launches");
    journal.AddSub("EndGame", "OfferTakenCash", 1234);
    journal.AddSub("EndGame", "Card Cash Total", -56);
    journal.CountSub("Questions", "AskedHard");
    journal.Add("Game Duration", 2147483647);
    journal.Add("Game Duration", 1);  // wraps like the stored 32-bit integer
    ASSERT_TRUE(journal.Save());
    // The first save after recording raises the number from 0 to 1.
    EXPECT_EQ(journal.GetJournalNumber(), 1);

    CJournal loaded;
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(Dump(loaded), Dump(journal));
    // INT32_MAX + 1 wraps to -2147483648, and it loads that way.
    EXPECT_EQ(Value(loaded, "Game Duration", 0), -2147483647 - 1);

    // Nothing readable is left in the file.
    const std::string raw = ReadText(path);
    EXPECT_EQ(raw.find("Gravebeat"), std::string::npos);
    EXPECT_EQ(raw.find("EndGame"), std::string::npos);
}

// A journal written while sub-names matched by their beginning: its "OfferTaken" line, stored
// before any "OfferTakenCash", holds two offers and their cash (2 + 200 + 350). It loads with
// every stored value as it was, and new counts go to their own lines from then on.
TEST_F(JournalTest, AJournalWrittenWithPrefixMatchingKeepsItsCountsAndFilesNewOnesApart) {
    const std::string fixture =
        std::string(GB_SOURCE_DIR) + "/tests/fixtures/journal/offer-taken-first.dat";
    const std::vector<uint8_t> stored = ReadBytes(fixture);
    ASSERT_FALSE(stored.empty()) << fixture;
    CJournal journal;
    ASSERT_EQ(journal.LoadImage(stored), ERecordStatus::Loaded);
    auto sub = [&](const char* category, const char* name) {
        for (const SJournalEntry& entry : *journal.GetEntries(category)) {
            if (entry.subName == name) {
                return entry.value;
            }
        }
        return -1;
    };
    const struct {
        const char* category;
        const char* subName;  // null: the total
        int32_t value;
    } kept[] = {
        {"EndGame", nullptr, 752},
        {"EndGame", "OfferTaken", 552},
        {"EndGame", "OfferTakenCash", -1},
        {"EndGame", "Card Cash Total", 100},
        {"EndGame", "Card1 Cash", 50},
        {"EndGame", "Card2 Cash", 50},
        {"Questions", "AskedEasy", 2},
        {"Total Game Plays", nullptr, 3},
        {"CashIn", nullptr, 150},
        {"Prize Payments", nullptr, 902},
        {"Prize Payments", "Unpaid Cash", 450},
        {"Prize Payments", "Paid Late Count", 1},
    };
    for (const auto& line : kept) {
        SCOPED_TRACE(line.subName != nullptr ? line.subName : line.category);
        EXPECT_EQ(line.subName != nullptr ? sub(line.category, line.subName)
                                          : Value(journal, line.category, 0),
                  line.value);
    }

    // A taken offer as the prize round records it now: the count and the cash each on its line.
    journal.AddSub("EndGame", "OfferTakenCash", 400);
    journal.CountSub("EndGame", "OfferTaken");
    EXPECT_EQ(sub("EndGame", "OfferTaken"), 553);
    EXPECT_EQ(sub("EndGame", "OfferTakenCash"), 400);
    EXPECT_EQ(Value(journal, "EndGame", 0), 752 + 401);

    // Saved and loaded again (the longer name now after the shorter): every line comes back.
    ASSERT_TRUE(journal.SaveTo(path));
    CJournal again;
    ASSERT_EQ(again.LoadFrom(path), ERecordStatus::Loaded);
    EXPECT_EQ(Dump(again), Dump(journal));
}

TEST_F(JournalTest, LoadingKeepsOnlyTheCategoriesThisProgramHas) {
    std::vector<const char*> names = CJournal::BuiltInCategories();
    // Extra is inserted third, shifting every later category, so CashIn must be found by name and
    // not by position.
    names.insert(names.begin() + 2, "Extra");
    CJournal wider(names);
    wider.AddSub("Extra", "x", 9);
    // cashin matches CashIn ignoring case.
    wider.Add("cashin", 50);
    ASSERT_TRUE(wider.Save());

    CJournal journal;
    journal.Add("CashIn", 1);
    ASSERT_TRUE(journal.Load());
    EXPECT_EQ(journal.Categories().size(), CJournal::BuiltInCategories().size());
    // The file's Extra category is dropped, and the stored 50 replaces the 1 counted before Load.
    EXPECT_EQ(Value(journal, "CashIn", 0), 50) << "the stored total replaces the count";
}

TEST_F(JournalTest, JournalNumberRisesOncePerRunThatRecorded) {
    struct Run {
        bool records;
        int saves;
        int32_t number;
    } runs[] = {{true, 3, 1}, {true, 1, 2}, {false, 2, 2}, {true, 2, 3}};
    for (const Run& run : runs) {
        CJournal journal;
        journal.Load();
        if (run.records) {
            journal.Count("Game Launches");
        }
        for (int i = 0; i < run.saves; ++i) {
            ASSERT_TRUE(journal.Save());
        }
        EXPECT_EQ(journal.GetJournalNumber(), run.number);
    }
}

// A journal file with another notice text, written with the same layout.
std::vector<uint8_t> JournalWithNotice(const std::string& notice) {
    // The key's position, length and bytes are written plainly; after SetKey everything written is
    // encoded.
    const SRecordKey key = SRecordKey::Draw();
    CRecordWriter writer;
    writer.WriteInt32(key.position);
    writer.WriteInt32(static_cast<int32_t>(key.bytes.size()));
    writer.WriteBytes(key.bytes.data(), key.bytes.size());
    writer.SetKey(key.bytes, key.position);
    writer.WriteText(notice);
    writer.WriteText("1.0");
    // Journal number 7, then zero categories.
    writer.WriteInt32(7);
    writer.WriteInt32(0);
    return writer.Bytes();
}

TEST_F(JournalTest, ForeignFilesAreIgnoredAndANoticeInOtherCaseIsAccepted) {
    std::string upper = CJournal::kNoticeText;
    for (char& c : upper) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    WriteBytes(path, JournalWithNotice(upper));
    CJournal journal;
    // The notice is compared ignoring case, so the upper-case file loads with its number 7.
    EXPECT_EQ(journal.LoadFrom(path), ERecordStatus::Loaded);
    EXPECT_EQ(journal.GetJournalNumber(), 7);

    const std::string notice = CJournal::kNoticeText;
    // A different text, a notice one character longer or shorter, and an empty one are each
    // Foreign: the number stays 0 and, unlike damage, no .damaged copy is made.
    for (const std::string& other : {std::string("Another game"), notice + "!",
                                     notice.substr(0, notice.size() - 1), std::string()}) {
        WriteBytes(path, JournalWithNotice(other));
        CJournal fresh;
        EXPECT_EQ(fresh.LoadFrom(path), ERecordStatus::Foreign) << other;
        EXPECT_EQ(fresh.GetJournalNumber(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}

TEST_F(JournalTest, DamagedFilesChangeNothingAndAreKeptAside) {
    CJournal source;
    source.CountSub("Game Plays", "Level 1");
    source.AddSub("EndGame", "OfferTakenCash", 400);
    // Encode returns the journal's bytes in memory so they can be cut without a file.
    const std::vector<uint8_t> good = source.Encode();

    // Cut at every length: never read past the end, never half applied.
    for (size_t length = 0; length < good.size(); ++length) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
        CJournal journal;
        // Recording a value first lets the dump show that a failed load leaves the journal
        // unchanged.
        journal.Add("CashIn", 3);
        const std::string before = Dump(journal);
        EXPECT_EQ(journal.LoadImage(cut), ERecordStatus::Damaged) << length;
        EXPECT_EQ(Dump(journal), before) << length;
    }

    // Lengths out of range or beyond the end of the file.
    CRecordWriter hostile;
    hostile.WriteInt32(0);
    hostile.WriteInt32(0);  // no key: the rest is plain
    hostile.WriteText(CJournal::kNoticeText);
    hostile.WriteText("v");
    hostile.WriteInt32(1);
    hostile.WriteInt32(0x7fffffff);  // categories
    WriteBytes(path, hostile.Bytes());
    CJournal journal;
    // Loading a damaged file from disk copies it aside as .damaged and logs under the class name
    // in output/error.txt.
    EXPECT_EQ(journal.LoadFrom(path), ERecordStatus::Damaged);
    EXPECT_EQ(ReadBytes(path + ".damaged"), hostile.Bytes());
    EXPECT_NE(ReadText(dir.File("output/error.txt")).find("[ CJournal ]"), std::string::npos);

    std::vector<uint8_t> longKey = good;
    const int32_t keyLength = 1281;
    // Offset 4 holds the key length; setting it to 1281 must make the image Damaged.
    memcpy(longKey.data() + 4, &keyLength, 4);
    EXPECT_EQ(CJournal().LoadImage(longKey), ERecordStatus::Damaged);

    CRecordWriter longName;
    longName.WriteInt32(0);
    longName.WriteInt32(0);
    longName.WriteText(CJournal::kNoticeText);
    longName.WriteText("v");
    longName.WriteInt32(1);
    longName.WriteInt32(1);
    longName.WriteText(std::string(1024, 'n'));  // names are below 1024 bytes
    longName.WriteInt32(0);
    EXPECT_EQ(CJournal().LoadImage(longName.Bytes()), ERecordStatus::Damaged);

    CRecordWriter longSubName;
    longSubName.WriteInt32(0);
    longSubName.WriteInt32(0);
    longSubName.WriteText(CJournal::kNoticeText);
    longSubName.WriteText("v");
    longSubName.WriteInt32(1);
    longSubName.WriteInt32(1);
    longSubName.WriteText("CashIn");
    longSubName.WriteInt32(1);
    longSubName.WriteText(std::string(512, 's'));  // sub-names are below 512 bytes
    longSubName.WriteInt32(5);
    EXPECT_EQ(CJournal().LoadImage(longSubName.Bytes()), ERecordStatus::Damaged);
}

TEST_F(JournalTest, FailedSaveKeepsThePreviousFile) {
    CJournal journal;
    journal.Add("CashIn", 10);
    ASSERT_TRUE(journal.Save());
    const std::vector<uint8_t> before = ReadBytes(path);
    // The directory at the temporary path makes the second save fail, so the file still holds
    // CashIn 10, not 20.
    std::filesystem::create_directory(AtomicFile::TemporaryPath(path));
    journal.Add("CashIn", 10);
    EXPECT_FALSE(journal.Save());
    EXPECT_EQ(ReadBytes(path), before);
}

// A child keeps playing and saving; killed at random moments, it always leaves a journal that
// loads whole, with its two counts still in step.
TEST_F(JournalTest, KilledWhileSavingLeavesACompleteJournal) {
    {
        CJournal journal;
        // An empty journal is saved before any child runs, so every round finds a file to load.
        ASSERT_TRUE(journal.Save());
    }
    // A fixed seed makes the kill delays, each under 15 ms, the same from run to run.
    std::mt19937 random(4);
    int32_t last = 0;
    for (int round = 0; round < 50; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves its loop. SIGKILL cannot be caught, so the child can stop at any
        // point in a save.
        if (child == 0) {
            CJournal journal;
            journal.Load();
            for (int i = 0;; ++i) {
                // Each pass counts one play, one question and 50 cash, so any saved state has
                // CashIn = 50 × plays and a Questions total equal to plays.
                journal.Count("Total Game Plays");
                // Long sub-names make every save a large write.
                journal.CountFormatted("Questions", "Asked", "%0400d", i % 64);
                journal.Add("CashIn", 50);
                journal.Save();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        kill(child, SIGKILL);
        int status = 0;
        // Reaping the child first makes sure it has stopped writing before the file is read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        CJournal loaded;
        ASSERT_EQ(loaded.LoadFrom(path), ERecordStatus::Loaded) << "round " << round;
        const int32_t plays = Value(loaded, "Total Game Plays", 0);
        EXPECT_EQ(Value(loaded, "CashIn", 0), plays * 50) << "round " << round;
        EXPECT_EQ(Value(loaded, "Questions", 0), plays) << "round " << round;
        // Each child starts from the previous child's file, so the play count never falls between
        // rounds.
        EXPECT_GE(plays, last) << "round " << round;
        last = plays;
    }
    // No round found a damaged file to set aside.
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}

}  // namespace
