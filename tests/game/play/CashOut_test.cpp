// The cash out against a real platform peer (platform-sim over protocols 1, 3 and 5) with its
// faults, and against the local platform: after each, the platform's credit and bank, the
// journal's "CashOut", the payout handles and the record of owed payments agree to the penny.
// A kill of the whole program in the middle of a cash out, followed by a reboot, never leaves a
// prize both unpaid and unrecorded, nor pays it twice.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "PrizeRoundDriver.h"
#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/services/platform/PlatformTestSupport.h"
#include "game/play/CurrentGame.h"
#include "support/GameHarness.h"

using namespace testsupport;
using namespace prizetest;

namespace {

SGameSessionOptions PlatformSession(int32_t protocol, uint16_t port) {
    SGameSessionOptions options;
    options.createEnvironment = true;
    options.attachPlatform = true;
    options.buildKeys[10] = static_cast<uint8_t>(protocol);
    options.platformPort = port;
    options.userKeys = {{"PlatformPerformanceLevel", "40"}};
    return options;
}

// The add-to-bank command's first word and the platform's refusal of it, by protocol.
struct SProtocolWords {
    int32_t protocol;
    const char* addBank;
    const char* refusal;
};
constexpr SProtocolWords kProtocols[] = {
    {1, "BVAL", "NACK|0|0|0|0|"},
    {3, "BADD", "ERR"},
    {5, "ADD_BANK", "ERROR"},
};

enum class EFault { None, Refused, PeerGone, NoAnswer, Garbage };

struct SExpected {
    bool paidNow;     // the platform's bank grew by the prize
    EOwedState left;  // what stays on record when not paid now
    bool paidAtPoll;  // the next money poll pays it
};

SExpected Expect(EFault fault) {
    switch (fault) {
        case EFault::None:
            return {true, EOwedState::Sending, false};
        case EFault::Refused:
            return {false, EOwedState::Owed, true};
        case EFault::PeerGone:
        case EFault::NoAnswer:
        case EFault::Garbage:
            return {false, EOwedState::Unconfirmed, false};
    }
    return {};
}

const char* FaultName(EFault fault) {
    switch (fault) {
        case EFault::None:
            return "none";
        case EFault::Refused:
            return "refused";
        case EFault::PeerGone:
            return "peer gone";
        case EFault::NoAnswer:
            return "no answer";
        case EFault::Garbage:
            return "garbage";
    }
    return "?";
}

// Takes the offer; returns the prize paid.
int32_t PlayAndTake() {
    int32_t offered = -1;
    auto take = TakeTheOffer();
    const SRoundResult result = PlayPrizeRound({8, 9}, [&](const SRoundFrame& f) {
        if (f.phase == EPrizeStep::TakeOrLeave) {
            offered = CurrentGame.Prize;
        }
        take(f);
    });
    EXPECT_EQ(result.endedIn, PlayState::Congratulations);
    return offered;
}

}  // namespace

