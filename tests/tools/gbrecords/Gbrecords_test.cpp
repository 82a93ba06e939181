/*
 * Tests the gbrecords command-line tool by running it as a separate process on record files that
 * the engine's own classes write into a scratch folder. Each test builds a journal, game settings,
 * high-score table, owed-payments record or pending stake through the library. It runs the tool
 * and searches its combined output for the expected lines. Exit status 0 means success, 1 a file
 * the tool cannot use or a refused settlement, and 2 a wrong command line. Several tests compare
 * file bytes before and after a run to show that viewing never writes. Only the settle commands
 * change files.
 */
#include <gtest/gtest.h>

#include "engine/core/Eng.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/BuildConfig.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "game/flow/PendingStake.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ProgramPath;
using testsupport::ReadBytes;
using testsupport::RunCommand;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteBytes;

// Fixture shared by every test: each test gets a fresh scratch folder that is also the working
// directory, so relative names such as "none.dat" and the "output" folder resolve inside it.
class GbrecordsTest : public ::testing::Test {
protected:
    // Runs the tool with stderr folded into the output.
    int Run(const std::string& arguments, std::string* output) {
        // The returned value is the tool's exit status, which the tests compare against 0, 1 or 2.
        return RunCommand(ProgramPath("gbrecords") + " " + arguments + " 2>&1", output);
    }

    ScratchDir dir{"gbrecords"};
    // Declared after dir so the folder exists before the working directory moves into it, and the
    // directory is restored before the folder goes away.
    WorkingDirectory cwd{dir.Path()};
};

TEST_F(GbrecordsTest, PrintsEachKindOfRecord) {
    CJournal journal;
    journal.CountSub("Game Plays", "Level 4");
    journal.Add("CashIn", 50);
    ASSERT_TRUE(journal.SaveTo(dir.File("Journal.dat")));
    std::string output;
    EXPECT_EQ(Run("journal " + dir.File("Journal.dat"), &output), 0);
    // The tool's plain and comma forms must match the library's own formatting byte for byte, so
    // any change to either formatter shows here.
    EXPECT_EQ(output, journal.FormatText());
    EXPECT_EQ(Run("journal --csv " + dir.File("Journal.dat"), &output), 0);
    EXPECT_EQ(output, journal.FormatComma());

    CGameSettings settings;
    for (int play = 0; play < 100; ++play) {
        // 100 plays of 50p make 5000p. At the built-in 30% payout that is 1500p. Main's -1275.00
        // is 5000 × 0.30 × 0.85, and the other 225 is the Slush figure checked below.
        settings.ChargeStake(CGameSettings::kAllGroups, 50.0f);
    }
    ASSERT_TRUE(settings.SaveTo(dir.File("GameSettings.dat")));
    EXPECT_EQ(Run("settings " + dir.File("GameSettings.dat"), &output), 0);
    EXPECT_NE(output.find("Main                   -1275.00      4"), std::string::npos) << output;
    EXPECT_NE(output.find("Slush                   -225.00      0"), std::string::npos) << output;
    EXPECT_NE(output.find("  price of play             50p  built in"), std::string::npos)
        << output;
    EXPECT_NE(output.find("  maximum prize           1000p  built in"), std::string::npos)
        << output;
    EXPECT_NE(output.find("  payout                 30.00%  built in"), std::string::npos)
        << output;

    CHighScores table(10);
    // Loading a missing file leaves the table with its defaults, which is why a tenth rank is
    // still printed after a single Add.
    table.Load("none.dat");
    // The entry pointer is kept so the test can format the exact stored date and time the tool
    // should print.
    SHighScoreEntry* entry = table.Add("Ada", 500, 604800);
    ASSERT_TRUE(table.SaveTo(dir.File("HighScores.dat")));
    EXPECT_EQ(Run("highscores " + dir.File("HighScores.dat"), &output), 0);
    EXPECT_NE(output.find("1    Ada"), std::string::npos) << output;
    // The lifetime passed to Add is printed in seconds as given.
    EXPECT_NE(output.find("604800 s"), std::string::npos) << output;
    EXPECT_NE(output.find("never expires"), std::string::npos) << output;
    // The one date style of the tool's reports.
    const SDateTime& d = entry->dateTime;
    char date[64];
    snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u", d.year, d.month, d.day, d.hour,
             d.minute, d.second);
    EXPECT_NE(output.find(date), std::string::npos) << output;
    // Rank 10 must appear, so the table holds ten rows even though only one was added by name.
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
    // Dropping the last three bytes makes the file too short for its own length fields, and both
    // the journal and high-score readers must call it damaged.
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
    // Every bad file must give exit status 1, the expected word, and exactly one line of output.
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Run(c.arguments, &output), 1) << c.arguments;
        EXPECT_NE(output.find(c.word), std::string::npos) << output;
        // The first newline must be the last character, so the message is a single line ending in
        // a newline.
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    }
    // Read only: nothing was written beside the files.
    EXPECT_EQ(ReadBytes(dir.File("Cut.dat")), cut);
    // No copy set aside beside the damaged file and no output folder, so a failed read leaves the
    // folder as it was.
    EXPECT_FALSE(std::filesystem::exists(dir.File("Cut.dat.damaged")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("output")));
}

