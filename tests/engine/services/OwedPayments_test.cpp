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

namespace {

// What happens to one prize, step by step, as the game and the operator drive it.
enum class EStep {
    Decide,       // the offer taken or the second card picked
    CashOutPaid,  // the cash out, and the platform's answer to it
    CashOutRefused,
    CashOutUnanswered,
    PollPaid,  // a front-end money poll or boot pays what is owed
    PollRefused,
    PollUnanswered,
    KillInPollPaid,  // killed while the poll's payment is with the platform, which pays it
    Reboot,          // the program stops here and boots again
    SettlePaid,      // the operator's settlement
    SettleUnpaid,
};

// The platform, the record and the journal of one cabinet, rebooted from their files.
struct SCabinet {
    ScratchDir dir{"owed_paths"};
    testsupport::WorkingDirectory cwd{dir.Path()};
    std::string path = dir.File(COwedPayments::kFileName);
    std::string journalPath = dir.File(CJournal::kFileName);
    COwedPayments owed;
    CJournal journal;
    int32_t platformBank = 0;
    int32_t id = 0;

    PayBank Platform(EPaymentOutcome outcome) {
        return [this, outcome](int32_t amount) {
            if (outcome != EPaymentOutcome::NotPaid) {
                platformBank += amount;  // an unanswered payment went through
            }
            return outcome;
        };
    }
    void Sync() {
        ASSERT_TRUE(SyncOwedJournal(owed, path, journal));
        ASSERT_TRUE(journal.SaveTo(journalPath));
    }
    void Reboot() {
        journal = CJournal();
        journal.LoadFrom(journalPath);
        owed.Load(path);
        ASSERT_TRUE(owed.Save(path));
        Sync();
    }
    int32_t Sub(const char* name) const {
        for (const SJournalEntry& entry : *journal.GetEntries(kOwedCategory)) {
            if (entry.subName == name) {
                return entry.value;
            }
        }
        return 0;
    }
    SOwedTally Journal(EOwedCount kind) const {
        const SOwedJournalNames& names = kOwedJournalNames[static_cast<int>(kind)];
        return {Sub(names.count), Sub(names.cash)};
    }
    void Run(EStep step) {
        switch (step) {
            case EStep::Decide:
                id = RecordDecidedPayment(owed, path, 650, 12, 1700000000);
                break;
            case EStep::CashOutPaid:
            case EStep::CashOutRefused:
            case EStep::CashOutUnanswered:
                ASSERT_TRUE(TakeDecidedPayment(owed, path, id));
                SendPayment(owed, path, id,
                            Platform(step == EStep::CashOutPaid      ? EPaymentOutcome::Paid
                                     : step == EStep::CashOutRefused ? EPaymentOutcome::NotPaid
                                                                     : EPaymentOutcome::Unknown),
                            {});
                break;
            case EStep::PollPaid:
            case EStep::PollRefused:
            case EStep::PollUnanswered:
                PayOwedPrizes(owed, path,
                              Platform(step == EStep::PollPaid      ? EPaymentOutcome::Paid
                                       : step == EStep::PollRefused ? EPaymentOutcome::NotPaid
                                                                    : EPaymentOutcome::Unknown),
                              {});
                break;
            case EStep::KillInPollPaid: {
                // The files as they are while the platform handles the payment are what the
                // next boot finds.
                std::vector<uint8_t> atKill;
                PayOwedPrizes(owed, path,
                              [&](int32_t amount) {
                                  atKill = testsupport::ReadBytes(path);
                                  platformBank += amount;
                                  return EPaymentOutcome::Paid;
                              },
                              {});
                testsupport::WriteBytes(path, atKill);
                Reboot();
                return;
            }
            case EStep::Reboot:
                Reboot();
                return;
            case EStep::SettlePaid:
            case EStep::SettleUnpaid:
                ASSERT_EQ(SettleUnconfirmed(owed, path, id, step == EStep::SettlePaid),
                          ESettleResult::Settled);
                break;
        }
        Sync();
    }
};

struct SPathCase {
    const char* name;
    std::vector<EStep> steps;
    int32_t paid;  // what the platform paid in all
    // The counts at the end, in EOwedCount order.
    std::array<int32_t, kOwedCountKinds> counts;
    EOwedState left;  // the entry's state at the end (Sending: no entry left)
};

}  // namespace

