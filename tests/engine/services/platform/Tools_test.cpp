// The link check tool gbplatform and the simulator's command line, run as programs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "PlatformTestSupport.h"

using platformtest::Simulator;

namespace {

// Runs gbplatform with the given arguments and returns everything it printed. The appended 2>&1
// folds standard error into the captured text, so failure messages can be searched in the same
// string. The exit status from testsupport::RunCommand is stored through status.
std::string Gbplatform(const std::string& arguments, int* status) {
    std::string output;
    *status = testsupport::RunCommand(
        testsupport::ProgramPath("gbplatform") + " " + arguments + " 2>&1", &output);
    return output;
}

// Every case starts its own simulator with credit 30 and bank 250, so no case sees another's
// changes. After use-credit 50 the expected pair is {0, 230}: all 30 of the credit plus 20 of the
// 250 bank make up the 50. Only the protocol 3 case runs add-credit, which takes credit from 30 to
// 50.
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

// One protocol 3 simulator with credit 10 serves three failing runs. A purchase above the credit
// is refused, and then control lines change how the same simulator answers later runs. Each run
// must exit 1 and give the reason.
TEST(Gbplatform, FailuresShowTheLinksErrorsOnStandardErrorAndExitNonZero) {
    Simulator sim(3, {"--credit", "10"});
    int status = -1;
    std::string output =
        Gbplatform("--protocol 3 --port " + std::to_string(sim.Port()) + " use-credit 50", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("use-credit refused"), std::string::npos) << output;

    // After the kill control, the next get-bank must report the platform's quit request as an
    // error rather than print a value.
    sim.Control("kill");
    output = Gbplatform("--protocol 3 --port " + std::to_string(sim.Port()) + " get-bank", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("quit requested"), std::string::npos) << output;

    sim.Control("garbage");
    std::string errors;
    // Redirections apply left to right: standard error first joins the captured pipe, then
    // standard output alone goes to /dev/null. So errors holds only what went to standard error.
    status =
        testsupport::RunCommand(testsupport::ProgramPath("gbplatform") + " --protocol 3 --port " +
                                    std::to_string(sim.Port()) + " get-bank 2>&1 >/dev/null",
                                &errors);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("[ CPlatformCommunicationProtocols ] Invaild command response"),
              std::string::npos)
        << errors;
}

// A purchase whose outcome is unknown is never reported as refused, and nothing is bought on
// values that did not come. Protocol 3, credit 200, use-credit 50.
TEST(Gbplatform, UseCreditTellsTheTruthAboutTheMoney) {
    struct Case {
        const char* on;     // the command the fault waits for
        const char* fault;  // control line arming it
        // 1 where the outcome is known; 3 where the purchase went out and its result is unknown.
        int status;
        const char* says;
        bool purchaseSent;
        std::pair<long, long> shell;  // credit and bank afterwards
    };
    // Faults armed on BGET or CGET strike before the purchase, so CUSE is never sent and credit
    // stays 200. Faults on CUSE strike after it was sent: only an explicit CNAK reply counts as a
    // refusal, while silence, garbage or a closed link give status 3. The delay case shows why:
    // the platform debited 50, leaving 150, though its answer came too late. No --bank is given,
    // and every expected bank is 0.
    const Case cases[] = {
        {"BGET", "mute", 1, "use-credit not sent: nothing moved", false, {200, 0}},
        {"CGET", "garbage", 1, "use-credit not sent: nothing moved", false, {200, 0}},
        {"BGET", "kill", 1, "kill response; use-credit not sent", false, {200, 0}},
        {"CGET", "close", 1, "use-credit not sent: nothing moved", false, {200, 0}},
        // The platform took the money, but its answer came after the wait.
        {"CUSE",
         "delay 3500",
         3,
         "no answer to use-credit: the platform may have taken the money",
         true,
         {150, 0}},
        {"CUSE",
         "garbage",
         3,
         "unreadable answer to use-credit: the platform may have",
         true,
         {200, 0}},
        {"CUSE", "close", 3, "no answer to use-credit: the platform may have", true, {200, 0}},
        {"CUSE", "reply CNAK", 1, "use-credit refused", true, {200, 0}},
    };
    for (const Case& c : cases) {
        Simulator sim(3, {"--credit", "200"});
        // Both control lines go in before gbplatform runs, so the fault is waiting when the named
        // command arrives.
        sim.Control(std::string("on ") + c.on);
        sim.Control(c.fault);
        int status = -1;
        const std::string output = Gbplatform(
            "--protocol 3 --port " + std::to_string(sim.Port()) + " use-credit 50", &status);
        const std::string what = std::string(c.on) + " " + c.fault;
        EXPECT_EQ(status, c.status) << what << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << what << ": " << output;
        EXPECT_EQ(output.find("use-credit ok"), std::string::npos) << what << ": " << output;
        bool sent = false;
        for (const std::string& command : sim.Commands()) {
            // rfind at position 0 can only match at the start, so this asks whether the command
            // begins with CUSE.
            sent = sent || command.rfind("CUSE", 0) == 0;
        }
        EXPECT_EQ(sent, c.purchaseSent) << what;
        EXPECT_EQ(sim.State(), c.shell) << what;
    }
}