TEST(CashOut, AgainstThePlatformPeerWithItsFaults) {
    for (const SProtocolWords& words : kProtocols) {
        for (EFault fault :
             {EFault::None, EFault::Refused, EFault::PeerGone, EFault::NoAnswer, EFault::Garbage}) {
            SCOPED_TRACE(words.protocol);
            SCOPED_TRACE(FaultName(fault));
            platformtest::Simulator sim(words.protocol, {"--credit", "120", "--bank", "300"});
            ASSERT_NE(sim.Port(), 0);
            GameSession session("cashout-peer", PlatformSession(words.protocol, sim.Port()));
            ASSERT_EQ(g_PlatformCommunicationProtocols.GetProtocol(), words.protocol);
            sim.Control(std::string("on ") + words.addBank);
            switch (fault) {
                case EFault::None:
                    break;
                case EFault::Refused:
                    sim.Control(std::string("reply ") + words.refusal);
                    break;
                case EFault::PeerGone:
                    sim.Control("close");
                    break;
                case EFault::NoAnswer:
                    sim.Control("mute");
                    break;
                case EFault::Garbage:
                    sim.Control("garbage");
                    break;
            }
            const float mainBefore = g_GameSettings.GetHandle("Main");
            const int32_t prize = PlayAndTake();
            ASSERT_GT(prize, 0);
            const SExpected expected = Expect(fault);
            const auto [credit, bank] = sim.State();
            EXPECT_EQ(credit, 120);
            EXPECT_EQ(bank, 300 + (expected.paidNow ? prize : 0));
            EXPECT_EQ(JournalTotal("CashOut"), prize);
            EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Main") - mainBefore,
                            static_cast<float>(prize));
            if (expected.paidNow) {
                EXPECT_TRUE(g_OwedPayments.Entries().empty());
                continue;
            }
            // Not paid at once: on record, in the journal's counts, and on disk.
            ASSERT_EQ(g_OwedPayments.Entries().size(), 1u);
            EXPECT_EQ(g_OwedPayments.Entries()[0].amount, prize);
            EXPECT_EQ(g_OwedPayments.Entries()[0].state, expected.left);
            const bool owed = expected.left == EOwedState::Owed;
            EXPECT_EQ(JournalSub(kOwedCategory, owed ? "Unpaid Cash" : "Unconfirmed Cash"), prize);
            COwedPayments onDisk;
            ASSERT_EQ(onDisk.Load(OwedPaymentsPath()), ERecordStatus::Loaded);
            ASSERT_EQ(onDisk.Entries().size(), 1u);
            EXPECT_EQ(onDisk.Entries()[0].state, expected.left);

            // The front end's next money poll: a new link where the peer closed the old one.
            if (fault == EFault::PeerGone) {
                ASSERT_TRUE(g_PlatformCommunicationProtocols.Connect(words.protocol));
            }
            EXPECT_EQ(PayOwedPrizesNow(), expected.paidAtPoll ? 1 : 0);
            EXPECT_EQ(PayOwedPrizesNow(), 0);
            const auto [creditAfter, bankAfter] = sim.State();
            EXPECT_EQ(creditAfter, 120);
            EXPECT_EQ(bankAfter, 300 + (expected.paidAtPoll ? prize : 0));
            if (expected.paidAtPoll) {
                EXPECT_TRUE(g_OwedPayments.Entries().empty());
                EXPECT_EQ(JournalSub(kOwedCategory, "Paid Late Cash"), prize);
            } else {
                // Unknown outcome: left for the operator, never paid again by itself.
                ASSERT_EQ(g_OwedPayments.Entries().size(), 1u);
                EXPECT_EQ(g_OwedPayments.Entries()[0].state, EOwedState::Unconfirmed);
                EXPECT_NE(FormatOwedPayments(g_OwedPayments).find("unconfirmed"),
                          std::string::npos);
            }
        }
    }
}

TEST(CashOut, AKillResponseRefusesThePaymentAndEndsTheGame) {
    for (const SProtocolWords& words : kProtocols) {
        if (words.protocol == 5) {
            continue;  // protocol 5 has no kill response
        }
        SCOPED_TRACE(words.protocol);
        platformtest::Simulator sim(words.protocol, {"--bank", "0"});
        GameSession session("cashout-kill", PlatformSession(words.protocol, sim.Port()));
        sim.Control(std::string("on ") + words.addBank);
        sim.Control("kill");
        const int32_t prize = PlayAndTake();
        EXPECT_NE(CEng::IsQuitRequested(), 0);
        CEng::ClearQuitRequest();
        EXPECT_EQ(sim.State().second, 0);
        ASSERT_EQ(g_OwedPayments.Entries().size(), 1u);
        EXPECT_EQ(g_OwedPayments.Entries()[0].state, EOwedState::Owed);
        EXPECT_EQ(PayOwedPrizesNow(), 1);
        EXPECT_EQ(sim.State().second, prize);
    }
}

TEST(CashOut, OnTheLocalPlatform) {
    SGameSessionOptions options = PlatformSession(0, 0);
    GameSession session("cashout-local", options);
    g_PlatformCommunicationProtocols.AddCredit(70);
    const int32_t creditBefore = g_PlatformCommunicationProtocols.GetCredit(true);
    const int32_t bankBefore = g_PlatformCommunicationProtocols.GetBank(true);
    const float mainBefore = g_GameSettings.GetHandle("Main");
    const int32_t prize = PlayAndTake();
    EXPECT_EQ(g_PlatformCommunicationProtocols.GetCredit(true), creditBefore);
    EXPECT_EQ(g_PlatformCommunicationProtocols.GetBank(true), bankBefore + prize);
    EXPECT_EQ(JournalTotal("CashOut"), prize);
    EXPECT_FLOAT_EQ(g_GameSettings.GetHandle("Main") - mainBefore, static_cast<float>(prize));
    EXPECT_TRUE(g_OwedPayments.Entries().empty());
    // The cash out put the journal and the handles on disk with the payment.
    CJournal saved;
    ASSERT_EQ(saved.LoadFrom(session.DataFile(CJournal::kFileName)), ERecordStatus::Loaded);
    EXPECT_EQ(saved.GetEntries("CashOut")->front().value, prize);
}

