#include "engine/services/OwedPayments.h"

#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/TestSupport.h"

namespace {

using testsupport::ScratchDir;

struct Fixture {
    ScratchDir dir{"owed_payments"};
    testsupport::WorkingDirectory cwd{dir.Path()};  // the error log goes here
    std::string path = dir.File(COwedPayments::kFileName);
    std::map<std::string, int32_t> journal;
    int32_t platformBank = 0;
    int payments = 0;

    OwedJournal Journal() {
        return [this](const char* event, int32_t amount) { journal[event] += amount; };
    }
    PayBank Platform(EPaymentOutcome outcome) {
        return [this, outcome](int32_t amount) {
            ++payments;
            if (outcome != EPaymentOutcome::NotPaid) {
                platformBank += amount;  // an unanswered payment may well have gone through
            }
            return outcome;
        };
    }
    COwedPayments Reboot() const {
        COwedPayments loaded;
        loaded.Load(path);
        return loaded;
    }
};

TEST(OwedPayments, APaidPrizeLeavesNoRecord) {
    Fixture f;
    COwedPayments owed;
    EXPECT_EQ(
        PayPrize(owed, f.path, 1000, 7, 1700000000, f.Platform(EPaymentOutcome::Paid), f.Journal()),
        EPaymentOutcome::Paid);
    EXPECT_EQ(f.platformBank, 1000);
    EXPECT_TRUE(owed.Entries().empty());
    EXPECT_TRUE(f.Reboot().Entries().empty());
    EXPECT_TRUE(f.journal.empty());
}

TEST(OwedPayments, ARefusedPrizeIsKeptAndPaidOnceAtTheNextChance) {
    Fixture f;
    COwedPayments owed;
    PayPrize(owed, f.path, 450, 3, 1700000000, f.Platform(EPaymentOutcome::NotPaid), f.Journal());
    EXPECT_EQ(f.platformBank, 0);
    EXPECT_EQ(f.journal["Owed"], 450);

    // Still refused after a reboot: nothing moves, the record stays.
    COwedPayments rebooted = f.Reboot();
    ASSERT_EQ(rebooted.Entries().size(), 1u);
    EXPECT_EQ(rebooted.Entries()[0].state, EOwedState::Owed);
    EXPECT_EQ(rebooted.Entries()[0].game, 3);
    EXPECT_EQ(PayOwedPrizes(rebooted, f.path, f.Platform(EPaymentOutcome::NotPaid), f.Journal()),
              0);
    EXPECT_EQ(f.Reboot().Count(EOwedState::Owed), 1);

    EXPECT_EQ(PayOwedPrizes(rebooted, f.path, f.Platform(EPaymentOutcome::Paid), f.Journal()), 1);
    EXPECT_EQ(f.platformBank, 450);
    EXPECT_EQ(f.journal["Paid Late"], 450);
    EXPECT_TRUE(f.Reboot().Entries().empty());
    // Nothing left to pay: a further chance pays nothing.
    EXPECT_EQ(PayOwedPrizes(rebooted, f.path, f.Platform(EPaymentOutcome::Paid), f.Journal()), 0);
    EXPECT_EQ(f.platformBank, 450);
}

TEST(OwedPayments, AnUnansweredPrizeIsNeverPaidAgainAutomatically) {
    Fixture f;
    COwedPayments owed;
    PayPrize(owed, f.path, 300, 1, 1700000000, f.Platform(EPaymentOutcome::Unknown), f.Journal());
    EXPECT_EQ(f.journal["Unconfirmed"], 300);
    COwedPayments rebooted = f.Reboot();
    EXPECT_EQ(rebooted.Count(EOwedState::Unconfirmed), 1);
    EXPECT_EQ(rebooted.Total(EOwedState::Unconfirmed), 300);
    const int before = f.payments;
    EXPECT_EQ(PayOwedPrizes(rebooted, f.path, f.Platform(EPaymentOutcome::Paid), f.Journal()), 0);
    EXPECT_EQ(f.payments, before);
    // The operator settles it by hand.
    EXPECT_TRUE(rebooted.Remove(rebooted.Entries()[0].id));
    ASSERT_TRUE(rebooted.Save(f.path));
    EXPECT_TRUE(f.Reboot().Entries().empty());
}

TEST(OwedPayments, AStopInTheMiddleOfAPaymentNeverPaysTwiceNorLosesTheRecord) {
    // The program is stopped while the platform handles the payment: what is on disk at that
    // moment is what the next boot finds, whether or not the platform went on to pay.
    for (EPaymentOutcome platform : {EPaymentOutcome::Paid, EPaymentOutcome::NotPaid}) {
        Fixture f;
        COwedPayments owed;
        COwedPayments atStop;
        PayPrize(
            owed, f.path, 800, 9, 1700000000,
            [&](int32_t amount) {
                atStop.Load(f.path);
                if (platform == EPaymentOutcome::Paid) {
                    f.platformBank += amount;
                }
                return platform;
            },
            f.Journal());
        ASSERT_EQ(atStop.Entries().size(), 1u);
        EXPECT_EQ(atStop.Entries()[0].state, EOwedState::Unconfirmed);
        EXPECT_EQ(atStop.Entries()[0].amount, 800);
        EXPECT_EQ(PayOwedPrizes(atStop, f.path, f.Platform(EPaymentOutcome::Paid), f.Journal()), 0);
        EXPECT_LE(f.platformBank, 800);
    }
}

TEST(OwedPayments, ADamagedFileIsReportedAndKeptAside) {
    Fixture f;
    COwedPayments owed;
    owed.Add(100, 1, 1);
    owed.Add(200, 2, 2);
    owed.SetState(1, EOwedState::Owed);
    ASSERT_TRUE(owed.Save(f.path));
    const std::vector<uint8_t> whole = testsupport::ReadBytes(f.path);
    for (size_t length = 0; length < whole.size(); ++length) {
        testsupport::WriteBytes(f.path,
                                std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        COwedPayments loaded;
        EXPECT_NE(loaded.Load(f.path), ERecordStatus::Loaded) << length;
        EXPECT_TRUE(loaded.Entries().empty()) << length;
    }
    testsupport::WriteBytes(f.path, whole);
    COwedPayments loaded;
    EXPECT_EQ(loaded.Load(f.path), ERecordStatus::Loaded);
    ASSERT_EQ(loaded.Entries().size(), 2u);
    EXPECT_EQ(loaded.Entries()[1].state, EOwedState::Unconfirmed);
    // A new entry never reuses an id.
    EXPECT_EQ(loaded.Add(50, 3, 3), 3);

    std::vector<uint8_t> bad = whole;
    bad.back() = 9;  // no such state
    testsupport::WriteBytes(f.path, bad);
    EXPECT_EQ(loaded.Load(f.path), ERecordStatus::Damaged);
    EXPECT_EQ(testsupport::ReadBytes(f.path + ".damaged"), bad);
}

}  // namespace

// The boot's part on the engine's own record: a payment found in flight is kept as unconfirmed
// and counted in the journal, what is surely owed is paid through the platform link, and the
// journal's export shows what is left.
TEST(OwedPayments, TheBootKeepsTheUnknownAndPaysTheOwed) {
    testsupport::SGameSessionOptions options;
    options.attachPlatform = true;  // the local platform
    testsupport::GameSession session("owed-boot", options);
    COwedPayments left;
    left.Add(300, 1, 1700000000);  // in flight when the program stopped
    left.SetState(left.Add(200, 2, 1700000100), EOwedState::Owed);
    ASSERT_TRUE(left.Save(OwedPaymentsPath()));
    const int32_t bank = g_PlatformCommunicationProtocols.GetBank(true);

    LoadOwedPayments();
    EXPECT_EQ(g_OwedPayments.Count(EOwedState::Unconfirmed), 1);
    const std::vector<SJournalEntry>* counts = g_Journal.GetEntries(kOwedCategory);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(PayOwedPrizesNow(), 1);
    EXPECT_EQ(PayOwedPrizesNow(), 0);
    EXPECT_EQ(g_PlatformCommunicationProtocols.GetBank(true), bank + 200);

    COwedPayments onDisk;
    ASSERT_EQ(onDisk.Load(OwedPaymentsPath()), ERecordStatus::Loaded);
    ASSERT_EQ(onDisk.Entries().size(), 1u);
    EXPECT_EQ(onDisk.Entries()[0].amount, 300);
    EXPECT_EQ(onDisk.Entries()[0].state, EOwedState::Unconfirmed);
    auto sub = [&](const char* name) {
        for (const SJournalEntry& entry : *g_Journal.GetEntries(kOwedCategory)) {
            if (entry.subName == name) {
                return entry.value;
            }
        }
        return -1;
    };
    EXPECT_EQ(sub("Unconfirmed Count"), 1);
    EXPECT_EQ(sub("Unconfirmed Cash"), 300);
    EXPECT_EQ(sub("Paid Late Count"), 1);
    EXPECT_EQ(sub("Paid Late Cash"), 200);

    const std::string output = session.DataFolder() + "/output";
    ASSERT_TRUE(g_Journal.ExportTo(output));
    ASSERT_TRUE(AppendOwedPaymentsToExport(output));
    const std::string text = testsupport::ReadText(output + "/" + CJournal::kTextExportName);
    EXPECT_NE(text.find("Prize Payments"), std::string::npos) << text;
    EXPECT_NE(text.find("#1  3.00  unconfirmed  game 1"), std::string::npos) << text;
}