TEST_F(GbrecordsTest, HelpAndWrongArguments) {
    std::string output;
    // Help is not an error: status 0, and it must show the journal usage line.
    EXPECT_EQ(Run("--help", &output), 0);
    EXPECT_NE(output.find("gbrecords journal FILE [--csv]"), std::string::npos);
    // Each wrong command line says in one line what is wrong.
    const struct {
        const char* arguments;
        const char* says;
    } wrong[] = {
        {"", "name a record kind"},
        {"scores x", "unknown record kind \"scores\""},
        {"settings --csv x", "--csv is for journal only"},
        {"journal a b", "journal needs one FILE"},
        {"owed x --paid", "--paid is for settle only"},
        {"journal x --ini User.ini", "--ini and --program are for settings only"},
        {"settings x --program", "--program needs a file"},
        {"settings x --bogus", "unknown option --bogus"},
        {"settle x 1 --taken", "settle needs FILE ID --paid|--unpaid"},
    };
    for (const auto& w : wrong) {
        // Wrong command lines exit with 2, which sets them apart from file problems at 1.
        EXPECT_EQ(Run(w.arguments, &output), 2) << w.arguments;
        EXPECT_NE(output.find(w.says), std::string::npos) << w.arguments << "\n" << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    }
}

}  // namespace