// The simulator starts with credit 200 and bank 50. On protocols 3 and 5, use-credit 50 prints
// bank 50 and credit 150. On protocol 1, use-credit 250 leaves 0 in both, the 200 of credit plus
// the 50 of bank. add-bank 15000 prints 15050 with a note that the game reads values outside
// 0..9999 as 0.
TEST(Gbplatform, PrintsThePlatformsValuesAfterTheCommand) {
    struct Case {
        int protocol;
        const char* command;
        const char* printed;
    };
    const Case cases[] = {
        {3, "use-credit 50", "use-credit ok\nbank 50\ncredit 150\n"},
        {1, "use-credit 250", "use-credit ok\nbank 0\ncredit 0\n"},
        {5, "use-credit 50", "use-credit ok\nbank 50\ncredit 150\n"},
        {5, "add-bank 20", "bank 70\n"},
        {3, "add-bank 15000", "bank 15050 (outside the game's 0..9999: the game reads it as 0)\n"},
        {1, "get-bank", "bank 50\n"},
    };
    for (const Case& c : cases) {
        Simulator sim(c.protocol, {"--credit", "200", "--bank", "50"});
        int status = -1;
        const std::string output =
            Gbplatform("--protocol " + std::to_string(c.protocol) + " --port " +
                           std::to_string(sim.Port()) + " " + c.command,
                       &status);
        EXPECT_EQ(status, 0) << c.command << ": " << output;
        EXPECT_NE(output.find(c.printed), std::string::npos) << c.command << ": " << output;
    }
}

TEST(Gbplatform, RefusesAmountsAndCommandsItCannotSendTruthfully) {
    Simulator sim3(3, {"--credit", "200", "--bank", "1"});
    int status = -1;
    // Each amount is rejected with status 2: negatives, zero, fractions, letters, a leading plus
    // sign, and values above 2147483647.
    for (const char* amount : {"-100", "0", "1.5", "abc", "2147483648", "+5", "99999999999"}) {
        const std::string output = Gbplatform(
            "--protocol 3 --port " + std::to_string(sim3.Port()) + " add-bank " + amount, &status);
        EXPECT_EQ(status, 2) << amount;
        EXPECT_NE(output.find("must be whole pence"), std::string::npos) << output;
    }
    // The simulator recorded no command, so every refusal above happened inside gbplatform.
    EXPECT_TRUE(sim3.Commands().empty());
    for (int protocol : {1, 2, 4, 5}) {
        // add-credit must fail with status 1 on every protocol but 3; no port is passed here.
        const std::string output =
            Gbplatform("--protocol " + std::to_string(protocol) + " add-credit 5", &status);
        EXPECT_EQ(status, 1) << protocol;
        EXPECT_NE(output.find("not supported on protocol " + std::to_string(protocol)),
                  std::string::npos)
            << output;
    }
    // Beyond what the platform can hold: refused by the platform, and said so.
    std::string output = Gbplatform(
        "--protocol 3 --port " + std::to_string(sim3.Port()) + " add-bank 2147483647", &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("add-bank refused: nothing moved"), std::string::npos) << output;
    EXPECT_EQ(sim3.State(), std::make_pair(200L, 1L));

    // No peer: the address and the reason, on standard error.
    uint16_t closed = 0;
    {
        // The simulator exists only inside this block, so nothing is expected to listen on its
        // port when gbplatform tries it.
        Simulator gone(5);
        closed = gone.Port();
    }
    std::string errors;
    status =
        testsupport::RunCommand(testsupport::ProgramPath("gbplatform") + " --protocol 5 --port " +
                                    std::to_string(closed) + " get-bank 2>&1 >/dev/null",
                                &errors);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("cannot connect to 127.0.0.1:" + std::to_string(closed) +
                          ": connection refused"),
              std::string::npos)
        << errors;
}

