// How each text protocol reads a response: names and prefixes, numbers, the kill response and
// responses that belong to no command. The shell holds credit 500 and bank 500 and the link has
// read both before the response under test.
#include "PlatformTestSupport.h"

using platformtest::ErrorLog;
using platformtest::Simulator;
using platformtest::TestLink;

namespace {

struct ResponseCase {
    int protocol;
    const char* operation;
    const char* reply;  // the whole response, without its CR LF
    int32_t result;     // the operation's result (use-credit: 1 or 0)
    int32_t bank;       // the cached bank afterwards
    int quits;
    const char* error;  // empty: none
};

class ResponseParsing : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseParsing, TakesOnlyWhatTheProtocolDefines) {
    const ResponseCase& c = GetParam();
    Simulator sim(c.protocol, {"--credit", "500", "--bank", "500"});
    TestLink link(sim.Port());
    ASSERT_TRUE(link->Connect(c.protocol));
    ASSERT_EQ(link->GetCredit(true), 500);
    ASSERT_EQ(link->GetBank(true), 500);
    ErrorLog errors;
    sim.Control(std::string("reply ") + c.reply);

    const std::string op = c.operation;
    int32_t result = -1;
    if (op == "get-credit") {
        result = link->GetCredit(true);
    } else if (op == "get-bank") {
        result = link->GetBank(true);
    } else if (op == "add-bank") {
        result = link->AddBank(10);
    } else {
        result = link->UseCredit(50) ? 1 : 0;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(link->GetBank(false), c.bank);
    EXPECT_EQ(link.quits, c.quits);
    if (*c.error == '\0') {
        EXPECT_TRUE(errors.Messages().empty()) << errors.Messages().front();
    } else {
        EXPECT_EQ(errors.Messages(), std::vector<std::string>{c.error});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseParsing,
    ::testing::Values(
        // Protocol 1: TELC|bank|credit| answers a get with the credit and a use with the bank.
        ResponseCase{1, "get-credit", "TELC|120|350|0|0|", 350, 500, 0, ""},
        ResponseCase{1, "use-credit", "TELC|120|350|0|0|", 1, 120, 0, ""},
        ResponseCase{1, "get-credit", "KILL", 500, 500, 1, ""},            // a bare name
        ResponseCase{1, "get-credit", "BANK|1|2|3|4|", 500, 500, 0, ""},   // another name: ignored
        ResponseCase{1, "get-credit", "TELCX|1|2|3|4|", 500, 500, 0, ""},  // compared exactly
        ResponseCase{1, "get-credit", "TELC|1|2|", 500, 500, 0, "Failed parameter extraction"},
        ResponseCase{1, "get-credit", "TELC|1|9x|0|0|", 500, 500, 0, "Failed parameter extraction"},
        ResponseCase{1, "get-bank", "BANKX|77|0|0|0|", 77, 77, 0, ""},  // first four characters
        ResponseCase{1, "get-bank", "KILLX|0|0|0|0|", 500, 500, 0, ""},
        ResponseCase{1, "use-credit", "NACK", 0, 500, 0, ""},
        // Protocol 3: "WORD," and a number.
        ResponseCase{3, "get-credit", "CTEL,42", 42, 500, 0, ""},
        ResponseCase{3, "get-credit", "CTEL,12abc", 500, 500, 0, "Invaild command response"},
        ResponseCase{3, "get-credit", "BTEL,7", 500, 500, 0, "Invaild command response"},
        ResponseCase{3, "get-credit", "KILLED", 500, 500, 0, "Invaild command response"},
        ResponseCase{3, "add-bank", "BTEL,510", 510, 510, 0, ""},
        ResponseCase{3, "use-credit", "CTEL,450", 1, 500, 0, ""},
        // Protocol 5: "WORD " and a number, or OK.
        ResponseCase{5, "get-credit", "CREDIT 42", 42, 500, 0, ""},
        ResponseCase{5, "get-bank", "BANK x", 500, 500, 0,
                     "Invalid GET_BANK response ( \"BANK x\r\n\", 8 )"},
        ResponseCase{5, "add-bank", "OKAY", 500, 500, 0, ""},
        ResponseCase{5, "use-credit", "OK", 1, 500, 0, ""},
        ResponseCase{5, "use-credit", "NO", 0, 500, 0, "Failed wanted OK response"}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
