// Protocol 0 (credit and bank kept in the link), the choice of protocol, the variable path and
// the limits on credit and bank.
#include <algorithm>
#include <climits>
#include <string>

#include "PlatformTestSupport.h"
#include "engine/core/BuildConfig.h"
#include "engine/core/Settings.h"
#include "engine/services/OwedPayments.h"

using platformtest::ErrorLog;
using platformtest::Simulator;
using platformtest::TestLink;

namespace {

// A build block holding keys "1".."n" with one byte each.
std::vector<uint8_t> BuildBlock(const std::vector<uint8_t>& values) {
    std::vector<uint8_t> block(BuildConfig::BeginMarker().begin(),
                               BuildConfig::BeginMarker().end());
    block.push_back(0);
    block.push_back(static_cast<uint8_t>(values.size()));
    for (uint8_t value : values) {
        block.insert(block.end(), {1, 0, value});
    }
    block.resize(BuildConfig::kBeginMarkerLength + 1 + BuildConfig::kAreaSize, '*');
    block.insert(block.end(), BuildConfig::EndMarker().begin(), BuildConfig::EndMarker().end());
    return block;
}

// A link on protocol 0 holding the given money.
void Fill(TestLink& link, int32_t credit, int32_t bank) {
    ASSERT_TRUE(link->Connect(0));
    link->AddCredit(credit);
    link->AddBank(bank);
    ASSERT_EQ(link->GetCredit(false), credit);
    ASSERT_EQ(link->GetBank(false), bank);
}

struct UseCase {
    int32_t credit, bank, amount;
    bool used;
    int32_t creditAfter, bankAfter;
};

class LocalUseCredit : public ::testing::TestWithParam<UseCase> {};

TEST_P(LocalUseCredit, FollowsTheRoundingRule) {
    const UseCase& c = GetParam();
    TestLink link;
    Fill(link, c.credit, c.bank);
    EXPECT_EQ(link->UseCredit(c.amount), c.used);
    EXPECT_EQ(link->GetCredit(true), c.creditAfter);
    EXPECT_EQ(link->GetBank(true), c.bankAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalUseCredit,
    ::testing::Values(
        UseCase{30, 250, 50, true, 80, 150},    // from the bank in whole pounds, change to credit
        UseCase{30, 120, 200, false, 30, 120},  // not enough: nothing moves
        UseCase{30, 120, 150, true, 0, 0},      // credit and bank together
        UseCase{0, 60, 50, true, 0, 10},        // bank below the rounded pound: exact amount
        UseCase{0, 150, 150, true, 0, 0},       // rounded 200 is more than the bank
        UseCase{0, 200, 150, true, 50, 0},      // rounded 200 taken, 50 change
        UseCase{100, 500, 100, true, 0, 500},   // credit first
        UseCase{0, 0, 0, true, 0, 0}));

TEST(LocalProtocol, NegativeUseIsRefusedAndReported) {
    ErrorLog errors;
    TestLink link;
    Fill(link, 100, 0);
    EXPECT_FALSE(link->UseCredit(-50));
    EXPECT_EQ(link->GetCredit(true), 100);
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Invalid use credit amount (-50)"});
}

// An add that would take the credit or the bank outside 0..9999 is refused and reported, and
// leaves the money as it was; a refused add to the bank is a payment not made, so the prize
// stays owed.
TEST(LocalProtocol, AddOutside0To9999IsRefusedAndKeepsTheMoney) {
    struct Case {
        int32_t start, add;
        bool refused;
    };
    for (const Case& c :
         {Case{9950, 49, false}, Case{9998, 1, false}, Case{9999, 0, false}, Case{9999, 1, true},
          Case{9950, 50, true}, Case{10, -10, false}, Case{10, -11, true}, Case{0, -1, true},
          Case{0, INT32_MAX, true}, Case{9999, INT32_MIN, true}}) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.add));
        TestLink link;
        Fill(link, c.start, c.start);
        ErrorLog errors;
        const int32_t expected = c.refused ? c.start : c.start + c.add;
        EXPECT_EQ(link->AddCredit(c.add), expected);
        EXPECT_EQ(link->LastAddRefused(), c.refused);
        EXPECT_EQ(link->AddBank(c.add), expected);
        EXPECT_EQ(link->LastAddRefused(), c.refused);
        EXPECT_EQ(LastBankPaymentOutcome(*link.operator->()),
                  c.refused ? EPaymentOutcome::NotPaid : EPaymentOutcome::Paid);
        EXPECT_EQ(link->GetCredit(true), expected);
        EXPECT_EQ(link->GetBank(true), expected);
        EXPECT_EQ(errors.Messages().size(), c.refused ? 2u : 0u);
    }
}