// The whole program killed (SIGKILL) in the middle of a cash out, then booted again: the records
// it left on disk and the platform agree; the prize is never both unpaid and unrecorded, never
// paid twice.
TEST(CashOut, AKillDuringTheCashOutAndARebootNeitherLoseNorRepeatThePrize) {
    struct SCase {
        const char* name;
        // Armed on the peer before the game: the answer to the payment comes late (the child is
        // killed while waiting for it), or the payment is refused (killed before the next poll).
        const char* fault;
        // Killed in the pause between the decision (the offer taken) and the cash out, before
        // anything went to the peer.
        bool atDecision;
        bool peerPays;           // the peer carried the payment out before the kill
        EOwedState afterReboot;  // what the reboot finds on record
        bool rebootPays;
    };
    const SCase cases[] = {
        {"killed while the answer is on its way", "delay 4000", false, true,
         EOwedState::Unconfirmed, false},
        {"killed after a refusal", "reply ERR", false, false, EOwedState::Owed, true},
        {"killed in the pause after the decision", nullptr, true, false, EOwedState::Owed, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        platformtest::Simulator sim(3, {"--bank", "0"});
        ScratchDir folder("cashout-killed");
        const std::string dataFile = folder.File("data-folder");
        if (c.fault != nullptr) {
            sim.Control("on BADD");
            sim.Control(c.fault);
        }
        const size_t before = sim.OutputSize();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The game: into the prize round, take the offer, and wait to be killed.
            {
                GameSession session("cashout-child", PlatformSession(3, sim.Port()));
                WriteText(dataFile, std::filesystem::absolute(session.DataFolder()).string());
                if (c.atDecision) {
                    auto take = TakeTheOffer();
                    PlayPrizeRound({8, 9}, [&](const SRoundFrame& f) {
                        if (f.phase == EPrizeStep::Finish) {
                            WriteText(dataFile + ".decided", "decided");
                            pause();
                        }
                        take(f);
                    });
                } else {
                    PlayAndTake();
                }
                WriteText(dataFile + ".done", "done");
                pause();
            }
            _exit(0);
        }
        // Killed once the payment has gone out and (for the refusal) come back, or in the pause
        // after the decision.
        if (c.atDecision) {
            for (int i = 0; i < 3000 && !std::filesystem::exists(dataFile + ".decided"); ++i) {
                usleep(20000);
            }
            ASSERT_TRUE(std::filesystem::exists(dataFile + ".decided"));
        } else {
            ASSERT_TRUE(sim.WaitFor("<< BADD", before, 60.0));
        }
        if (!c.peerPays && !c.atDecision) {
            ASSERT_TRUE(sim.WaitFor(">> ERR", before, 10.0));
            for (int i = 0; i < 500 && !std::filesystem::exists(dataFile + ".done"); ++i) {
                usleep(20000);
            }
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string data = ReadText(dataFile);
        ASSERT_FALSE(data.empty());
        const int32_t bankAtKill = static_cast<int32_t>(sim.State().second);
        EXPECT_EQ(bankAtKill > 0, c.peerPays);

        // The reboot, on the child's data folder and the same peer.
        COwedPayments owed;
        ASSERT_EQ(owed.Load(data + "/" + COwedPayments::kFileName), ERecordStatus::Loaded);
        ASSERT_EQ(owed.Entries().size(), 1u);
        const int32_t prize = owed.Entries()[0].amount;
        EXPECT_EQ(owed.Entries()[0].state, c.afterReboot);
        if (c.peerPays) {
            EXPECT_EQ(bankAtKill, prize);
        }
        // The journal and the handles on disk already carry the prize.
        CJournal journal;
        ASSERT_EQ(journal.LoadFrom(data + "/" + CJournal::kFileName), ERecordStatus::Loaded);
        EXPECT_EQ(journal.GetEntries("CashOut")->front().value, prize);
        CGameSettings settings;
        ASSERT_EQ(settings.LoadFrom(data + "/" + CGameSettings::kFileName), ERecordStatus::Loaded);
        EXPECT_FLOAT_EQ(settings.GetHandle("Main"), static_cast<float>(prize));

        CPlatformCommunicationProtocols::Options options;
        options.useBuildKey = false;
        options.port = sim.Port();
        CPlatformCommunicationProtocols link(options);
        ASSERT_TRUE(link.Connect(3));
        const std::string path = data + "/" + COwedPayments::kFileName;
        EXPECT_EQ(PayOwedPrizes(owed, path, PlatformPayBank(link), {}), c.rebootPays ? 1 : 0);
        // A second reboot pays nothing more.
        COwedPayments again;
        again.Load(path);
        EXPECT_EQ(PayOwedPrizes(again, path, PlatformPayBank(link), {}), 0);
        EXPECT_EQ(sim.State().second, prize);
        EXPECT_EQ(again.Entries().size(), c.rebootPays ? 0u : 1u);
        link.Disconnect();
        std::filesystem::remove_all(data);
    }
}
