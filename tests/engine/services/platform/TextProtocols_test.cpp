// The TCP protocols 1, 3 and 5 against platform-sim: exact commands, responses, kill, faults and
// the money invariants.
#include <algorithm>
#include <chrono>

#include "PlatformTestSupport.h"
#include "engine/core/EngineClock.h"

using platformtest::ErrorLog;
using platformtest::Simulator;
using platformtest::TestLink;

namespace {

// One session per protocol: what the peer must see byte for byte and what the link returns.
// The shell starts with credit 30 and bank 250.
struct SessionCase {
    int protocol;
    std::vector<std::string> commands;  // as the peer received them, line ends removed
    int32_t bankAfterAdd;               // AddBank(120)
    long shellCredit;                   // the shell's money at the end
    long shellBank;
    int cursorShown;
};

class TextSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(TextSession, SendsExactCommandsAndTakesTheShellsNumbers) {
    const SessionCase& c = GetParam();
    Simulator sim(c.protocol, {"--credit", "30", "--bank", "250"});
    ErrorLog errors;
    TestLink link(sim.Port());

    ASSERT_TRUE(link->Connect(c.protocol));
    EXPECT_EQ(link->GetProtocol(), c.protocol);
    EXPECT_STREQ(link->GetVariablePath(), "variable");
    EXPECT_EQ(link->GetCredit(true), 30);
    EXPECT_EQ(link->GetBank(true), 250);
    EXPECT_EQ(link->AddBank(120), c.bankAfterAdd);
    if (c.protocol == 3) {
        EXPECT_EQ(link->AddCredit(20), 50);
    } else {
        EXPECT_EQ(link->AddCredit(20), 30);  // the other protocols leave credit alone
    }
    EXPECT_TRUE(link->UseCredit(50));
    link->Disconnect();

    ASSERT_TRUE(sim.WaitFor("-- disconnected"));
    EXPECT_EQ(sim.Commands(), c.commands);
    EXPECT_EQ(sim.State(), std::make_pair(c.shellCredit, c.shellBank));
    EXPECT_EQ(link.cursorShown, c.cursorShown);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Messages().front();
    EXPECT_EQ(link.quits, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, TextSession,
    ::testing::Values(
        SessionCase{1,
                    {"ASKC|0|0|0|0|", "BVAL|0|0|0|0|", "BVAL|120|0|0|0|", "USEC|0|0|50|0|",
                     "TERM|0|0|0|0|"},
                    370,
                    0,
                    350,
                    0},
        SessionCase{3, {"CGET", "BGET", "BADD,120", "CADD,20", "CUSE,50", "TERM"}, 370, 0, 370, 0},
        SessionCase{
            5,
            {"SHOW_CURSOR", "GET_CREDIT", "GET_BANK", "ADD_BANK 120", "USE_CREDIT 50", "GAME_EXIT"},
            250,  // protocol 5's OK carries no bank
            0,
            350,
            1}),
    [](const auto& info) { return "Protocol" + std::to_string(info.param.protocol); });

TEST(TextProtocols, UseCreditResponseOfProtocol1SetsTheBankFromItsFirstParameter) {
    // The shell answers USEC with TELC|bank|credit|: a use sets the bank, a get sets the credit.
    Simulator sim(1, {"--credit", "400", "--bank", "120"});
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(1));
    EXPECT_EQ(link->GetCredit(true), 400);
    EXPECT_TRUE(link->UseCredit(50));
    EXPECT_EQ(link->GetBank(false), 120);
    EXPECT_EQ(link->GetCredit(false), 400);  // cached until the next poll
    EXPECT_EQ(link->GetCredit(true), 350);
}

TEST(TextProtocols, Protocol5ShellThatWantsNoCursorLeavesItAlone) {
    Simulator sim(5, {"--no-cursor"});
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(5));
    EXPECT_EQ(link.cursorShown, 0);
}

// The kill response to each command: protocols 1 and 3 raise the quit request (protocol 1 not
// after a use of credit); protocol 5 knows no kill and reports an unexpected response.
struct KillCase {
    int protocol;
    const char* operation;
    int quits;
    const char* error;  // empty: none
};