// Sends one command line on a connection of its own; the first line of the answer.
std::string RawExchange(uint16_t port, const std::string& command) {
    // A bare client that goes around gbplatform, so a test can send protocol lines the tool itself
    // never produces.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = command + "\r\n";
        // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE in the test process. A
        // short send skips the read and returns an empty answer.
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            char buffer[128];
            pollfd ready{fd, POLLIN, 0};
            // Reads until a carriage return arrives, waiting at most 3000 ms each time. A timeout,
            // a closed connection or an error (n <= 0) ends the loop with whatever came so far.
            while (answer.find('\r') == std::string::npos && poll(&ready, 1, 3000) == 1) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                answer.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    close(fd);
    // When no carriage return came, find gives npos and substr returns the whole text.
    return answer.substr(0, answer.find('\r'));
}

// Starting from credit 1, each coin line that is not a positive whole amount, or that would carry
// credit past 2147483647, is refused. coin 2147483646 then lands exactly on 2147483647 and is
// accepted.
TEST(PlatformSim, MoneyNeverOverflowsOrGoesNegative) {
    Simulator sim(3, {"--credit", "1"});
    for (const char* coin :
         {"coin 99999999999999999999", "coin 2147483647", "coin -5", "coin 0", "coin x"}) {
        // The output size is taken before the control line, so WaitFor starts from there and an
        // earlier refusal cannot satisfy it.
        const size_t from = sim.OutputSize();
        sim.Control(coin);
        EXPECT_TRUE(sim.WaitFor("-- coin refused", from)) << coin;
    }
    EXPECT_EQ(sim.State(), std::make_pair(1L, 0L));
    sim.Control("coin 2147483646");
    EXPECT_EQ(sim.State(), std::make_pair(2147483647L, 0L));

    // What a faulty peer could send: refused, and the money stays as it was.
    for (const auto& [command, answer] :
         std::vector<std::pair<const char*, const char*>>{{"BADD,-100", "ERR"},
                                                          {"CADD,1", "ERR"},
                                                          {"BADD,12abc", "ERR"},
                                                          {"CUSE,-5", "CNAK"},
                                                          {"CUSE,0", "CNAK"}}) {
        EXPECT_EQ(RawExchange(sim.Port(), command), answer) << command;
    }
    EXPECT_EQ(sim.State(), std::make_pair(2147483647L, 0L));
    int status = -1;
    const std::string output =
        Gbplatform("--protocol 3 --port " + std::to_string(sim.Port()) + " add-credit 1", &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(sim.State(), std::make_pair(2147483647L, 0L));

    // A starting credit above what the simulator can hold is an option error, with exit status 2.
    EXPECT_EQ(testsupport::RunCommand(testsupport::ProgramPath("platform-sim") +
                                      " --protocol 3 --credit 99999999999 </dev/null 2>/dev/null"),
              2);

    Simulator sim5(5);
    const size_t from = sim5.OutputSize();
    sim5.Control("kill");
    EXPECT_TRUE(sim5.WaitFor("-- kill refused: protocol 5 has no kill response", from));
}

// On protocol 1 a closed port is reported as Failed to connect socket, not as protocol 5's cannot
// connect message. Usage errors exit 2: no protocol, protocol 6, an unknown command, a missing
// amount, an extra argument, or a port above 65535. --help exits 0.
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

// Protocol 4 uses the library loaded from the --library path instead of a port. Here that is the
// fake vendor library, whose bank starts at 0.
TEST(Gbplatform, ReachesTheVendorLibraryNamedOnItsCommandLine) {
    int status = -1;
    const std::string output = Gbplatform(
        std::string("--protocol 4 --library ") + GB_FAKE_VENDOR_LIBRARY + " get-bank", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("bank 0\n"), std::string::npos) << output;
}

// platform-sim exits 2 on bad options: none at all, protocol 2, a non-numeric port, a negative
// credit, or a port above 65535. It exits 1 when another simulator already holds the port.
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
