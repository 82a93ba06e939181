// gbplatform: checks a cabinet's money link with the game's own link class.
//
// A technician names the protocol (and port) to try and one command; the tool connects, runs it,
// prints the values the platform gave, every error the link reported and whether the shell asked
// the game to quit. The build key that picks the game's protocol does not apply here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/Eng.h"
#include "engine/services/PlatformCommunicationProtocols.h"

namespace {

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
        "Commands:\n"
        "  get-credit           ask for the credit\n"
        "  get-bank             ask for the bank\n"
        "  add-bank AMOUNT      add AMOUNT pence to the bank\n"
        "  add-credit AMOUNT    add AMOUNT pence to the credit (protocols 0 and 3)\n"
        "  use-credit AMOUNT    ask for bank and credit, then take AMOUNT pence for a game\n"
        "\n"
        "Prints 'credit N' and/or 'bank N' after the command, 'use-credit ok' or 'use-credit\n"
        "refused', 'error: LINE' for each error the link reported (also appended to\n"
        "output/error.txt under the working directory) and 'quit requested' when the shell sent\n"
        "its kill response. Exit status 0 on success, 1 on any failure, 2 on bad usage.\n");
}

bool ParseInt(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

int Usage(const char* what) {
    fprintf(stderr, "gbplatform: %s (try --help)\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long protocol = -1;
    long port = 0;
    std::string library;
    std::string command;
    long amount = 0;
    bool haveAmount = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return 0;
        }
        if (argument == "--protocol" || argument == "--port" || argument == "--library") {
            if (i + 1 >= argc) {
                return Usage("missing value");
            }
            const char* value = argv[++i];
            if (argument == "--library") {
                library = value;
            } else if (argument == "--protocol" ? !ParseInt(value, 0, 5, &protocol)
                                                : !ParseInt(value, 1, 65535, &port)) {
                return Usage("bad protocol or port");
            }
        } else if (command.empty()) {
            command = argument;
        } else if (!haveAmount && ParseInt(argv[i], INT32_MIN, INT32_MAX, &amount)) {
            haveAmount = true;
        } else {
            return Usage("unexpected argument");
        }
    }
    const bool needsAmount =
        command == "add-bank" || command == "add-credit" || command == "use-credit";
    if (protocol < 0) {
        return Usage("--protocol is required");
    }
    if (!needsAmount && command != "get-credit" && command != "get-bank") {
        return Usage("unknown or missing command");
    }
    if (needsAmount != haveAmount) {
        return Usage(needsAmount ? "the command needs an AMOUNT" : "the command takes no AMOUNT");
    }

    int errors = 0;
    CEng::SetConsoleEcho([&errors](const char* line) {
        ++errors;
        const char* text = strncmp(line, "ERROR,", 6) == 0 ? line + 6 : line;
        printf("error: %s", text);
        if (*text == '\0' || text[strlen(text) - 1] != '\n') {
            printf("\n");
        }
    });
    bool quit = false;
    CPlatformCommunicationProtocols::Options options;
    options.useBuildKey = false;
    options.port = static_cast<uint16_t>(port);
    options.vendorLibrary = library;
    options.shellLibrary = library;
    options.requestQuit = [&quit] { quit = true; };
    options.showCursor = [] { printf("shell asks for the mouse cursor\n"); };
    CPlatformCommunicationProtocols link(options);

    bool ok = link.Connect(static_cast<int32_t>(protocol));
    if (!ok) {
        printf("connect to protocol %ld failed\n", protocol);
    } else {
        const int32_t value = static_cast<int32_t>(amount);
        if (command == "get-credit") {
            printf("credit %d\n", link.GetCredit(true));
        } else if (command == "get-bank") {
            printf("bank %d\n", link.GetBank(true));
        } else if (command == "add-bank") {
            printf("bank %d\n", link.AddBank(value));
        } else if (command == "add-credit") {
            printf("credit %d\n", link.AddCredit(value));
        } else {
            // The link checks a use against the credit and bank it knows: ask for them first,
            // as the game's menu does.
            const int32_t bank = link.GetBank(true);
            const int32_t credit = link.GetCredit(true);
            printf("bank %d\ncredit %d\n", bank, credit);
            ok = link.UseCredit(value);
            printf("use-credit %s\n", ok ? "ok" : "refused");
        }
        // Protocol 2's goodbye moves the bank's odd pence to credit: a check must not move money.
        if (protocol != 2) {
            link.Disconnect();
        }
    }
    if (quit) {
        printf("quit requested\n");
    }
    CEng::SetConsoleEcho({});
    return ok && errors == 0 && !quit ? 0 : 1;
}