class KillResponse : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillResponse, RaisesTheQuitRequestOnlyWhereTheProtocolHasOne) {
    const KillCase& c = GetParam();
    Simulator sim(c.protocol, {"--credit", "500", "--bank", "500"});
    ErrorLog errors;
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(c.protocol));
    link->GetCredit(true);
    link->GetBank(true);
    errors.Clear();

    // The simulator refuses to send protocol 5 a kill it does not have: a peer that sends one
    // anyway is played by a scripted reply.
    sim.Control(c.protocol == 5 ? "reply KILL" : "kill");
    const std::string op = c.operation;
    if (op == "get-credit") {
        EXPECT_EQ(link->GetCredit(true), 500);
    } else if (op == "get-bank") {
        EXPECT_EQ(link->GetBank(true), 500);
    } else if (op == "add-bank") {
        link->AddBank(10);
    } else if (op == "add-credit") {
        EXPECT_EQ(link->AddCredit(10), 500);
    } else {
        EXPECT_FALSE(link->UseCredit(10));
    }
    EXPECT_EQ(link.quits, c.quits);
    if (*c.error == '\0') {
        EXPECT_TRUE(errors.Messages().empty()) << errors.Messages().front();
    } else {
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(sim.State(), std::make_pair(500L, 500L));  // a killed command moves no money
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KillResponse,
    ::testing::Values(KillCase{1, "get-credit", 1, ""}, KillCase{1, "get-bank", 1, ""},
                      KillCase{1, "add-bank", 1, ""}, KillCase{1, "use-credit", 0, ""},
                      KillCase{3, "get-credit", 1, ""}, KillCase{3, "get-bank", 1, ""},
                      KillCase{3, "add-bank", 1, ""}, KillCase{3, "add-credit", 1, ""},
                      KillCase{3, "use-credit", 1, ""},
                      KillCase{5, "get-credit", 0, "Invaild GET_CREDIT response"},
                      KillCase{5, "use-credit", 0, "Failed wanted OK response"}),
    [](const auto& info) {
        std::string name = "Protocol" + std::to_string(info.param.protocol) + info.param.operation;
        std::erase(name, '-');
        return name;
    });

TEST(TextProtocols, KillRaisesTheEnginesQuitRequestByDefault) {
    Simulator sim(3);
    sim.Control("kill");
    CEng::ClearQuitRequest();
    CPlatformCommunicationProtocols::Options options;
    options.port = sim.Port();
    CPlatformCommunicationProtocols link(options);
    link.Connect(3);
    EXPECT_EQ(CEng::IsQuitRequested(), 0);
    link.GetCredit(true);
    EXPECT_NE(CEng::IsQuitRequested(), 0);
    CEng::ClearQuitRequest();
}

// A response that arrives in two TCP segments is read as its first segment only.
struct SplitCase {
    int protocol;
    const char* split;  // control line
    int32_t credit;     // what the link then holds
    const char* error;  // empty: none
    const char* rest;   // the second segment, as the simulator prints it
};

class SplitResponse : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitResponse, IsReadAsItsFirstSegmentOnly) {
    const SplitCase& c = GetParam();
    Simulator sim(c.protocol, {"--credit", "1234"});
    ErrorLog errors;
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(c.protocol));
    sim.Control(c.split);
    EXPECT_EQ(link->GetCredit(true), c.credit);
    if (*c.error == '\0') {
        EXPECT_TRUE(errors.Messages().empty());
    } else {
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{c.error});
    }
    // The rest of the split answer is never taken for the next command's response.
    ASSERT_TRUE(sim.WaitFor(std::string(">> ") + c.rest));
    errors.Clear();
    EXPECT_EQ(link->GetCredit(true), 1234);
    EXPECT_TRUE(errors.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Segments, SplitResponse,
                         ::testing::Values(SplitCase{1, "split 9", 0, "Failed parameter extraction",
                                                     "34|0|0|\\r\\n"},  // TELC|0|12
                                           SplitCase{3, "split 6", 1, "", "234\\r\\n"},  // CTEL,1
                                           SplitCase{5, "split 4", 0, "Invaild GET_CREDIT response",
                                                     "IT 1234\\r\\n"}),  // CRED
                         [](const auto& info) {
                             return "Protocol" + std::to_string(info.param.protocol);
                         });

// A link to a peer whose next answer comes 3.6 s late, with the credit read at 70 and 75 by
// the time that answer is sent.
class TextProtocolsSlowPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(link->Connect(3));
        ASSERT_EQ(link->GetCredit(true), 70);
        sim.Control("delay 3600");
        sim.Control("coin 5");
    }
    Simulator sim{3, {"--credit", "70", "--bank", "60"}};
    ErrorLog errors;
    TestLink link{sim.Port()};
};

TEST_F(TextProtocolsSlowPeer, PeerThatNeverAnswersIsGivenUpAfterThreeSecondsAndTheCacheStands) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link->GetCredit(true), 70);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 2.9);
    EXPECT_LT(waited, 3.5);
    EXPECT_EQ(errors.Messages(),
              std::vector<std::string>{"Failed to recieve a response from command \"CGET\r\n\""});

    // The late answer is dropped, not taken as the response to the next command.
    ASSERT_TRUE(sim.WaitFor(">> CTEL,75", 0, 5.0));
    sim.Control("coin 5");
    errors.Clear();
    EXPECT_EQ(link->GetCredit(true), 80);
    EXPECT_TRUE(errors.Messages().empty());
}

