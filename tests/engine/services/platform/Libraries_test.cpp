// Protocols 2 (the shell's automation object) and 4 (the vendor's library) against fake
// libraries built with the tests.
#include <dlfcn.h>

#include "PlatformTestSupport.h"
#include "engine/core/Settings.h"

using platformtest::ErrorLog;
using platformtest::TestLink;

namespace {

// The fake library's controls, reached through the same loaded copy the link uses.
class FakeLibrary {
public:
    // The library is opened at once with all symbols bound; a failed open is a test failure
    // carrying dlerror's text, and the handle stays null, which the destructor checks before
    // closing.
    explicit FakeLibrary(const char* path) : m_Handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(m_Handle, nullptr) << dlerror();
    }
    ~FakeLibrary() {
        if (m_Handle != nullptr) {
            dlclose(m_Handle);
        }
    }
    // Looks a control up by its exported name and casts it to the given function type; a missing
    // name fails the test and yields null.
    template <typename Function>
    Function* Get(const char* name) {
        auto* function = reinterpret_cast<Function*>(dlsym(m_Handle, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

private:
    void* m_Handle;
};

// --- Protocol 4 ---------------------------------------------------------------------------

constexpr uint32_t kShellGone = 0x80000000u;

class VendorProtocol : public ::testing::Test {
protected:
    // Each test starts from the fake vendor library's controls: set gives the path the library
    // reports, the credit, the bank and an event, and in RefusedCallsAreFailures nonzero last two
    // values make the add and the use fail; lastAdd and lastUse read the amounts the library was
    // last asked to move.
    VendorProtocol() : fake(GB_FAKE_VENDOR_LIBRARY) {
        set = fake.Get<void(const char*, int32_t, int32_t, uint32_t, int32_t, int32_t)>(
            "FakeVendorSet");
        setEvent = fake.Get<void(uint32_t)>("FakeVendorSetEvent");
        lastAdd = fake.Get<int32_t()>("FakeVendorLastAdd");
        lastUse = fake.Get<int32_t()>("FakeVendorLastUse");
    }
    // Options that name only the vendor library, so Connect(4) loads the file at that path.
    static CPlatformCommunicationProtocols::Options Library(const char* path) {
        CPlatformCommunicationProtocols::Options options;
        options.vendorLibrary = path;
        return options;
    }

    FakeLibrary fake;
    void (*set)(const char*, int32_t, int32_t, uint32_t, int32_t, int32_t);
    void (*setEvent)(uint32_t);
    int32_t (*lastAdd)();
    int32_t (*lastUse)();
};

// Worked trace: the library starts at credit 345 and bank 120; using 50 leaves 295 credit and
// adding 30 makes the bank 150, and the fake records both amounts.
TEST_F(VendorProtocol, ConnectsWithTheLibrarysPathAndMovesMoney) {
    set("wgp/data", 345, 120, 0, 0, 0);
    ErrorLog errors;
    TestLink link(0, Library(GB_FAKE_VENDOR_LIBRARY));
    ASSERT_TRUE(link->Connect(4));
    EXPECT_STREQ(link->GetVariablePath(), "wgp/data");
    EXPECT_EQ(link->GetCredit(true), 345);
    EXPECT_EQ(link->GetBank(true), 120);
    EXPECT_TRUE(link->UseCredit(50));
    EXPECT_EQ(lastUse(), 50);
    link->AddBank(30);
    EXPECT_EQ(lastAdd(), 30);
    EXPECT_EQ(link->GetBank(true), 150);
    EXPECT_EQ(link->GetCredit(true), 295);
    EXPECT_TRUE(errors.Messages().empty());
    EXPECT_EQ(link.quits, 0);
}

TEST_F(VendorProtocol, ConnectFailsAndQuitsWithoutAWorkingShell) {
    struct Case {
        const char* library;
        const char* path;
        uint32_t event;
    };
    // Four ways to lack a shell: the shell-gone event, an empty path, a partial library and a
    // missing file; each fails the connect with the same single message and one quit.
    for (const Case& c :
         {Case{GB_FAKE_VENDOR_LIBRARY, "wgp", kShellGone}, Case{GB_FAKE_VENDOR_LIBRARY, "", 0},
          Case{GB_FAKE_VENDOR_PARTIAL_LIBRARY, "wgp", 0},
          Case{"/nonexistent/libwgpcomm.so", "wgp", 0}}) {
        set(c.path, 0, 0, c.event, 0, 0);
        ErrorLog errors;
        TestLink link(0, Library(c.library));
        EXPECT_FALSE(link->Connect(4)) << c.library << " '" << c.path << "'";
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Failed to connect to shell"});
        EXPECT_EQ(link.quits, 1);
    }
}

TEST_F(VendorProtocol, ShellGoneEventQuitsAndLeavesTheValue) {
    set("wgp", 100, 200, 0, 0, 0);
    TestLink link(0, Library(GB_FAKE_VENDOR_LIBRARY));
    ASSERT_TRUE(link->Connect(4));
    ASSERT_EQ(link->GetCredit(true), 100);
    ASSERT_EQ(link->GetBank(true), 200);
    set("wgp", 999, 888, kShellGone, 0, 0);
    // The library now reports new money together with the shell-gone event, yet both polls keep
    // the values read before, the use fails, and each of those three calls counts one quit.
    EXPECT_EQ(link->GetCredit(true), 100);
    EXPECT_EQ(link->GetBank(true), 200);
    EXPECT_FALSE(link->UseCredit(50));
    EXPECT_EQ(link.quits, 3);
}

TEST_F(VendorProtocol, RefusedCallsAreFailures) {
    set("wgp", 100, 200, 0, 7, 7);
    ErrorLog errors;
    TestLink link(0, Library(GB_FAKE_VENDOR_LIBRARY));
    ASSERT_TRUE(link->Connect(4));
    link->GetCredit(true);
    EXPECT_EQ(link->AddBank(40), 0);  // nothing asked yet: the cached bank
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Failed to add to bank"});
    // With the refusal set, UseCredit fails too, but here the refusal causes no quit.
    EXPECT_FALSE(link->UseCredit(50));
    EXPECT_EQ(link.quits, 0);
}

TEST_F(VendorProtocol, UserSettingNamesTheLibrary) {
    set("wgp", 5, 6, 0, 0, 0);
    testsupport::ScratchDir dir("vendorkey");
    testsupport::WriteText(dir.File("User.ini"), std::string("[PlatformVendorLibrary]=[") +
                                                     GB_FAKE_VENDOR_LIBRARY + "]\n");
    CSettings settings(dir.File("User.ini"), {});
    // No library path in the options: the User.ini setting alone names the vendor library.
    CPlatformCommunicationProtocols::Options options;
    options.settings = &settings;
    TestLink link(0, options);
    ASSERT_TRUE(link->Connect(4));
    EXPECT_EQ(link->GetCredit(true), 5);
}

// --- Protocol 2 ---------------------------------------------------------------------------

constexpr int32_t kTransfer = 43;

class ShellProtocol : public ::testing::Test {
protected:
    // The fake shell's controls: reset sets whether the shell is active, the credit, the bank and
    // nine stakes; setResult makes one dispatch number return the given value; setGone cuts the
    // shell off; the call log gives each call's dispatch number and first argument; releases
    // returns a count that the failed connect below leaves at 1.
    ShellProtocol() : fake(GB_FAKE_SHELL_LIBRARY) {
        reset = fake.Get<void(bool, int32_t, int32_t, const int32_t*)>("FakeShellReset");
        setResult = fake.Get<void(int32_t, int32_t)>("FakeShellSetResult");
        setGone = fake.Get<void(bool)>("FakeShellSetGone");
        callCount = fake.Get<int32_t()>("FakeShellCallCount");
        callDispatch = fake.Get<int32_t(int32_t)>("FakeShellCallDispatch");
        callArgument = fake.Get<int32_t(int32_t)>("FakeShellCallArgument");
        programId = fake.Get<const char*()>("FakeShellProgramId");
        releases = fake.Get<int()>("FakeShellReleases");
    }

    // A connected link (price 50, the shell's third stake) holding the given money.
    std::unique_ptr<TestLink> Connected(int32_t credit, int32_t bank) {
        // The price 50 sits at stake index 2, so the connect finds it on its third look-up.
        const int32_t stakes[9] = {10, 20, 50, 100, 0, 0, 0, 0, 0};
        reset(true, credit, bank, stakes);
        CPlatformCommunicationProtocols::Options options;
        options.shellLibrary = GB_FAKE_SHELL_LIBRARY;
        auto link = std::make_unique<TestLink>(0, options);
        (*link)->SetPriceOfPlaySource([] { return 50; });
        EXPECT_TRUE((*link)->Connect(2));
        return link;
    }

    // The calls since the connect (dispatch number and first argument, -12345 for none).
    std::vector<std::pair<int32_t, int32_t>> CallsFrom(int32_t first) {
        std::vector<std::pair<int32_t, int32_t>> calls;
        for (int32_t i = first; i < callCount(); ++i) {
            calls.emplace_back(callDispatch(i), callArgument(i));
        }
        return calls;
    }

    FakeLibrary fake;
    void (*reset)(bool, int32_t, int32_t, const int32_t*);
    void (*setResult)(int32_t, int32_t);
    void (*setGone)(bool);
    int32_t (*callCount)();
    int32_t (*callDispatch)(int32_t);
    int32_t (*callArgument)(int32_t);
    const char* (*programId)();
    int (*releases)();
};

TEST_F(ShellProtocol, FindsTheStakeOfThePriceOfPlay) {
    auto link = Connected(0, 0);
    EXPECT_EQ((*link)->GetProtocol(), 2);
    EXPECT_STREQ((*link)->GetVariablePath(), "~system");
    EXPECT_STREQ(programId(), "ClientShell.ClientShellInterface3");
    // Dispatch 20 is asked for stakes 0, 1 and 2 in turn and stops at the match; nothing else is
    // called during the connect.
    const std::vector<std::pair<int32_t, int32_t>> lookups = {{20, 0}, {20, 1}, {20, 2}};
    EXPECT_EQ(CallsFrom(0), lookups);
}

TEST_F(ShellProtocol, UserSettingNamesTheAdapter) {
    // Only the first stake is set, to 50, so the look-up matches at index 0.
    const int32_t stakes[9] = {50};
    reset(true, 0, 0, stakes);
    testsupport::ScratchDir dir("shellkey");
    testsupport::WriteText(dir.File("User.ini"),
                           std::string("[PlatformShellLibrary]=[") + GB_FAKE_SHELL_LIBRARY + "]\n");
    CSettings settings(dir.File("User.ini"), {});
    CPlatformCommunicationProtocols::Options options;
    options.settings = &settings;
    TestLink link(0, options);
    EXPECT_TRUE(link->Connect(2));  // the price of play defaults to 50 until a source is set
}

TEST_F(ShellProtocol, ConnectFailures) {
    const int32_t stakes[9] = {10, 20, 30, 40, 60, 70, 80, 90, 100};
    struct Case {
        bool active;
        const char* library;
        const char* error;
    };
    // No stake here equals 50: an active shell fails the stake look-up, an inactive one fails
    // earlier, and a missing file or a library without the shell's interface fails to create it;
    // none of these quits.
    for (const Case& c :
         {Case{true, GB_FAKE_SHELL_LIBRARY, "Unable to find correct Stake Index"},
          Case{false, GB_FAKE_SHELL_LIBRARY, "Failed to gain active object"},
          Case{true, "/nonexistent/libclientshell.so", "Failed to create interface"},
          Case{true, GB_FAKE_VENDOR_LIBRARY, "Failed to create interface"}}) {
        reset(c.active, 0, 0, stakes);
        ErrorLog errors;
        CPlatformCommunicationProtocols::Options options;
        options.shellLibrary = c.library;
        TestLink link(0, options);
        EXPECT_FALSE(link->Connect(2)) << c.error;
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{c.error});
        EXPECT_EQ(link.quits, 0);
    }
    // The failed stake look-up asked all nine stakes and then told the shell once.
    reset(true, 0, 0, stakes);
    CPlatformCommunicationProtocols::Options options;
    options.shellLibrary = GB_FAKE_SHELL_LIBRARY;
    TestLink link(0, options);
    EXPECT_FALSE(link->Connect(2));
    // Ten calls: dispatch 20 for indices 0 to 8, then dispatch 39 once.
    ASSERT_EQ(callCount(), 10);
    EXPECT_EQ(callDispatch(8), 20);
    EXPECT_EQ(callArgument(8), 8);
    EXPECT_EQ(callDispatch(9), 39);
    EXPECT_EQ(releases(), 1);
}

// Which of the shell's methods a use of credit calls, by the money the shell reports.
struct ShellUseCase {
    int32_t credit, bank, amount;
    std::vector<std::pair<int32_t, int32_t>> calls;  // after the bank and credit polls
    bool used;
};

// Runs the ShellProtocol fixture once for each ShellUseCase below.
class ShellUseCredit : public ShellProtocol, public ::testing::WithParamInterface<ShellUseCase> {};

TEST_P(ShellUseCredit, PicksCreditBankOrBoth) {
    const ShellUseCase& c = GetParam();
    auto link = Connected(c.credit, c.bank);
    (*link)->GetBank(true);
    (*link)->GetCredit(true);
    // Calls up to here include the connect's look-ups and the two polls; the comparison starts
    // after them.
    const int32_t from = callCount();
    EXPECT_EQ((*link)->UseCredit(c.amount), c.used);
    EXPECT_EQ(CallsFrom(from), c.calls);  // the polls above are younger than a second: reused
}

// With a price of 50 at stake index 2: credit 50 is used straight from credit by dispatch 31;
// credit 20 with bank 200 goes through dispatch 32; credit 20 with bank 90, and credit 0 with bank
// 60, first call the transfer with 0 and then dispatch 31; credit 10 with bank 20 cannot cover 50,
// so nothing is called and the use fails.
INSTANTIATE_TEST_SUITE_P(Cases, ShellUseCredit,
                         ::testing::Values(ShellUseCase{50, 0, 50, {{31, 2}}, true},
                                           ShellUseCase{20, 200, 50, {{32, 2}}, true},
                                           ShellUseCase{
                                               20, 90, 50, {{kTransfer, 0}, {31, 2}}, true},
                                           ShellUseCase{0, 60, 50, {{kTransfer, 0}, {31, 2}}, true},
                                           ShellUseCase{10, 20, 50, {}, false}));

TEST_F(ShellProtocol, FailedUsesAreReported) {
    struct Case {
        int32_t credit, bank;
        int32_t failing;
        const char* error;
    };
    for (const Case& c : {Case{50, 0, 31, "Failed UseCreditEx from credit"},
                          Case{0, 200, 32, "Failed UseCreditFromBankEx from bank"},
                          Case{20, 40, 31, "Failed UseCreditEx from credit & bank"}}) {
        auto link = Connected(c.credit, c.bank);
        // A result of 0 makes the chosen dispatch fail, and the message names the route the use
        // took: credit, bank, or credit and bank together.
        setResult(c.failing, 0);
        (*link)->GetBank(true);
        (*link)->GetCredit(true);
        ErrorLog errors;
        EXPECT_FALSE((*link)->UseCredit(50));
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{c.error});
    }
}

TEST_F(ShellProtocol, DisconnectMovesTheBanksOddPenceToCredit) {
    struct Case {
        int32_t bank;
        int32_t moved;  // 0: no call
        int32_t result;
        const char* error;
    };
    // Worked cases: a bank of 1234 moves 34 to credit, 1200 has nothing under a hundred and makes
    // no call, and 99 moves all 99 but the transfer returns 0 and is reported.
    for (const Case& c : {Case{1234, 34, -1, ""}, Case{1200, 0, -1, ""},
                          Case{99, 99, 0, "Failed to transfer bank to credit on exit"}}) {
        auto link = Connected(0, c.bank);
        // -1 lets the transfer succeed and 0 makes it fail, as the third case does.
        setResult(kTransfer, c.result);
        (*link)->GetBank(true);
        const int32_t from = callCount();
        ErrorLog errors;
        (*link)->Disconnect();
        const auto calls = CallsFrom(from);
        if (c.moved == 0) {
            EXPECT_TRUE(calls.empty()) << c.bank;
        } else {
            EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{kTransfer, c.moved}}));
        }
        EXPECT_EQ(errors.Messages().empty(), *c.error == '\0') << c.bank;
        // A second goodbye moves nothing more once the pence have gone.
        const int32_t again = callCount();
        (*link)->Disconnect();
        // Only after a successful transfer is the second Disconnect checked to make no call.
        if (*c.error == '\0') {
            EXPECT_EQ(callCount(), again) << c.bank;
        }
    }
}

TEST_F(ShellProtocol, GoneShellLeavesTheCachedMoney) {
    // After setGone both polls return the money read before it, and the use fails with the credit
    // route's message, since 70 credit covers 50.
    auto link = Connected(70, 300);
    ASSERT_EQ((*link)->GetCredit(true), 70);
    ASSERT_EQ((*link)->GetBank(true), 300);
    setGone(true);
    EXPECT_EQ((*link)->GetCredit(true), 70);
    EXPECT_EQ((*link)->GetBank(true), 300);
    ErrorLog errors;
    EXPECT_FALSE((*link)->UseCredit(50));
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Failed UseCreditEx from credit"});
}

}  // namespace
