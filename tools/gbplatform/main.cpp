// gbplatform: checks a cabinet's money link with the game's own link class.
//
// A technician names the protocol (and port) to try and one command; the tool connects, runs it,
// prints the values the platform reported after the command, every error the link reported and
// whether the shell asked the game to quit. The build key that picks the game's protocol does not
// apply here.
//
// Money commands must never leave the technician guessing: a failure exit means nothing moved,
// and a command whose outcome is unknown (sent, but no readable answer) says so and has an exit
// status of its own.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/Eng.h"
#include "engine/core/OutputFile.h"
#include "engine/services/PlatformCommunicationProtocols.h"

namespace {

using Link = CPlatformCommunicationProtocols;

// Exit 3 is kept apart from 1 so that "may have acted" is never read as "nothing moved".
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // nothing moved
constexpr int kExitUsage = 2;
constexpr int kExitUnknown = 3;  // the platform may have acted on the command

// The prefix on every message the tool writes to standard error.
constexpr const char* kTool = "gbplatform";

// Writes only to standard output; main checks that output when it finishes.
void PrintHelp() {
    printf(
        "Usage: gbplatform --protocol N [--port P] [--library PATH] COMMAND [AMOUNT]\n"
        "Runs one command over the game's money link and prints the result.\n"
        "\n"
        "  --protocol N    0 local, 1 and 3 TCP port 6667, 2 shell object, 4 vendor library,\n"
        "                  5 TCP port 7475; used as given (the program's build key does not "
        "apply)\n"
        "  --port P        TCP port to use instead of the protocol's own (127.0.0.1 only)\n"
        "  --library PATH  protocol 2: the shell adapter; protocol 4: the vendor library\n"
        "  --help          show this help and exit\n"
        "\n"
        "Commands (AMOUNT: whole pence, 1 to 2147483647):\n"
        "  get-credit           ask for the credit\n"
        "  get-bank             ask for the bank\n"
        "  add-bank AMOUNT      add AMOUNT to the bank\n"
        "  add-credit AMOUNT    add AMOUNT to the credit (protocols 0 and 3 only)\n"
        "  use-credit AMOUNT    ask for bank and credit, then take AMOUNT for a game; nothing is\n"
        "                       sent when either question fails or the shell sends its kill\n"
        "\n"
        "Prints 'credit N' and/or 'bank N' as the platform reported them after the command\n"
        "(flagged when outside the game's 0..9999, which the game reads as 0), 'use-credit ok'\n"
        "or 'use-credit refused', and 'quit requested' when the shell sent its kill response.\n"
        "Errors go to standard error; each error the link reports is also appended to\n"
        "output/error.txt under the working directory.\n"
        "\n"
        "Exit status: 0 success; 1 failure, nothing moved; 2 bad usage; 3 outcome unknown:\n"
        "the command was sent but no readable answer came, so the platform may have moved\n"
        "the money (check the platform's own records).\n");
}

// end == text catches text with no digits, *end catches trailing characters, and errno catches
// values beyond long. `*value` is written only on success.
bool ParseInt(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

// Whole pence: digits only, 1 to the largest amount the protocols carry.
bool ParsePence(const char* text, long* value) {
    // The digit scan comes first because strtol would accept leading spaces and a sign: " 5", "+5"
    // and "-5" are refused here.
    for (const char* p = text; *p != '\0'; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    // An empty string fails here. The upper bound of INT32_MAX lets main cast the amount to
    // int32_t without wrapping.
    return *text != '\0' && ParseInt(text, 1, INT32_MAX, value);
}

// Usage errors point to --help and exit 2.
int Usage(const std::string& what) {
    fprintf(stderr, "%s: %s (try --help)\n", kTool, what.c_str());
    return kExitUsage;
}

// Exits 1 unless the caller passes another status, such as kExitUnknown.
int Fail(const std::string& what, int status = kExitFailed) {
    fprintf(stderr, "%s: %s\n", kTool, what.c_str());
    return status;
}

void PrintValue(const char* name, int32_t value) {
    // The number is printed as the platform sent it. A value outside the game's range only gets
    // the note; -5 prints as "-5 (outside ...)".
    if (value < 0 || value > Link::kMoneyLimit) {
        printf("%s %d (outside the game's 0..%d: the game reads it as 0)\n", name, value,
               Link::kMoneyLimit);
    } else {
        printf("%s %d\n", name, value);
    }
}

// Lowers only the first character, so a strerror message reads on after a colon: "Connection
// refused" becomes "connection refused".
std::string Lowered(const char* text) {
    std::string out = text;
    if (!out.empty()) {
        out[0] = static_cast<char>(tolower(static_cast<unsigned char>(out[0])));
    }
    return out;
}

// The three protocols that exchange text over TCP; only they have answers that AnswerRefused and
// LastExchange can judge.
bool IsText(int32_t protocol) {
    return protocol == 1 || protocol == 3 || protocol == 5;
}

// Whether the text protocols' last answer refused the command in so many words: protocol 1 a
// well-formed answer of another name, protocol 3 "CNAK" or "ERR", protocol 5 "NO" or "ERROR".
bool AnswerRefused(int32_t protocol, const char* response, int errorsDuring) {
    // Matches a whole word at the start of the answer, ended by CR, LF or the end of the string:
    // "NO\r\n" matches "NO", but "NOT" does not.
    auto is = [response](const char* word) {
        const size_t length = strlen(word);
        return strncmp(response, word, length) == 0 &&
               (response[length] == '\r' || response[length] == '\n' || response[length] == '\0');
    };
    if (protocol == 1) {
        // Protocol 1 has no refusal word. An answer read with no link errors, yet with no value,
        // counts as a refusal.
        return errorsDuring == 0;
    }
    if (protocol == 3) {
        return is("CNAK") || is("ERR");
    }
    // Protocol 5 here; callers reach this function only for text protocols.
    return is("NO") || is("ERROR");
}

class CCheck {
public:
    // Every line the engine echoes to the console is counted as a link error and shown without its
    // "ERROR," prefix or trailing line ends. Steps compare m_Errors before and after to find
    // errors of their own.
    CCheck(int32_t protocol, uint16_t port, const std::string& library)
        : m_Protocol(protocol), m_Port(port) {
        CEng::SetConsoleEcho([this](const char* line) {
            ++m_Errors;
            const char* text = strncmp(line, "ERROR,", 6) == 0 ? line + 6 : line;
            std::string shown = text;
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
                shown.pop_back();
            }
            fprintf(stderr, "%s: the link reported: %s\n", kTool, shown.c_str());
        });
        Link::Options options;
        // The protocol number is used as given, not the one the build key would pick.
        options.useBuildKey = false;
        options.port = port;
        options.vendorLibrary = library;
        // One path serves both libraries; which one the link uses depends on the protocol.
        options.shellLibrary = library;
        // The callback only records the kill. Run and each command check m_Quit after every
        // exchange.
        options.requestQuit = [this] { m_Quit = true; };
        options.showCursor = [] { printf("shell asks for the mouse cursor\n"); };
        // The link is made last so that the echo and the callbacks are in place before it can
        // report anything.
        m_Link = std::make_unique<Link>(options);
    }
    // The destructor body runs before m_Link is destroyed, so the echo, which captures `this`, is
    // removed first. Anything the link reports while being destroyed is neither counted nor
    // printed.
    ~CCheck() { CEng::SetConsoleEcho({}); }

    int Run(const std::string& command, int32_t amount) {
        if (!m_Link->Connect(m_Protocol)) {
            if (IsText(m_Protocol)) {
                // Names the port actually tried: --port if given, otherwise the protocol's own.
                const uint16_t port = m_Port != 0       ? m_Port
                                      : m_Protocol == 5 ? Link::kWordPort
                                                        : Link::kTextPort;
                // Zero means no system error is known, so the message just says "failed".
                const int why = m_Link->ConnectError();
                return Fail("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " +
                            (why != 0 ? Lowered(strerror(why)) : std::string("failed")));
            }
            return Fail("cannot attach to the platform of protocol " + std::to_string(m_Protocol) +
                        " (see the errors above)");
        }
        int status = kExitOk;
        if (command == "get-credit" || command == "get-bank") {
            status = Ask(command == "get-credit") ? kExitOk : kExitFailed;
        } else if (command == "add-bank" || command == "add-credit") {
            status = Add(command == "add-credit", amount);
        } else {
            status = Use(amount);
        }
        // Protocol 2's goodbye moves the bank's odd pence to credit: a check must not move money.
        if (m_Protocol != 2) {
            m_Link->Disconnect();
        }
        // A kill turns success into exit 1 but leaves exit 3 or any other failure as it is.
        if (m_Quit) {
            printf("quit requested\n");
            if (status == kExitOk) {
                status = kExitFailed;
            }
        }
        return status;
    }

private:
    // Asks for one value and prints the platform's own number; false when none came.
    bool Ask(bool credit) {
        // Errors are counted before the question so that a missing value the link has already
        // explained is not reported a second time.
        const int errorsBefore = m_Errors;
        credit ? m_Link->GetCredit(true) : m_Link->GetBank(true);
        const auto value = credit ? m_Link->ReportedCredit() : m_Link->ReportedBank();
        // A kill counts as no value even when a value came.
        if (!value || m_Quit) {
            if (m_Errors == errorsBefore && !m_Quit) {
                Fail(std::string("the platform gave no ") + (credit ? "credit" : "bank"));
            }
            return false;
        }
        PrintValue(credit ? "credit" : "bank", *value);
        return true;
    }

    // What a sent command with no usable answer means for the money.
    int Unanswered(const char* command, const char* moved) {
        // A send that failed gives exit 1. A timeout or an empty receive gives exit 3. Anything
        // else, including an answer that arrived but was neither a value nor a refusal, also gives
        // exit 3 as "unreadable".
        switch (m_Link->LastExchange()) {
            case Link::Exchange::SendFailed:
                return Fail(std::string(command) + " was not sent: nothing moved");
            case Link::Exchange::TimedOut:
            case Link::Exchange::NothingReceived:
                return Fail(
                    std::string("no answer to ") + command + ": the platform may have " + moved,
                    kExitUnknown);
            default:
                return Fail(std::string("unreadable answer to ") + command +
                                ": the platform may have " + moved,
                            kExitUnknown);
        }
    }

    int Add(bool credit, int32_t amount) {
        const char* command = credit ? "add-credit" : "add-bank";
        const char* moved = credit ? "added the credit" : "added to the bank";
        const int errorsBefore = m_Errors;
        credit ? m_Link->AddCredit(amount) : m_Link->AddBank(amount);
        // A kill is checked first and is taken to mean the command was not carried out.
        if (m_Quit) {
            return Fail(std::string("the platform answered ") + command +
                        " with its kill response; it was not carried out");
        }
        if (IsText(m_Protocol)) {
            // The reported value is read now but used only once the exchange is known to have been
            // received.
            const auto value = credit ? m_Link->ReportedCredit() : m_Link->ReportedBank();
            if (m_Link->LastExchange() != Link::Exchange::Received) {
                return Unanswered(command, moved);
            }
            // Protocol 5's only answer is OK, so a reported value cannot be used here.
            if (m_Protocol == 5) {
                // Its answer is a bare OK: ask for the bank it now holds.
                if (m_Errors != errorsBefore) {
                    // The count of 1 is never used for protocol 5. A link error with a NO or ERROR
                    // answer is a refusal (exit 1); any other error is an unknown outcome (exit
                    // 3).
                    return AnswerRefused(m_Protocol, m_Link->LastResponse(), 1)
                               ? Fail(std::string(command) + " refused: nothing moved")
                               : Unanswered(command, moved);
                }
                // With no error, the new value is asked for. main lets only add-bank reach
                // protocol 5, so this reads the bank.
                return Ask(credit) ? kExitOk : kExitFailed;
            }
            // Protocols 1 and 3: an answer was received but gave no value.
            if (!value) {
                return AnswerRefused(m_Protocol, m_Link->LastResponse(), m_Errors - errorsBefore)
                           ? Fail(std::string(command) + " refused: nothing moved")
                           : Unanswered(command, moved);
            }
            PrintValue(credit ? "credit" : "bank", *value);
            return kExitOk;
        }
        // Protocols 0, 2 and 4: any new link error means failure. Otherwise the new value is read
        // back and printed.
        if (m_Errors != errorsBefore) {
            return Fail(std::string(command) + " failed");
        }
        return Ask(credit) ? kExitOk : kExitFailed;
    }

    int Use(int32_t amount) {
        // The link checks a use against the credit and bank it knows: ask for them first, as the
        // game's menu does. A purchase is never sent on values that did not come.
        const int errorsBefore = m_Errors;
        // The bank is asked for first. Credit is asked for only when the bank came and no kill
        // arrived, so a failure stops at its first step.
        m_Link->GetBank(true);
        const auto bank = m_Link->ReportedBank();
        if (!m_Quit && bank) {
            m_Link->GetCredit(true);
        }
        const auto credit = m_Link->ReportedCredit();
        if (m_Quit) {
            return Fail("the platform sent its kill response; use-credit not sent: nothing moved");
        }
        // A missing value or any link error during either question stops before the purchase is
        // sent.
        if (!bank || !credit || m_Errors != errorsBefore) {
            return Fail(std::string("the ") + (bank ? "credit" : "bank") +
                        " query failed; use-credit not sent: nothing moved");
        }
        // GetCredit(false) and GetBank(false) give the values the game reads. Summing them in 64
        // bits means two int32 values cannot overflow.
        const int64_t held =
            static_cast<int64_t>(m_Link->GetCredit(false)) + m_Link->GetBank(false);
        // With credit 150, bank 20 and AMOUNT 200, held is 170, which is less than 200: refused
        // with exit 1, and nothing is sent.
        if (held < amount) {
            printf("use-credit refused\n");
            return Fail("credit and bank hold " + std::to_string(held) +
                        " as the game reads them, " + "less than " + std::to_string(amount) +
                        ": nothing sent, nothing moved");
        }
        // Errors are counted afresh so that errors from the questions cannot count toward the
        // refusal test below.
        const int errorsBeforeUse = m_Errors;
        const bool ok = m_Link->UseCredit(amount);
        if (m_Quit) {
            return Fail(
                "the platform answered use-credit with its kill response; it was not "
                "carried out");
        }
        if (!ok) {
            // On a text protocol, false counts as a refusal only when an answer was received and
            // AnswerRefused recognizes it. Any other case gives exit 3.
            if (IsText(m_Protocol)) {
                if (m_Link->LastExchange() != Link::Exchange::Received) {
                    return Unanswered("use-credit", "taken the money");
                }
                if (!AnswerRefused(m_Protocol, m_Link->LastResponse(),
                                   m_Errors - errorsBeforeUse)) {
                    return Unanswered("use-credit", "taken the money");
                }
            }
            // On protocols 0, 2 and 4, a false result is taken as a refusal.
            printf("use-credit refused\n");
            return kExitFailed;
        }
        printf("use-credit ok\n");
        // The values after the purchase, as the platform now reports them.
        const bool after = Ask(false) && Ask(true);
        if (!after) {
            return Fail("use-credit was carried out, but the values after it could not be read");
        }
        return kExitOk;
    }

    int32_t m_Protocol;
    uint16_t m_Port;
    std::unique_ptr<Link> m_Link;
    // The number of console lines the link has echoed since construction.
    int m_Errors = 0;
    // Set by the link's requestQuit callback when the shell sends its kill response.
    bool m_Quit = false;
};

}  // namespace

int main(int argc, char** argv) {
    long protocol = -1;
    long port = 0;
    std::string library;
    std::string command;
    const char* amountText = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // --help returns at once. Arguments before it have already been checked; arguments
            // after it are ignored.
            PrintHelp();
            return FileCheck::FinishStandardOutput(kTool) ? kExitOk : kExitFailed;
        }
        // Options may come before, between or after the command and the amount.
        if (argument == "--protocol" || argument == "--port" || argument == "--library") {
            if (i + 1 >= argc) {
                return Usage(argument + " needs a value");
            }
            const char* value = argv[++i];
            if (argument == "--library") {
                // The library path is taken as given, without any check.
                library = value;
            } else if (argument == "--protocol" && !ParseInt(value, 0, 5, &protocol)) {
                return Usage(std::string("bad protocol '") + value + "': 0 to 5");
            } else if (argument == "--port" && !ParseInt(value, 1, 65535, &port)) {
                return Usage(std::string("bad port '") + value + "': 1 to 65535");
            }
        } else if (command.empty()) {
            command = argument;
        } else if (amountText == nullptr) {
            amountText = argv[i];
        } else {
            return Usage("unexpected argument '" + argument + "'");
        }
    }
    const bool needsAmount =
        command == "add-bank" || command == "add-credit" || command == "use-credit";
    // Checks run in order: protocol, command, whether an amount is present, the amount itself,
    // then add-credit support. The first failure decides the message.
    if (protocol < 0) {
        return Usage("--protocol is required");
    }
    if (!needsAmount && command != "get-credit" && command != "get-bank") {
        return Usage(command.empty() ? "no command given" : "unknown command '" + command + "'");
    }
    if (needsAmount != (amountText != nullptr)) {
        return Usage(needsAmount ? command + " needs an AMOUNT" : command + " takes no AMOUNT");
    }
    long amount = 0;
    if (needsAmount && !ParsePence(amountText, &amount)) {
        return Usage(std::string("the amount '") + amountText +
                     "' must be whole pence, from 1 to 2147483647 (no sign, no decimals)");
    }
    // An unsupported add-credit exits 1 rather than 2, with the same meaning: nothing was sent.
    if (command == "add-credit" && protocol != 0 && protocol != 3) {
        return Fail("add-credit is not supported on protocol " + std::to_string(protocol) +
                    " (only protocols 0 and 3 have it)");
    }
    int status = kExitOk;
    {
        // With no --port given, port is 0, and Run takes 0 to mean the protocol's own port.
        CCheck check(static_cast<int32_t>(protocol), static_cast<uint16_t>(port), library);
        // The block ends CCheck's life, which removes the echo and releases the link before
        // standard output is finished.
        status = check.Run(command, static_cast<int32_t>(amount));
    }
    // Trouble finishing standard output turns only success into 1. Exit 3 stays 3, so an unknown
    // outcome is never hidden.
    if (!FileCheck::FinishStandardOutput(kTool) && status == kExitOk) {
        status = kExitFailed;
    }
    return status;
}
