#include <gtest/gtest.h>

#include "engine/core/Eng.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ProgramPath;
using testsupport::ReadBytes;
using testsupport::RunCommand;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteBytes;

class GbrecordsTest : public ::testing::Test {
protected:
    // Runs the tool with stderr folded into the output.
    int Run(const std::string& arguments, std::string* output) {
        return RunCommand(ProgramPath("gbrecords") + " " + arguments + " 2>&1", output);
    }

    ScratchDir dir{"gbrecords"};
    WorkingDirectory cwd{dir.Path()};
};

TEST_F(GbrecordsTest, PrintsEachKindOfRecord) {
    CJournal journal;
    journal.CountSub("Game Plays", "Level 4");
    journal.Add("CashIn", 50);
    ASSERT_TRUE(journal.SaveTo(dir.File("Journal.dat")));
    std::string output;
    EXPECT_EQ(Run("journal " + dir.File("Journal.dat"), &output), 0);
    EXPECT_EQ(output, journal.FormatText());
    EXPECT_EQ(Run("journal --csv " + dir.File("Journal.dat"), &output), 0);
    EXPECT_EQ(output, journal.FormatComma());

    CGameSettings settings;
    for (int play = 0; play < 100; ++play) {
        settings.ChargeStake(CGameSettings::kAllGroups, 50.0f);
    }
    ASSERT_TRUE(settings.SaveTo(dir.File("GameSettings.dat")));
    EXPECT_EQ(Run("settings " + dir.File("GameSettings.dat"), &output), 0);
    EXPECT_NE(output.find("Main                   -1275.00      4"), std::string::npos) << output;
    EXPECT_NE(output.find("Slush                   -225.00      0"), std::string::npos) << output;
    EXPECT_NE(output.find("0                50           1000      30.00"), std::string::npos)
        << output;

    CHighScores table(10);
    table.Load("none.dat");
    SHighScoreEntry* entry = table.Add("Ada", 500, 604800);
    ASSERT_TRUE(table.SaveTo(dir.File("HighScores.dat")));
    EXPECT_EQ(Run("highscores " + dir.File("HighScores.dat"), &output), 0);
    EXPECT_NE(output.find("1    Ada"), std::string::npos) << output;
    EXPECT_NE(output.find("604800 s"), std::string::npos) << output;
    EXPECT_NE(output.find("never expires"), std::string::npos) << output;
    EXPECT_NE(output.find(std::to_string(entry->dateTime.year)), std::string::npos) << output;
    EXPECT_NE(output.find("10   "), std::string::npos) << output;
}

TEST_F(GbrecordsTest, BadFilesGetOneLineAndAFailingStatus) {
    // The journal's key is random; how its cut-off bytes read as a high-score table depends on
    // it, so the key is made the same every run.
    CEng::SetRandomState(20261212);
    CJournal journal;
    ASSERT_TRUE(journal.SaveTo(dir.File("Journal.dat")));
    CGameSettings settings;
    ASSERT_TRUE(settings.SaveTo(dir.File("GameSettings.dat")));
    std::vector<uint8_t> cut = ReadBytes(dir.File("Journal.dat"));
    cut.resize(cut.size() - 3);
    WriteBytes(dir.File("Cut.dat"), cut);

    struct Case {
        std::string arguments;
        const char* word;
    } cases[] = {
        {"journal " + dir.File("Missing.dat"), "no such file"},
        {"settings " + dir.File("Missing.dat"), "no such file"},
        {"highscores " + dir.File("Missing.dat"), "no such file"},
        {"journal " + dir.File("GameSettings.dat"), "foreign"},
        {"settings " + dir.File("Journal.dat"), "foreign"},
        {"journal " + dir.File("Cut.dat"), "damaged"},
        {"highscores " + dir.File("Cut.dat"), "damaged"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Run(c.arguments, &output), 1) << c.arguments;
        EXPECT_NE(output.find(c.word), std::string::npos) << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    }
    // Read only: nothing was written beside the files.
    EXPECT_EQ(ReadBytes(dir.File("Cut.dat")), cut);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Cut.dat.damaged")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("output")));
}

TEST_F(GbrecordsTest, HelpAndWrongArguments) {
    std::string output;
    EXPECT_EQ(Run("--help", &output), 0);
    EXPECT_NE(output.find("gbrecords journal FILE [--csv]"), std::string::npos);
    EXPECT_EQ(Run("", &output), 2);
    EXPECT_EQ(Run("scores x", &output), 2);
    EXPECT_EQ(Run("settings --csv x", &output), 2);
}

}  // namespace

