// The link check tool gbplatform and the simulator's command line, run as programs.
#include "PlatformTestSupport.h"

using platformtest::Simulator;

namespace {

std::string Gbplatform(const std::string& arguments, int* status) {
    std::string output;
    *status = testsupport::RunCommand(
        testsupport::ProgramPath("gbplatform") + " " + arguments + " 2>&1", &output);
    return output;
}

TEST(Gbplatform, RunsEachCommandOverTheGivenProtocolAndPort) {
    struct Case {
        int protocol;
        const char* command;
        const char* printed;
        std::pair<long, long> shell;  // credit and bank afterwards
    };
    for (const Case& c : {Case{1, "get-credit", "credit 30\n", {30, 250}},
                          Case{1, "get-bank", "bank 250\n", {30, 250}},
                          Case{1, "add-bank 15", "bank 265\n", {30, 265}},
                          Case{1, "use-credit 50", "use-credit ok\n", {0, 230}},
                          Case{3, "add-credit 20", "credit 50\n", {50, 250}},
                          Case{5, "use-credit 50", "use-credit ok\n", {0, 230}}}) {
        Simulator sim(c.protocol, {"--credit", "30", "--bank", "250"});
        int status = -1;
        const std::string output =
            Gbplatform("--protocol " + std::to_string(c.protocol) + " --port " +
                           std::to_string(sim.Port()) + " " + c.command,
                       &status);
        EXPECT_EQ(status, 0) << c.command << ": " << output;
        EXPECT_NE(output.find(c.printed), std::string::npos) << c.command << ": " << output;
        EXPECT_EQ(sim.State(), c.shell) << c.command;
    }
}

TEST(Gbplatform, FailuresShowTheLinksErrorsAndExitNonZero) {
    Simulator sim(3, {"--credit", "10"});
    int status = -1;
    std::string output =
        Gbplatform("--protocol 3 --port " + std::to_string(sim.Port()) + " use-credit 50", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("use-credit refused"), std::string::npos) << output;

    sim.Control("kill");
    output = Gbplatform("--protocol 3 --port " + std::to_string(sim.Port()) + " get-bank", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("quit requested"), std::string::npos) << output;

    sim.Control("garbage");
    output = Gbplatform("--protocol 3 --port " + std::to_string(sim.Port()) + " get-bank", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("error: "), std::string::npos) << output;
    EXPECT_NE(output.find("[ CPlatformCommunicationProtocols ] Invaild command response"),
              std::string::npos)
        << output;
}

TEST(Gbplatform, NoPeerAndBadUsage) {
    uint16_t port = 0;
    {
        Simulator sim(1);
        port = sim.Port();
    }
    int status = -1;
    std::string output =
        Gbplatform("--protocol 1 --port " + std::to_string(port) + " get-credit", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("Failed to connect socket"), std::string::npos) << output;

    for (const char* arguments :
         {"get-credit", "--protocol 6 get-credit", "--protocol 3 fly", "--protocol 3 add-bank",
          "--protocol 3 get-bank 5", "--protocol 3 --port 70000 get-bank"}) {
        Gbplatform(arguments, &status);
        EXPECT_EQ(status, 2) << arguments;
    }
    Gbplatform("--help", &status);
    EXPECT_EQ(status, 0);
}

TEST(Gbplatform, ReachesTheVendorLibraryNamedOnItsCommandLine) {
    int status = -1;
    const std::string output = Gbplatform(
        std::string("--protocol 4 --library ") + GB_FAKE_VENDOR_LIBRARY + " get-bank", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("bank 0\n"), std::string::npos) << output;
}

TEST(PlatformSim, RefusesBadOptionsAndABusyPort) {
    const std::string sim = testsupport::ProgramPath("platform-sim");
    for (const char* arguments : {"", "--protocol 2", "--protocol 3 --port x",
                                  "--protocol 3 --credit -5", "--protocol 3 --port 70000"}) {
        EXPECT_EQ(testsupport::RunCommand(sim + " " + arguments + " </dev/null 2>/dev/null"), 2)
            << arguments;
    }
    EXPECT_EQ(testsupport::RunCommand(sim + " --help"), 0);
    Simulator busy(3);
    EXPECT_EQ(testsupport::RunCommand(sim + " --protocol 3 --port " + std::to_string(busy.Port()) +
                                      " </dev/null 2>/dev/null"),
              1);
}

}  // namespace