TEST(LocalProtocol, UnconnectedLinkMovesNoMoney) {
    TestLink link;
    EXPECT_EQ(link->GetProtocol(), -1);
    EXPECT_EQ(link->AddCredit(100), 0);
    EXPECT_EQ(link->AddBank(100), 0);
    EXPECT_FALSE(link->UseCredit(0));
}

TEST(LocalProtocol, UnknownProtocolsFailWithoutAMessage) {
    ErrorLog errors;
    for (int protocol : {-1, 6, 7, 255}) {
        TestLink link;
        EXPECT_FALSE(link->Connect(protocol)) << protocol;
        EXPECT_EQ(link->GetProtocol(), -1);
    }
    EXPECT_TRUE(errors.Messages().empty());
}

// Build key "11" between 1 and 6 overrides Connect's argument; other values let it stand.
TEST(ProtocolChoice, BuildKeyOverridesTheArgumentWhenItNamesAProtocol) {
    struct Case {
        uint8_t key;
        int argument;
        int protocol;  // after Connect; -1 for a failed connect
    };
    Simulator sim(3);
    testsupport::ScratchDir dir("buildkey");
    for (const Case& c :
         {Case{3, 0, 3}, Case{0, 0, 0}, Case{7, 0, 0}, Case{255, 3, 3}, Case{6, 0, -1}}) {
        std::vector<uint8_t> keys(11, 0);
        keys[10] = c.key;
        const auto block = BuildBlock(keys);
        CSettings settings(dir.File("User.ini"), block);
        CPlatformCommunicationProtocols::Options options;
        options.settings = &settings;
        TestLink link(sim.Port(), options);
        EXPECT_EQ(link->Connect(c.argument), c.protocol >= 0) << int(c.key);
        EXPECT_EQ(link->GetProtocol(), c.protocol) << int(c.key);
    }
    // And a tool may ignore the key.
    std::vector<uint8_t> keys(11, 0);
    keys[10] = 3;
    const auto block = BuildBlock(keys);
    CSettings settings(dir.File("User.ini"), block);
    CPlatformCommunicationProtocols::Options options;
    options.settings = &settings;
    options.useBuildKey = false;
    TestLink link(sim.Port(), options);
    EXPECT_TRUE(link->Connect(0));
    EXPECT_EQ(link->GetProtocol(), 0);
}

TEST(ProtocolChoice, ConnectClosesThePreviousLinkFirst) {
    Simulator sim(3);
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(3));
    ASSERT_TRUE(link->Connect(0));
    ASSERT_TRUE(sim.WaitFor("-- disconnected"));
    EXPECT_EQ(sim.Commands(), std::vector<std::string>{"TERM"});
    EXPECT_EQ(link->GetProtocol(), 0);
}

TEST(VariablePath, NamesTheEnginesDataFolder) {
    testsupport::ScratchDir dir("datafolder");
    testsupport::WorkingDirectory cwd(dir.Path());
    {
        TestLink link;
        ASSERT_TRUE(link->Connect(0));
        link->RegisterVariablePath();
        const std::string folder = CEng::DataFolder();
        EXPECT_EQ(folder, dir.Path().string() + "/variable");
        EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "variable"));
    }
    // Gone, the link leaves its last path to the engine.
    EXPECT_EQ(std::string(CEng::DataFolder()), dir.Path().string() + "/variable");
    CEng::SetVariablePathProvider({});
}

}  // namespace