// A peer that was only slow answers a command given up on just before the answer to the next
// one, perhaps in the same segment: the late answer is skipped, never taken for the next
// command's (a late credit answer taken for a purchase's would buy a game the peer refused).
TEST_F(TextProtocolsSlowPeer, AnAnswerArrivingDuringTheNextCommandIsSkipped) {
    EXPECT_EQ(link->GetCredit(true), 70) << "given up after three seconds";
    errors.Clear();
    // Asked 0.6 s before the late "CTEL,75" comes; the peer answers in order behind it.
    EXPECT_EQ(link->GetBank(true), 60);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Messages().front();
    EXPECT_EQ(link->GetCredit(true), 75);
    EXPECT_TRUE(errors.Messages().empty());
}

TEST(TextProtocols, LateAnswerWithinTheWaitIsTaken) {
    Simulator sim(1, {"--bank", "90"});
    ErrorLog errors;
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(1));
    sim.Control("delay 400");
    EXPECT_EQ(link->GetBank(true), 90);
    EXPECT_TRUE(errors.Messages().empty());
}

// A peer that closes the connection, or answers with garbage: each protocol's message, the
// cached value kept, no quit request.
struct FaultCase {
    int protocol;
    const char* fault;
    const char* operation;
    const char* error;
};

class PeerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PeerFault, IsReportedAndKeepsTheCachedValue) {
    const FaultCase& c = GetParam();
    Simulator sim(c.protocol, {"--credit", "40", "--bank", "60"});
    ErrorLog errors;
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(c.protocol));
    ASSERT_EQ(link->GetCredit(true), 40);
    ASSERT_EQ(link->GetBank(true), 60);
    sim.Control("coin 100");
    sim.Control(c.fault);
    const std::string op = c.operation;
    if (op == "get-credit") {
        EXPECT_EQ(link->GetCredit(true), 40);
    } else if (op == "get-bank") {
        EXPECT_EQ(link->GetBank(true), 60);
    } else if (op == "add-bank") {
        link->AddBank(10);
        EXPECT_EQ(link->GetBank(false), 60);
    } else {
        EXPECT_FALSE(link->UseCredit(30));
    }
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{c.error});
    EXPECT_EQ(link.quits, 0);
    // Neither fault carries the command out: the shell's money is as it was.
    if (std::string(c.fault) == "garbage") {
        EXPECT_EQ(sim.State(), std::make_pair(140L, 60L));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PeerFault,
    ::testing::Values(FaultCase{1, "close", "get-credit", "Invalid credit command size"},
                      FaultCase{1, "close", "get-bank", "Socket failed to send BVAL"},
                      FaultCase{1, "close", "add-bank", "Invalid ADDBANK response"},
                      FaultCase{1, "close", "use-credit", "Socket failed to send USEC"},
                      FaultCase{3, "close", "get-credit", "Invalid credit command size"},
                      FaultCase{3, "close", "get-bank", "Invalid bank command size"},
                      FaultCase{3, "close", "use-credit", "Invalid use credit command size"},
                      FaultCase{5, "close", "get-credit", "Invalid GET_CREDIT length size"},
                      FaultCase{5, "close", "get-bank", "Invalid GET_BANK size ( 0bytes )"},
                      FaultCase{5, "close", "add-bank", "Invalid ADD_BANK size"},
                      FaultCase{5, "close", "use-credit", "Invalid USE_CREDIT size"},
                      FaultCase{1, "garbage", "get-credit", "Failed parameter extraction"},
                      FaultCase{1, "garbage", "get-bank", "Invalid BVAL response"},
                      FaultCase{1, "garbage", "add-bank", "Invalid ADDBANK size"},
                      FaultCase{1, "garbage", "use-credit", "Invalid USEC response"},
                      FaultCase{3, "garbage", "get-credit", "Invaild command response"},
                      FaultCase{3, "garbage", "add-bank", "Invaild command response"},
                      FaultCase{3, "garbage", "use-credit", "Invaild command response"},
                      FaultCase{5, "garbage", "get-credit", "Invaild GET_CREDIT response"},
                      FaultCase{5, "garbage", "get-bank",
                                "Invalid GET_BANK response ( \"\x01\xfe#%garbage\x7f|\r\n\", 15 )"},
                      FaultCase{5, "garbage", "add-bank", "Failed to add to bank"},
                      FaultCase{5, "garbage", "use-credit", "Failed wanted OK response"}),
    [](const auto& info) {
        std::string name = "Protocol" + std::to_string(info.param.protocol) + info.param.fault +
                           info.param.operation;
        std::erase(name, '-');
        return name;
    });