// Every way a prize is paid or left: the journal's counts agree with the record after every
// step (unpaid + settled unpaid - paid late - late unanswered = owed; unconfirmed - settled =
// unconfirmed), a reboot anywhere changes nothing, and the platform never pays twice.
TEST(OwedPayments, TheJournalsCountsReconcileWithTheRecordOnEveryPath) {
    using S = EStep;
    const SPathCase cases[] = {
        {"paid at once",
         {S::Decide, S::CashOutPaid, S::Reboot},
         650,
         {0, 0, 0, 0, 0, 0},
         EOwedState::Sending},
        {"refused, then paid at a poll",
         {S::Decide, S::CashOutRefused, S::Reboot, S::PollRefused, S::PollPaid},
         650,
         {1, 1, 0, 0, 0, 0},
         EOwedState::Sending},
        {"killed before the add, then paid at boot",
         {S::Decide, S::Reboot, S::PollPaid, S::Reboot},
         650,
         {1, 1, 0, 0, 0, 0},
         EOwedState::Sending},
        {"killed before the add, boot refused",
         {S::Decide, S::Reboot, S::PollRefused},
         0,
         {1, 0, 0, 0, 0, 0},
         EOwedState::Owed},
        {"unconfirmed, settled as paid",
         {S::Decide, S::CashOutUnanswered, S::Reboot, S::PollPaid, S::SettlePaid, S::Reboot},
         650,
         {0, 0, 1, 0, 1, 0},
         EOwedState::Sending},
        {"unconfirmed, settled as unpaid, then paid at a poll",
         {S::Decide, S::CashOutUnanswered, S::SettleUnpaid, S::Reboot, S::PollPaid},
         650 * 2,  // the unanswered payment had gone through here: the operator's mistake
         {0, 1, 1, 0, 0, 1},
         EOwedState::Sending},
        {"refused, unanswered at a poll, settled as paid",
         {S::Decide, S::CashOutRefused, S::PollUnanswered, S::Reboot, S::SettlePaid},
         650,
         {1, 0, 1, 1, 1, 0},
         EOwedState::Sending},
        {"refused, killed while a poll pays it",
         {S::Decide, S::CashOutRefused, S::KillInPollPaid, S::PollPaid},
         650,
         {1, 0, 1, 1, 0, 0},
         EOwedState::Unconfirmed},
    };
    for (const SPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        SCabinet cabinet;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            cabinet.Run(c.steps[i]);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            auto balance = [&](std::initializer_list<std::pair<EOwedCount, int>> terms) {
                SOwedTally sum;
                for (const auto& [kind, sign] : terms) {
                    sum.count += sign * cabinet.Journal(kind).count;
                    sum.cash += sign * cabinet.Journal(kind).cash;
                }
                return sum;
            };
            const SOwedTally owed = balance({{EOwedCount::Unpaid, 1},
                                             {EOwedCount::SettledUnpaid, 1},
                                             {EOwedCount::PaidLate, -1},
                                             {EOwedCount::LateUnanswered, -1}});
            const SOwedTally unconfirmed = balance({{EOwedCount::Unconfirmed, 1},
                                                    {EOwedCount::SettledPaid, -1},
                                                    {EOwedCount::SettledUnpaid, -1}});
            EXPECT_EQ(owed.count, cabinet.owed.Count(EOwedState::Owed));
            EXPECT_EQ(owed.cash, cabinet.owed.Total(EOwedState::Owed));
            EXPECT_EQ(unconfirmed.count, cabinet.owed.Count(EOwedState::Unconfirmed));
            EXPECT_EQ(unconfirmed.cash, cabinet.owed.Total(EOwedState::Unconfirmed));
            // The journal is a copy of the record's counts.
            for (int k = 0; k < kOwedCountKinds; ++k) {
                EXPECT_EQ(cabinet.Journal(static_cast<EOwedCount>(k)).count,
                          cabinet.owed.Tally(static_cast<EOwedCount>(k)).count);
            }
        }
        EXPECT_EQ(cabinet.platformBank, c.paid);
        for (int k = 0; k < kOwedCountKinds; ++k) {
            EXPECT_EQ(cabinet.Journal(static_cast<EOwedCount>(k)).count, c.counts[k])
                << kOwedJournalNames[k].event;
            EXPECT_EQ(cabinet.Journal(static_cast<EOwedCount>(k)).cash, c.counts[k] * 650)
                << kOwedJournalNames[k].event;
        }
        if (c.left == EOwedState::Sending) {
            EXPECT_TRUE(cabinet.owed.Entries().empty());
        } else {
            ASSERT_EQ(cabinet.owed.Entries().size(), 1u);
            EXPECT_EQ(cabinet.owed.Entries()[0].state, c.left);
        }
        // Whatever is left, more chances pay nothing that is not surely owed.
        const int32_t before = cabinet.platformBank;
        cabinet.Run(EStep::PollPaid);
        EXPECT_EQ(cabinet.platformBank - before, c.left == EOwedState::Owed ? 650 : 0);
    }
}