namespace {

TEST_F(GbrecordsTest, ShowsEverythingTheFilesHoldAsAnOperatorCanReadIt) {
    // Latin-1 names and a truncated table: the whole entries before the damage, with a warning.
    CHighScores table(10);
    // Starts from the default table as in the first test, then adds a higher score so the name
    // sorts to rank 1.
    table.Load("none.dat");
    // The name holds ë as the single Latin-1 byte 0xEB. The tool must print it as the UTF-8 pair
    // 0xC3 0xAB.
    table.Add("Zo\xeb", 900000, 3600);
    std::vector<uint8_t> bytes = table.Encode();
    // The lowest entry is stored last, its lifetime in the last four bytes: made impossible.
    const int32_t negative = -5;
    // The -5 is copied in host byte order over the last entry's lifetime. The tool still exits 0
    // but marks the value impossible rather than refusing the table.
    memcpy(bytes.data() + bytes.size() - 4, &negative, 4);
    WriteBytes(dir.File("HighScores.dat"), bytes);
    std::string output;
    EXPECT_EQ(Run("highscores " + dir.File("HighScores.dat"), &output), 0) << output;
    EXPECT_NE(output.find("1    Zo\xc3\xab "), std::string::npos) << output;
    EXPECT_NE(output.find("-5 s (impossible: negative)"), std::string::npos) << output;

    // Cutting three bytes from the tenth entry leaves 9 whole entries. The tool prints those 9,
    // warns, and exits 1.
    bytes.resize(bytes.size() - 3);
    WriteBytes(dir.File("Cut.dat"), bytes);
    EXPECT_EQ(Run("highscores " + dir.File("Cut.dat"), &output), 1);
    EXPECT_NE(output.find("showing the 9 whole entries before the damage"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Zo\xc3\xab"), std::string::npos) << output;
    EXPECT_NE(output.find("\n9    "), std::string::npos) << output;
    // Rank 10 must be absent, so the partial entry is never shown.
    EXPECT_EQ(output.find("\n10   "), std::string::npos) << output;

    // Journal: a category this program does not keep is shown, and fields with commas or quotes
    // are quoted in the comma form.
    CJournal stored({"Game Launches", "Questions", "Mystery Counter"});
    // The sub-name holds a comma and quotes, so the comma form must wrap the field in quotes and
    // double each inner quote.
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
    // The whole field is quoted, and each inner quote is written twice in the comma form.
    EXPECT_NE(output.find("\n\"Questions ( Asked, \"\"Easy\"\" )\",1\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("\nMystery Counter,7\n"), std::string::npos) << output;
}

}  // namespace

TEST_F(GbrecordsTest, ShowsOwedPaymentsWithoutChangingTheRecord) {
    // One surely owed, one of unknown outcome, one stopped in the middle of its payment.
    COwedPayments owed;
    // Add returns each entry's id. Ids go 1, 2, 3 in order, as the "#1" to "#3" lines below show.
    const int32_t refused = owed.Add(450, 3, 1700000000);
    const int32_t unanswered = owed.Add(1300, 4, 1700000600);
    // The third entry keeps the state Add gives it, which the tool prints as "sending".
    owed.Add(50, 5, 1700001200);
    owed.SetState(refused, EOwedState::Owed);
    owed.SetState(unanswered, EOwedState::Unconfirmed);
    const std::string path = dir.File(COwedPayments::kFileName);
    ASSERT_TRUE(owed.Save(path));
    const std::vector<uint8_t> before = ReadBytes(path);
    std::string output;
    EXPECT_EQ(Run("owed " + path, &output), 0) << output;
    for (const char* line :
         {"#1  450p  owed  game 3  2023-11-14 22:13:20 UTC", "#2  1300p  unconfirmed  game 4",
          "#3  50p  sending  game 5", "owed: 1, 450p", "unconfirmed: 1, 1300p", "sending: 1, 50p",
          "settle each by hand", "No journal beside the record"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    // Read only: the interrupted payment is still as it was stored.
    EXPECT_EQ(ReadBytes(path), before);

    // An empty record saved over the same path must be reported as having nothing owed, not as an
    // error.
    ASSERT_TRUE(COwedPayments().Save(path));
    EXPECT_EQ(Run("owed " + path, &output), 0);
    EXPECT_NE(output.find("No owed payments."), std::string::npos) << output;
    EXPECT_EQ(Run("owed " + dir.File("Journal-missing.dat"), &output), 1);
    WriteBytes(dir.File("Foreign.dat"), {'x', 'y'});
    // A missing file and a two-byte file both give status 1.
    EXPECT_EQ(Run("owed " + dir.File("Foreign.dat"), &output), 1);
}

// The operator's settlement: only an unconfirmed entry, the record rewritten with its count and
// the journal beside it brought to the counts; everything else refused with the files untouched.
TEST_F(GbrecordsTest, SettlesAnUnconfirmedPrizeAndKeepsTheJournalsCounts) {
    const std::string path = dir.File(COwedPayments::kFileName);
    const std::string journalPath = dir.File(CJournal::kFileName);
    COwedPayments owed;
    // Payments whose outcome comes back Unknown become unconfirmed. The one answered NotPaid
    // becomes owed, as the "#3 is owed" refusal shows.
    auto unanswered = [](int32_t) { return EPaymentOutcome::Unknown; };
    const int32_t first = BeginPayment(owed, path, 1300, 4, 1700000600);
    SendPayment(owed, path, first, unanswered, {});
    const int32_t second = BeginPayment(owed, path, 250, 5, 1700000700);
    SendPayment(owed, path, second, unanswered, {});
    const int32_t refused = BeginPayment(owed, path, 450, 6, 1700000800);
    SendPayment(owed, path, refused, [](int32_t) { return EPaymentOutcome::NotPaid; }, {});
    CJournal journal;
    // SyncOwedJournal brings the journal's owed category up to the record's counts. Saving it
    // beside the record gives the tool a journal to reconcile against.
    ASSERT_TRUE(SyncOwedJournal(owed, path, journal));
    ASSERT_TRUE(journal.SaveTo(journalPath));
    // Reloads the journal from disk on each call, so it reflects what the tool wrote. It returns 0
    // when the sub-name is missing.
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
    // The marker makes the tool treat the game as running. It exists only for the first refusal,
    // because the loop removes it after each case and later removes do nothing.
    WriteBytes(marker, {'1'});
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } refusals[] = {
        {"settle " + path + " 1 --paid", 1, "the game is running"},
        {"settle " + path + " 9 --paid", 1, "no entry #9"},
        {"settle " + path + " 3 --unpaid", 1, "entry #3 is owed, not unconfirmed"},
        {"settle " + path + " 1", 2, "settle needs FILE ID --paid|--unpaid"},
        {"settle " + path + " 1 --paid --unpaid", 2, "settle needs FILE ID --paid|--unpaid"},
        {"settle " + path + " x1 --paid", 2, "not an entry number"},
        {"settle " + path + " -1 --paid", 2, ""},
        {"owed " + path + " --paid", 2, "--paid is for settle only"},
        {"settle " + dir.File("none.dat") + " 1 --paid", 1, "no such file"},
    };
    const std::vector<uint8_t> record = ReadBytes(path);
    const std::vector<uint8_t> journalBytes = ReadBytes(journalPath);
    for (const auto& r : refusals) {
        EXPECT_EQ(Run(r.arguments, &output), r.status) << r.arguments << "\n" << output;
        EXPECT_NE(output.find(r.says), std::string::npos) << r.arguments << "\n" << output;
        // Both files are compared after every refusal, so no refused settle may touch either one.
        EXPECT_EQ(ReadBytes(path), record) << r.arguments;
        EXPECT_EQ(ReadBytes(journalPath), journalBytes) << r.arguments;
        std::filesystem::remove(marker);
    }

    EXPECT_EQ(Run("settle " + path + " 1 --paid", &output), 0) << output;
    EXPECT_NE(output.find("Entry #1 (1300p) settled as paid"), std::string::npos) << output;
    EXPECT_EQ(Run("settle " + path + " 2 --unpaid", &output), 0) << output;
    // Entry #1 was removed by its settlement, so a second settle finds nothing and exits 1.
    EXPECT_EQ(Run("settle " + path + " 1 --paid", &output), 1) << "never settled twice";
    COwedPayments after;
    ASSERT_EQ(after.Load(path), ERecordStatus::Loaded);
    // Paid removes #1. Unpaid keeps #2 but turns it into owed. That leaves #2 and #3.
    ASSERT_EQ(after.Entries().size(), 2u);
    EXPECT_EQ(after.Find(first), nullptr);
    EXPECT_EQ(after.Find(second)->state, EOwedState::Owed);
    EXPECT_EQ(journalLine("Settled Paid Count"), 1);
    EXPECT_EQ(journalLine("Settled Paid Cash"), 1300);
    EXPECT_EQ(journalLine("Settled Unpaid Cash"), 250);
    // 1550 is 1300 + 250, both payments that went unanswered. It stays counted after they are
    // settled.
    EXPECT_EQ(journalLine("Unconfirmed Cash"), 1550);
    EXPECT_EQ(journalLine("Unpaid Cash"), 450);

    // The owed view shows the counts, that they reconcile with what is left, and that the
    // journal beside the record carries them.
    EXPECT_EQ(Run("owed " + path, &output), 0);
    for (const char* line :
         {"#2  250p  owed", "#3  450p  owed", "Settled Paid: 1, 1300p",
          "Late Unanswered = 2, 700p (owed)", "Settled Unpaid = 0, 0p (unconfirmed)",
          "\"Prize Payments\":\n  agrees with the record's counts"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    // A journal saved before the last settlement lags behind the record, and says so.
    const std::vector<uint8_t> settledJournal = ReadBytes(journalPath);
    // Putting back the journal saved before the settlements makes the journal's settled counts
    // zero while the record holds one of each.
    WriteBytes(journalPath, journalBytes);
    EXPECT_EQ(Run("owed " + path, &output), 0);
    for (const char* line :
         {"Settled Paid: journal 0, 0p; record 1, 1300p",
          "Settled Unpaid: journal 0, 0p; record 1, 250p", "the journal lags behind the record"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    EXPECT_EQ(ReadBytes(journalPath), journalBytes) << "read only";
    // A journal that cannot be read: the record is still shown, and the status says so.
    WriteBytes(journalPath, {'x'});
    // An unreadable journal still shows the record, but the status becomes 1 because nothing could
    // be reconciled.
    EXPECT_EQ(Run("owed " + path, &output), 1);
    EXPECT_NE(output.find("#2  250p  owed"), std::string::npos) << output;
    EXPECT_NE(output.find("cannot be read: nothing reconciled"), std::string::npos) << output;
    // The settled journal is put back so the folder ends in a consistent state.
    WriteBytes(journalPath, settledJournal);
}

namespace {

// A stand-in for the game program: its build block (key 8 set to `key8`) among other bytes.
void WriteProgram(const std::string& path, uint8_t key8) {
    // Starts from the shipped build block and parses it to find each record's offset, so only key
    // 8's byte is changed.
    const auto shipped = BuildConfig::ProgramBlock();
    std::vector<uint8_t> block(shipped.begin(), shipped.end());
    std::vector<BuildConfig::Record> records;
    ASSERT_TRUE(BuildConfig::ParseBlock(block, records));
    // Index 7 is the eighth record, the build key 8 that decides whether User.ini's PRICEOFPLAY is
    // read.
    block[records[7].offset] = key8;
    std::vector<uint8_t> program(1000, 0x90);
    // The block goes at byte 500 of 1000 filler bytes, so it neither begins nor ends the file.
    program.insert(program.begin() + 500, block.begin(), block.end());
    WriteBytes(path, program);
}

}  // namespace

// The stake groups' values as the game would use them, each with where it comes from: User.ini
// beside the data folder, read only when the game's build keys let it.
TEST_F(GbrecordsTest, SettingsShowTheValuesInForceAndWhereEachComesFrom) {
    std::filesystem::create_directories(dir.File("variable"));
    const std::string file = dir.File("variable/GameSettings.dat");
    ASSERT_TRUE(CGameSettings().SaveTo(file));
    const std::string program = dir.File("gravebeat");
    const struct {
        const char* ini;  // User.ini in the game's folder, or null for none
        uint8_t key8;
        std::vector<const char*> lines;
    } cases[] = {
        {"// prices for the pier\n[PRICEOFPLAY]=[ 70 ]\n",
         0,
         {"price of play             70p  User.ini PRICEOFPLAY",
          "maximum prize           1000p  built in (User.ini has no MAXIMUMPRIZE)",
          "payout                 30.00%  built in (User.ini has no PAYOUTPERCENTAGE)"}},
        {"[PAYOUTPERCENTAGE]=[150]\n[MAXIMUMPRIZE]=[2500]\n",
         0,
         {"maximum prize           2500p  User.ini MAXIMUMPRIZE",
          "payout                 30.00%  built in (User.ini's PAYOUTPERCENTAGE item for this "
          "group is out of range)"}},
        {"[PRICEOFPLAY]=[70]\n[PAYOUTPERCENTAGE]=[12.5]\n",
         1,
         {"price of play             50p  built in (build key 8 is 1, so User.ini's PRICEOFPLAY "
          "is not read)",
          "payout                 12.50%  User.ini PAYOUTPERCENTAGE"}},
        {nullptr, 0, {"price of play             50p  built in (no User.ini found)"}},
    };
    for (const auto& c : cases) {
        // Removed before each case so one case's User.ini cannot leak into the next, which matters
        // most for the null case.
        std::filesystem::remove(dir.File("User.ini"));
        if (c.ini != nullptr) {
            WriteBytes(dir.File("User.ini"),
                       std::vector<uint8_t>(c.ini, c.ini + std::strlen(c.ini)));
        }
        // The program file is rewritten each time so each case's key 8 value is in force.
        WriteProgram(program, c.key8);
        std::string output;
        EXPECT_EQ(Run("settings " + file + " --program " + program, &output), 0) << output;
        for (const char* line : c.lines) {
            EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
        }
        // The report names the program its build keys came from.
        EXPECT_NE(output.find("build keys: " + program), std::string::npos) << output;
        if (c.ini != nullptr) {
            EXPECT_EQ(ReadBytes(dir.File("User.ini")),
                      std::vector<uint8_t>(c.ini, c.ini + std::strlen(c.ini)))
                << "User.ini is never rewritten";
        }
    }
    // A named User.ini stands in for the folder's; a program without a block is refused.
    WriteBytes(dir.File("other.ini"), {'[', 'P', 'R', 'I', 'C', 'E', 'O', 'F', 'P', 'L', 'A', 'Y',
                                       ']', '=', '[', '9', '0', ']', '\n'});
    std::string output;
    EXPECT_EQ(Run("settings " + file + " --ini " + dir.File("other.ini") + " --program " + program,
                  &output),
              0);
    EXPECT_NE(output.find("price of play             90p  User.ini PRICEOFPLAY"), std::string::npos)
        << output;
    WriteBytes(dir.File("plain.bin"), {1, 2, 3});
    EXPECT_EQ(Run("settings " + file + " --program " + dir.File("plain.bin"), &output), 1);
    EXPECT_NE(output.find("holds no build configuration block"), std::string::npos) << output;
    // A missing folder User.ini is reported as built in, but a missing file named with --ini is an
    // error with status 1.
    EXPECT_EQ(Run("settings " + file + " --ini " + dir.File("none.ini"), &output), 1);
    EXPECT_NE(output.find("no such file"), std::string::npos) << output;
}

// A game's price that a stop left unfinished: shown as it is, and settled by the operator once,
// the record first, then the journal and the handles as the game records a bought game.
TEST_F(GbrecordsTest, ShowsAndSettlesAPendingStake) {
    const std::string folder = dir.Path().string();
    const std::string path = dir.File(kPendingStakeFileName);
    const std::string journalPath = dir.File(CJournal::kFileName);
    const std::string settingsPath = dir.File(CGameSettings::kFileName);
    CJournal journal;
    journal.Count("Total Game Plays");
    journal.Add("CashIn", 50);
    ASSERT_TRUE(journal.SaveTo(journalPath));
    CGameSettings settings;
    ASSERT_TRUE(settings.SaveTo(settingsPath));
    SPendingStake unanswered;
    unanswered.price = 60;
    unanswered.level = 2;
    // playsBefore is 1, the same count the journal holds for Total Game Plays before the stake.
    unanswered.playsBefore = 1;
    // Holds the handles' digest as they stood before the stake, taken from the settings just
    // saved.
    unanswered.handlesBefore = HandlesDigest(settings);
    std::string output;

    // With no stake file, viewing is not an error. It exits 0 and says nothing is pending.
    EXPECT_EQ(Run("stake " + path, &output), 0) << output;
    EXPECT_NE(output.find("No pending stake"), std::string::npos) << output;
    EXPECT_NE(output.find("none: no stake has been left unconfirmed"), std::string::npos) << output;

    ASSERT_TRUE(WritePendingStake(folder, unanswered));
    const std::vector<uint8_t> record = ReadBytes(path);
    EXPECT_EQ(Run("stake " + path, &output), 0) << output;
    EXPECT_NE(output.find("60p  unconfirmed  payout level 2"), std::string::npos) << output;
    EXPECT_NE(output.find("may or may not have taken it"), std::string::npos) << output;
    // Viewing leaves the stake record's bytes unchanged.
    EXPECT_EQ(ReadBytes(path), record);

    // Damaged and foreign files: one line, and nothing kept aside or logged beside them.
    std::filesystem::create_directories(dir.File("cut"));
    // Two bytes short of the stored record, to make it damaged rather than foreign.
    WriteBytes(dir.File("cut/PendingStake.dat"),
               std::vector<uint8_t>(record.begin(), record.end() - 2));
    // Another record's check text where this one's should be.
    WriteBytes(dir.File("Foreign.dat"), {4, 0, 0, 0, 'O', 'w', 'e', 'd', 1, 0, 0, 0});
    // Both files must give status 1, their word, and a single line of output.
    for (const auto& [file, word] : {std::pair{dir.File("cut/PendingStake.dat"), "damaged"},
                                     std::pair{dir.File("Foreign.dat"), "foreign"}}) {
        EXPECT_EQ(Run("stake " + file, &output), 1) << file;
        EXPECT_NE(output.find(word), std::string::npos) << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("cut/PendingStake.dat.damaged")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("output")));

    // Refusals change nothing.
    SPendingStake confirmed = unanswered;
    // A stake the platform confirmed as charged: the tool refuses to settle it as not taken.
    confirmed.state = EStakeState::Charged;
    std::filesystem::create_directories(dir.File("taken"));
    ASSERT_TRUE(WritePendingStake(dir.File("taken"), confirmed));
    std::filesystem::create_directories(dir.File("output"));
    WriteBytes(dir.File("output/executing"), {'1'});
    // With the game marked as running, viewing still exits 0 and only warns that the charge may be
    // under way.
    EXPECT_EQ(Run("stake " + path, &output), 0);
    EXPECT_NE(output.find("the charge may still be under way"), std::string::npos) << output;
    const std::vector<uint8_t> journalBytes = ReadBytes(journalPath);
    const struct {
        std::string arguments;
        const char* says;
    } refusals[] = {
        {"settle " + path + " --taken", "the game is running"},
        {"settle " + dir.File("taken/PendingStake.dat") + " --not-taken",
         "the platform confirmed taking this stake (60p)"},
        {"settle " + dir.File("none/PendingStake.dat") + " --taken", "no stake is pending"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(Run(r.arguments, &output), 1) << r.arguments;
        EXPECT_NE(output.find(r.says), std::string::npos) << r.arguments << "\n" << output;
        // Neither the stake record nor the journal may change on any refusal.
        EXPECT_EQ(ReadBytes(path), record);
        EXPECT_EQ(ReadBytes(journalPath), journalBytes);
        std::filesystem::remove(dir.File("output/executing"));
    }

    // Taken: recorded once as a bought game, the handles charged, the decision counted.
    EXPECT_EQ(Run("settle " + path + " --taken", &output), 0) << output;
    EXPECT_NE(output.find("Stake of 60p settled as taken"), std::string::npos) << output;
    // Settling deletes the stake record, which is why a second settle finds no stake and exits 1.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Run("settle " + path + " --taken", &output), 1) << "never settled twice";
    CJournal after;
    ASSERT_EQ(after.LoadFrom(journalPath), ERecordStatus::Loaded);
    EXPECT_EQ(after.GetEntries("Total Game Plays")->front().value, 2);
    // The bought game is added as the game records one: plays go from 1 to 2 and CashIn from 50 to
    // 110.
    EXPECT_EQ(after.GetEntries("CashIn")->front().value, 110);
    CGameSettings charged;
    ASSERT_EQ(charged.LoadFrom(settingsPath), ERecordStatus::Loaded);
    // Main is charged 60 × 0.30 × 0.85 = 15.3 at the built-in payout, the same split as the 1275
    // figure in the first test.
    EXPECT_FLOAT_EQ(charged.GetHandle("Main"), -60.0f * 0.30f * 0.85f);
    EXPECT_EQ(Run("stake " + path, &output), 0);
    // With the record gone, the stake view still shows the settlement from the journal's count.
    EXPECT_NE(output.find("Stake Charges ( Settled Taken ), 1"), std::string::npos) << output;

    // Not taken: the record goes, nothing is charged.
    ASSERT_TRUE(WritePendingStake(folder, unanswered));
    EXPECT_EQ(Run("settle " + path + " --not-taken", &output), 0) << output;
    EXPECT_NE(output.find("Stake of 60p settled as not taken"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(after.LoadFrom(journalPath), ERecordStatus::Loaded);
    // CashIn stays at 110 from the earlier taken settlement, so settling as not taken charged
    // nothing.
    EXPECT_EQ(after.GetEntries("CashIn")->front().value, 110);
    EXPECT_EQ(Run("stake " + path, &output), 0);
    EXPECT_NE(output.find("Stake Charges ( Settled Not Taken ), 1"), std::string::npos) << output;
}