namespace {

TEST_F(GbrecordsTest, ShowsEverythingTheFilesHoldAsAnOperatorCanReadIt) {
    // Latin-1 names and a truncated table: the whole entries before the damage, with a warning.
    CHighScores table(10);
    table.Load("none.dat");
    table.Add("Zo\xeb", 900000, 3600);
    std::vector<uint8_t> bytes = table.Encode();
    // The lowest entry is stored last, its lifetime in the last four bytes: made impossible.
    const int32_t negative = -5;
    memcpy(bytes.data() + bytes.size() - 4, &negative, 4);
    WriteBytes(dir.File("HighScores.dat"), bytes);
    std::string output;
    EXPECT_EQ(Run("highscores " + dir.File("HighScores.dat"), &output), 0) << output;
    EXPECT_NE(output.find("1    Zo\xc3\xab "), std::string::npos) << output;
    EXPECT_NE(output.find("-5 s (impossible: negative)"), std::string::npos) << output;

    bytes.resize(bytes.size() - 3);
    WriteBytes(dir.File("Cut.dat"), bytes);
    EXPECT_EQ(Run("highscores " + dir.File("Cut.dat"), &output), 1);
    EXPECT_NE(output.find("showing the 9 whole entries before the damage"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Zo\xc3\xab"), std::string::npos) << output;
    EXPECT_NE(output.find("\n9    "), std::string::npos) << output;
    EXPECT_EQ(output.find("\n10   "), std::string::npos) << output;

    // Journal: a category this program does not keep is shown, and fields with commas or quotes
    // are quoted in the comma form.
    CJournal stored({"Game Launches", "Questions", "Mystery Counter"});
    stored.CountSub("Questions", "Asked, \"Easy\"");
    stored.Add("Mystery Counter", 7);
    ASSERT_TRUE(stored.SaveTo(dir.File("Journal.dat")));
    EXPECT_EQ(Run("journal " + dir.File("Journal.dat"), &output), 0);
    EXPECT_NE(output.find("category \"Mystery Counter\" is not one this program keeps"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Mystery Counter, 7   (unknown category)\n"), std::string::npos)
        << output;
    EXPECT_EQ(Run("journal --csv " + dir.File("Journal.dat") + " 2>/dev/null", &output), 0);
    EXPECT_NE(output.find("\n\"Questions ( Asked, \"\"Easy\"\" )\",1\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("\nMystery Counter,7\n"), std::string::npos) << output;
}

}  // namespace

TEST_F(GbrecordsTest, ShowsOwedPaymentsWithoutChangingTheRecord) {
    // One surely owed, one of unknown outcome, one stopped in the middle of its payment.
    COwedPayments owed;
    const int32_t refused = owed.Add(450, 3, 1700000000);
    const int32_t unanswered = owed.Add(1300, 4, 1700000600);
    owed.Add(50, 5, 1700001200);
    owed.SetState(refused, EOwedState::Owed);
    owed.SetState(unanswered, EOwedState::Unconfirmed);
    const std::string path = dir.File(COwedPayments::kFileName);
    ASSERT_TRUE(owed.Save(path));
    const std::vector<uint8_t> before = ReadBytes(path);
    std::string output;
    EXPECT_EQ(Run("owed " + path, &output), 0) << output;
    for (const char* line :
         {"#1  4.50  owed  game 3  2023-11-14 22:13:20 UTC", "#2  13.00  unconfirmed  game 4",
          "#3  0.50  sending  game 5", "owed: 1, 4.50", "unconfirmed: 1, 13.00", "sending: 1, 0.50",
          "settle each by hand"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    // Read only: the interrupted payment is still as it was stored.
    EXPECT_EQ(ReadBytes(path), before);

    ASSERT_TRUE(COwedPayments().Save(path));
    EXPECT_EQ(Run("owed " + path, &output), 0);
    EXPECT_NE(output.find("No owed payments."), std::string::npos) << output;
    EXPECT_EQ(Run("owed " + dir.File("Journal-missing.dat"), &output), 1);
    WriteBytes(dir.File("Foreign.dat"), {'x', 'y'});
    EXPECT_EQ(Run("owed " + dir.File("Foreign.dat"), &output), 1);
}

// The operator's settlement: only an unconfirmed entry, the record rewritten with its count and
// the journal beside it brought to the counts; everything else refused with the files untouched.
TEST_F(GbrecordsTest, SettlesAnUnconfirmedPrizeAndKeepsTheJournalsCounts) {
    const std::string path = dir.File(COwedPayments::kFileName);
    const std::string journalPath = dir.File(CJournal::kFileName);
    COwedPayments owed;
    auto unanswered = [](int32_t) { return EPaymentOutcome::Unknown; };
    const int32_t first = BeginPayment(owed, path, 1300, 4, 1700000600);
    SendPayment(owed, path, first, unanswered, {});
    const int32_t second = BeginPayment(owed, path, 250, 5, 1700000700);
    SendPayment(owed, path, second, unanswered, {});
    const int32_t refused = BeginPayment(owed, path, 450, 6, 1700000800);
    SendPayment(owed, path, refused, [](int32_t) { return EPaymentOutcome::NotPaid; }, {});
    CJournal journal;
    ASSERT_TRUE(SyncOwedJournal(owed, path, journal));
    ASSERT_TRUE(journal.SaveTo(journalPath));
    auto journalLine = [&](const char* subName) {
        CJournal saved;
        EXPECT_EQ(saved.LoadFrom(journalPath), ERecordStatus::Loaded);
        for (const SJournalEntry& entry : *saved.GetEntries(kOwedCategory)) {
            if (entry.subName == subName) {
                return entry.value;
            }
        }
        return 0;
    };
    std::string output;

    // Refusals: nothing changes in either file.
    std::filesystem::create_directories(dir.File("output"));
    const std::string marker = dir.File("output/executing");
    WriteBytes(marker, {'1'});
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } refusals[] = {
        {"settle " + path + " 1 --paid", 1, "the game is running"},
        {"settle " + path + " 9 --paid", 1, "no entry #9"},
        {"settle " + path + " 3 --unpaid", 1, "entry #3 is owed, not unconfirmed"},
        {"settle " + path + " 1", 2, "Usage"},
        {"settle " + path + " 1 --paid --unpaid", 2, "Usage"},
        {"settle " + path + " x1 --paid", 2, "not an entry number"},
        {"settle " + path + " -1 --paid", 2, ""},
        {"owed " + path + " --paid", 2, "Usage"},
        {"settle " + dir.File("none.dat") + " 1 --paid", 1, "no such file"},
    };
    const std::vector<uint8_t> record = ReadBytes(path);
    const std::vector<uint8_t> journalBytes = ReadBytes(journalPath);
    for (const auto& r : refusals) {
        EXPECT_EQ(Run(r.arguments, &output), r.status) << r.arguments << "\n" << output;
        EXPECT_NE(output.find(r.says), std::string::npos) << r.arguments << "\n" << output;
        EXPECT_EQ(ReadBytes(path), record) << r.arguments;
        EXPECT_EQ(ReadBytes(journalPath), journalBytes) << r.arguments;
        std::filesystem::remove(marker);
    }

    EXPECT_EQ(Run("settle " + path + " 1 --paid", &output), 0) << output;
    EXPECT_NE(output.find("Entry #1 (13.00) settled as paid"), std::string::npos) << output;
    EXPECT_EQ(Run("settle " + path + " 2 --unpaid", &output), 0) << output;
    EXPECT_EQ(Run("settle " + path + " 1 --paid", &output), 1) << "never settled twice";
    COwedPayments after;
    ASSERT_EQ(after.Load(path), ERecordStatus::Loaded);
    ASSERT_EQ(after.Entries().size(), 2u);
    EXPECT_EQ(after.Find(first), nullptr);
    EXPECT_EQ(after.Find(second)->state, EOwedState::Owed);
    EXPECT_EQ(journalLine("Settled Paid Count"), 1);
    EXPECT_EQ(journalLine("Settled Paid Cash"), 1300);
    EXPECT_EQ(journalLine("Settled Unpaid Cash"), 250);
    EXPECT_EQ(journalLine("Unconfirmed Cash"), 1550);
    EXPECT_EQ(journalLine("Unpaid Cash"), 450);

    // The owed view shows the counts and that they reconcile with what is left.
    EXPECT_EQ(Run("owed " + path, &output), 0);
    for (const char* line :
         {"#2  2.50  owed", "#3  4.50  owed", "Settled Paid: 1, 13.00",
          "Late Unanswered = 2, 7.00 (owed)", "Settled Unpaid = 0, 0.00 (unconfirmed)"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
}