TEST(OwedPayments, OnlyAnUnconfirmedEntryIsSettledAndAFailedSaveChangesNothing) {
    Fixture f;
    COwedPayments owed;
    const int32_t decided = RecordDecidedPayment(owed, f.path, 100, 1, 1);
    const int32_t sending = BeginPayment(owed, f.path, 200, 2, 2);
    const int32_t refused = BeginPayment(owed, f.path, 300, 3, 3);
    SendPayment(owed, f.path, refused, f.Platform(EPaymentOutcome::NotPaid), {});
    const int32_t unknown = BeginPayment(owed, f.path, 400, 4, 4);
    SendPayment(owed, f.path, unknown, f.Platform(EPaymentOutcome::Unknown), {});
    const std::vector<uint8_t> before = testsupport::ReadBytes(f.path);
    const struct {
        int32_t id;
        ESettleResult result;
    } refusals[] = {{decided, ESettleResult::NotUnconfirmed},
                    {sending, ESettleResult::NotUnconfirmed},
                    {refused, ESettleResult::NotUnconfirmed},
                    {99, ESettleResult::NoSuchEntry},
                    {0, ESettleResult::NoSuchEntry}};
    for (const auto& r : refusals) {
        for (bool paid : {true, false}) {
            EXPECT_EQ(SettleUnconfirmed(owed, f.path, r.id, paid), r.result) << r.id;
        }
    }
    EXPECT_EQ(testsupport::ReadBytes(f.path), before);

    // Not written: neither the file nor the record in memory changes.
    const std::string nowhere = f.dir.File("no-such-folder/OwedPayments.dat");
    EXPECT_EQ(SettleUnconfirmed(owed, nowhere, unknown, true), ESettleResult::NotSaved);
    ASSERT_NE(owed.Find(unknown), nullptr);
    EXPECT_EQ(owed.Find(unknown)->state, EOwedState::Unconfirmed);
    EXPECT_EQ(owed.Tally(EOwedCount::SettledPaid).count, 0);

    EXPECT_EQ(SettleUnconfirmed(owed, f.path, unknown, true), ESettleResult::Settled);
    EXPECT_EQ(SettleUnconfirmed(owed, f.path, unknown, true), ESettleResult::NoSuchEntry);
    COwedPayments rebooted = f.Reboot();
    EXPECT_EQ(rebooted.Find(unknown), nullptr);
    EXPECT_EQ(rebooted.Tally(EOwedCount::SettledPaid).cash, 400);
}

// A record of the first version has no counts: the journal's lines, kept before, are where they
// start, taken over once (a second sync or a reboot does not add them again).
TEST(OwedPayments, ARecordOfTheFirstVersionTakesItsCountsFromTheJournal) {
    Fixture f;
    CRecordWriter writer;
    writer.WriteText(COwedPayments::kCheckText);
    writer.WriteInt32(1);  // version
    writer.WriteInt32(3);  // next id
    writer.WriteInt32(1);  // entries
    for (int32_t field : {2, 450, 7, 1700000000, 0}) {
        writer.WriteInt32(field);  // id, amount, game, time (two halves), state Owed
    }
    writer.WriteInt32(static_cast<int32_t>(EOwedState::Owed));
    testsupport::WriteBytes(f.path, writer.Bytes());

    CJournal journal;
    journal.CountSub(kOwedCategory, "Unpaid Count");
    journal.AddSub(kOwedCategory, "Unpaid Cash", 450);
    COwedPayments owed;
    ASSERT_EQ(owed.Load(f.path), ERecordStatus::Loaded);
    ASSERT_EQ(owed.Entries().size(), 1u);
    EXPECT_EQ(owed.Entries()[0].amount, 450);
    EXPECT_EQ(owed.Entries()[0].state, EOwedState::Owed);
    EXPECT_FALSE(owed.CountsKnown());
    ASSERT_TRUE(SyncOwedJournal(owed, f.path, journal));
    EXPECT_EQ(owed.Tally(EOwedCount::Unpaid).cash, 450);
    ASSERT_TRUE(SyncOwedJournal(owed, f.path, journal));
    COwedPayments rebooted = f.Reboot();
    EXPECT_TRUE(rebooted.CountsKnown());
    ASSERT_TRUE(SyncOwedJournal(rebooted, f.path, journal));
    EXPECT_EQ(journal.GetEntries(kOwedCategory)->at(1).value, 1);
    EXPECT_EQ(journal.GetEntries(kOwedCategory)->at(2).value, 450);

    EXPECT_EQ(PayOwedPrizes(rebooted, f.path, f.Platform(EPaymentOutcome::Paid), {}), 1);
    ASSERT_TRUE(SyncOwedJournal(rebooted, f.path, journal));
    const std::string text = FormatOwedPayments(rebooted);
    EXPECT_NE(text.find("Paid Late: 1, 4.50"), std::string::npos) << text;
    EXPECT_NE(text.find("Late Unanswered = 0, 0.00 (owed)"), std::string::npos) << text;
}