TEST(TextProtocols, ClosedLinkReportsSendFailuresAndNeverReconnects) {
    Simulator sim(3, {"--credit", "40"});
    ErrorLog errors;
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(3));
    link->Disconnect();
    EXPECT_EQ(link->GetCredit(true), 0);
    EXPECT_EQ(errors.Messages().front(), "Socket failed to send CGET");
    ASSERT_TRUE(sim.WaitFor("-- disconnected"));
    EXPECT_EQ(sim.Output().find("-- connected", sim.Output().find("-- disconnected")),
              std::string::npos);
}

// Money invariants: a use the shell refuses changes nothing; a failed add to the bank is reported
// once and never sent again behind the caller's back.
class MoneyInvariants : public ::testing::TestWithParam<int> {};

TEST_P(MoneyInvariants, RefusedUseOfCreditChangesNothing) {
    const int protocol = GetParam();
    Simulator sim(protocol, {"--bank", "100"});
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(protocol));
    ASSERT_EQ(link->GetBank(true), 100);
    sim.Control("collect");  // the player takes the bank away at the cabinet
    EXPECT_FALSE(link->UseCredit(50));
    EXPECT_EQ(sim.State(), std::make_pair(0L, 0L));
    EXPECT_EQ(link.quits, 0);
}

TEST_P(MoneyInvariants, FailedAddBankIsReportedOnceAndNotRetried) {
    const int protocol = GetParam();
    Simulator sim(protocol, {"--bank", "100"});
    ErrorLog errors;
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(protocol));
    ASSERT_EQ(link->GetBank(true), 100);
    sim.Control("garbage");
    link->AddBank(500);
    EXPECT_EQ(errors.Messages().size(), 1u);
    // Further traffic carries no second add.
    EXPECT_EQ(link->GetBank(true), 100);
    link->Disconnect();
    ASSERT_TRUE(sim.WaitFor("-- disconnected"));
    int adds = 0;
    for (const std::string& command : sim.Commands()) {
        adds += command.find("500") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(sim.State(), std::make_pair(0L, 100L));
}

INSTANTIATE_TEST_SUITE_P(Protocols, MoneyInvariants, ::testing::Values(1, 3, 5),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });

// Virtual engine time for one test.
struct VirtualTime {
    VirtualTime() { EngineClock::UseVirtualTime(); }
    ~VirtualTime() { EngineClock::UseRealTime(); }
};

TEST(TextProtocols, PollsWithinASecondAnswerFromTheCache) {
    VirtualTime virtualTime;
    Simulator sim(5, {"--credit", "30", "--bank", "20"});
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(5));
    EXPECT_EQ(link->GetCredit(false), 30);  // a new link asks at once
    EXPECT_EQ(link->GetBank(false), 20);
    sim.Control("coin 20");
    EngineClock::Advance(999'000'000ull);
    EXPECT_EQ(link->GetCredit(false), 30);
    EXPECT_EQ(link->GetCredit(true), 50);  // refresh asks whatever the age
    sim.Control("coin 20");
    EngineClock::Advance(1'000'000'000ull);
    EXPECT_EQ(link->GetCredit(false), 70);
    EXPECT_EQ(link->GetBank(false), 20);
    const auto commands = sim.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "GET_CREDIT"), 3);
}

TEST(TextProtocols, BankOutsideTheLimitsReadsAsZero) {
    Simulator sim(3, {"--bank", "9950", "--credit", "9999"});
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(3));
    EXPECT_EQ(link->GetBank(true), 9950);
    EXPECT_EQ(link->AddBank(49), 9999);
    EXPECT_EQ(link->AddBank(1), 0);  // the shell holds 10000
    EXPECT_EQ(link->GetBank(true), 0);
    EXPECT_EQ(link->AddCredit(1), 0);         // credit 10000
    EXPECT_EQ(link->GetCredit(true), 10000);  // a poll of credit has no limit
}

TEST(TextProtocols, ConnectFailsWithoutAPeer) {
    // A port just released by a listener is free now.
    uint16_t port = 0;
    {
        Simulator sim(3);
        port = sim.Port();
    }
    ErrorLog errors;
    TestLink link(port);
    EXPECT_FALSE(link->Connect(3));
    EXPECT_EQ(link->GetProtocol(), CPlatformCommunicationProtocols::kNoProtocol);
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Failed to connect socket"});
    EXPECT_FALSE(link->UseCredit(0));
}

}  // namespace
