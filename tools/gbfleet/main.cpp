// gbfleet: the operator's back office for a fleet of cabinets.
//
//   gbfleet serve [--db WHERE] [--listen HOST:PORT] [--cert FILE --key FILE] [alert options]
//   gbfleet push --server URL --cabinet ID --token-file FILE --data DIR [--spool DIR]
//                [--ca FILE] [--every SECONDS]
//   gbfleet cabinet add ID [NAME] [--db WHERE]    prints the cabinet's token, once
//   gbfleet user add NAME [--db WHERE]            reads the password from standard input
//   gbfleet export [--db WHERE]                   meters by cabinet and day, CSV
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/OutputFile.h"
#include "tools/gbfleet/lib/Agent.h"
#include "tools/gbfleet/lib/Secrets.h"
#include "tools/gbfleet/lib/Server.h"
#include "tools/gbfleet/lib/Store.h"

using namespace fleet;

namespace {

// Exit statuses as the help text gives them: 1 for a failure while running, 2 for wrong arguments.
// Success returns a literal 0.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Takes its stream so that main can print help on standard output when asked for it, and on
// standard error after arguments it cannot use.
void PrintHelp(FILE* out) {
    fprintf(
        out,
        "Usage: gbfleet serve [--db WHERE] [--listen HOST:PORT] [--cert FILE --key FILE]\n"
        "                     [--stale SECONDS] [--owed-alert SECONDS] [--rtp-band LOW:HIGH]\n"
        "       gbfleet push --server URL --cabinet ID --token-file FILE --data DIR\n"
        "                    [--spool DIR] [--ca FILE] [--every SECONDS]\n"
        "       gbfleet cabinet add ID [NAME] [--db WHERE]\n"
        "       gbfleet user add NAME [--db WHERE]\n"
        "       gbfleet export [--db WHERE]\n"
        "The back office of a fleet of Gravebeat cabinets.\n"
        "\n"
        "  serve    the HTTP server: cabinets send snapshots to POST /api/snapshots, operators\n"
        "           sign in and read the dashboard. WHERE is a SQLite file (default fleet.db)\n"
        "           or postgresql://USER@HOST:PORT/DATABASE; the schema is made and brought\n"
        "           up to date at start. --listen defaults to 127.0.0.1:8080. With --cert and\n"
        "           --key (PEM files) it serves HTTPS. Alerts: a cabinet silent for --stale\n"
        "           seconds (3600), a prize owed or unconfirmed for --owed-alert seconds\n"
        "           (14400), a return to player over the last 7 days outside --rtp-band\n"
        "           percent (50:100)\n"
        "  push     run on a cabinet: reads the data folder's records (never writes there),\n"
        "           keeps a snapshot in the spool folder (default ./gbfleet-spool) and sends\n"
        "           every waiting snapshot in order; without the server they wait for the next\n"
        "           time. --every repeats it every SECONDS until stopped. The token is read\n"
        "           from --token-file or the GBFLEET_TOKEN environment variable, never the\n"
        "           command line. --ca names the certificate of an HTTPS server's authority\n"
        "  cabinet add  registers a cabinet and prints its token: it is shown only this once\n"
        "           (the server keeps a digest of it)\n"
        "  user add adds an operator, or gives a known one a new password (their sessions\n"
        "           end); the password is read from standard input (one line, 8 to 256\n"
        "           characters)\n"
        "  export   the meters by cabinet and day as CSV on standard output\n"
        "\n"
        "Exit status: 0 success; 1 failure (a database that cannot be opened, a push that\n"
        "could not take or send its snapshot: it is kept); 2 wrong arguments.\n");
}

// Options of the form --name VALUE, and the words in between.
struct SArgs {
    // Every argument not starting with "--", in order, the command word included. For "gbfleet
    // cabinet add c1 --db x.db" the words are cabinet, add and c1.
    std::vector<std::string> words;
    // The value of each known option, by name. A repeated option keeps its last value.
    std::map<std::string, std::string> options;
};

// Anything starting with "--" must be one of `known` and always takes the next argument as its
// value, even when that value starts with "--" too. An unknown option, or one with nothing after
// it, prints its error and fails the whole parse.
bool Parse(int argc, char** argv, const std::vector<std::string>& known, SArgs& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            args.words.push_back(arg);
            continue;
        }
        bool ok = false;
        for (const std::string& name : known) {
            ok = ok || name == arg;
        }
        if (!ok || i + 1 >= argc) {
            fprintf(stderr, "gbfleet: %s: %s\n", arg.c_str(),
                    ok ? "needs a value" : "unknown option");
            return false;
        }
        // The pre-increment uses up the value, so it is never read again as a word or an option.
        args.options[arg] = argv[++i];
    }
    return true;
}

// An option given with an empty value returns that empty string, not `otherwise`.
std::string Option(const SArgs& args, const char* name, const std::string& otherwise = "") {
    const auto it = args.options.find(name);
    return it == args.options.end() ? otherwise : it->second;
}

// Only plain decimal digits pass, so signs, spaces and decimals fail. The 12-digit cap keeps the
// text below 10^12, so strtoll cannot overflow and the range check alone decides. A value out of
// range is still written to `value`.
bool Number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 12) {
        return false;
    }
    value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// Opens the database named by --db (fleet.db by default) and migrates it. A SqlError from either
// step is printed and gives null, which every caller turns into exit 1.
std::unique_ptr<CStore> OpenStore(const SArgs& args) {
    try {
        auto store = std::make_unique<CStore>(OpenDatabase(Option(args, "--db", "fleet.db")));
        store->Migrate();
        return store;
    } catch (const SqlError& e) {
        fprintf(stderr, "gbfleet: database: %s\n", e.what());
        return nullptr;
    }
}

int64_t Now() {
    return static_cast<int64_t>(time(nullptr));
}

// Every argument is checked before the database is opened, so wrong arguments exit 2 without
// touching it.
int Serve(const SArgs& args) {
    SServerOptions options;
    options.certFile = Option(args, "--cert");
    options.keyFile = Option(args, "--key");
    // --cert and --key are accepted only both together or both absent.
    if (options.certFile.empty() != options.keyFile.empty()) {
        fprintf(stderr, "gbfleet: --cert and --key go together\n");
        return kExitUsage;
    }
    const std::string listen = Option(args, "--listen", "127.0.0.1:8080");
    // The port is whatever follows the last colon, so a host containing colons keeps them:
    // "::1:8080" gives host "::1" and port 8080. A port of 0 passes this check.
    const size_t colon = listen.rfind(':');
    int64_t port = 0;
    if (colon == std::string::npos || !Number(listen.substr(colon + 1), 0, 65535, port)) {
        fprintf(stderr, "gbfleet: --listen wants HOST:PORT\n");
        return kExitUsage;
    }
    const std::string host = listen.substr(0, colon);
    // Each alert option is checked only when it is given. Otherwise the defaults in SServerOptions
    // stand.
    if ((args.options.count("--stale") != 0 &&
         !Number(Option(args, "--stale"), 1, INT32_MAX, options.staleSeconds)) ||
        (args.options.count("--owed-alert") != 0 &&
         !Number(Option(args, "--owed-alert"), 1, INT32_MAX, options.owedAlertSeconds))) {
        fprintf(stderr, "gbfleet: --stale and --owed-alert want whole seconds\n");
        return kExitUsage;
    }
    if (args.options.count("--rtp-band") != 0) {
        const std::string band = Option(args, "--rtp-band");
        const size_t at = band.find(':');
        int64_t low = 0, high = 0;
        if (at == std::string::npos || !Number(band.substr(0, at), 0, 1000, low) ||
            !Number(band.substr(at + 1), 0, 1000, high) || low > high) {
            fprintf(stderr, "gbfleet: --rtp-band wants LOW:HIGH in whole percent\n");
            return kExitUsage;
        }
        // The band arrives in whole percent and is kept in hundredths: 50:100 becomes 5000 and
        // 10000. Equal bounds are accepted; a low bound above the high one was refused above.
        options.rtpLowHundredths = low * 100;
        options.rtpHighHundredths = high * 100;
    }
    std::unique_ptr<CStore> store = OpenStore(args);
    if (!store) {
        return kExitFailure;
    }
    // Stopped by SIGINT or SIGTERM, taken by a thread of its own rather than in a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before the server and the watcher exist. Threads started after this
    // inherit the mask, so the signals wait for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a peer that has closed fails with an error instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);
    CFleetServer server(std::move(store), options);
    // PostgreSQL serves requests side by side on several connections; SQLite has one writer.
    const std::string where = Option(args, "--db", "fleet.db");
    // A prefix test on the --db value; every other value is taken as SQLite and keeps the single
    // store.
    if (where.rfind("postgres", 0) == 0) {
        // Opens seven more stores, eight in all, and each one runs Migrate as the first did. If
        // any of them fails, the program exits 1.
        for (int i = 1; i < 8; ++i) {
            std::unique_ptr<CStore> more = OpenStore(args);
            if (!more) {
                return kExitFailure;
            }
            server.AddStore(std::move(more));
        }
    }
    // A negative result means it could not listen. Any other result is the port printed below.
    const int bound = server.Bind(host, static_cast<int>(port));
    if (bound < 0) {
        fprintf(stderr, "gbfleet: cannot listen on %s%s\n", listen.c_str(),
                server.Secure() ? " (or the certificate and key cannot be used)" : "");
        return kExitFailure;
    }
    printf("gbfleet: serving %s://%s:%d/\n", server.Secure() ? "https" : "http", host.c_str(),
           bound);
    // Flushed at once so the line reaches a pipe or a log before the server blocks in Run.
    fflush(stdout);
    std::thread watcher([&] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        server.Stop();
    });
    // Run blocks until the server stops, either through the watcher's Stop or on its own.
    const bool ran = server.Run();
    // The watcher waits for a signal; one of ours ends it when the server stopped by itself.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return ran ? 0 : kExitFailure;
}

// Written only by push's SIGINT/SIGTERM handler. volatile sig_atomic_t is the type a signal
// handler may write.
volatile sig_atomic_t g_StopPushing = 0;

int Push(const SArgs& args) {
    SAgentOptions options;
    options.server = Option(args, "--server");
    options.cabinet = Option(args, "--cabinet");
    options.dataFolder = Option(args, "--data");
    options.spoolFolder = Option(args, "--spool", "gbfleet-spool");
    options.caFile = Option(args, "--ca");
    // These arguments are checked before the token is read, so a missing --server, --data or valid
    // --cabinet exits 2 without touching the token file.
    if (options.server.empty() || options.dataFolder.empty() || !ValidCabinetId(options.cabinet)) {
        fprintf(stderr,
                "gbfleet: push needs --server, --cabinet (letters, digits, - _ .) and --data\n");
        return kExitUsage;
    }
    int64_t every = 0;
    // Accepts 1 second to one week. Without --every, push makes one round.
    if (args.options.count("--every") != 0 &&
        !Number(Option(args, "--every"), 1, 86400 * 7, every)) {
        fprintf(stderr, "gbfleet: --every wants whole seconds (1 to 604800)\n");
        return kExitUsage;
    }
    const std::string tokenFile = Option(args, "--token-file");
    if (!tokenFile.empty()) {
        std::ifstream in(tokenFile);
        // Only the first line is the token; getline drops its newline.
        std::getline(in, options.token);
        // A file that cannot be opened, or is empty, fails here with exit 1. A file whose first
        // line is blank passes here and is refused below with exit 2.
        if (!in && options.token.empty()) {
            fprintf(stderr, "gbfleet: %s: cannot be read\n", tokenFile.c_str());
            return kExitFailure;
        }
    } else if (const char* token = getenv("GBFLEET_TOKEN")) {
        options.token = token;
    }
    if (options.token.empty()) {
        fprintf(stderr,
                "gbfleet: push needs the cabinet's token (--token-file or GBFLEET_TOKEN)\n");
        return kExitUsage;
    }
    // Beside the game the push takes its turn last.
    setpriority(PRIO_PROCESS, 0, 10);
    signal(SIGPIPE, SIG_IGN);
    // sa_flags stays zero, so the handler only sets the flag, and a signal cuts the current sleep
    // short. A stop therefore takes effect once the current PushOnce returns, or within a second
    // when waiting.
    struct sigaction stop {};
    // A lambda that captures nothing converts to the plain function pointer that sa_handler needs.
    stop.sa_handler = [](int) { g_StopPushing = 1; };
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    // The sender is built once and reused by every round.
    const SendFunction send = HttpSender(options);
    int status = 0;
    do {
        const SPushReport report = PushOnce(options, Now(), true, send);
        // The status is that of the last round. It is 0 only when a snapshot was taken and nothing
        // was refused or is left waiting. Taken, 3 sent, 0 refused, 1 waiting gives 1.
        status = report.taken && report.waiting == 0 && report.refused == 0 ? 0 : kExitFailure;
        fprintf(stderr, "gbfleet: push: %s; %d sent, %d refused, %d waiting%s%s\n",
                report.taken ? "snapshot taken" : "no snapshot taken", report.sent, report.refused,
                report.waiting, report.problem.empty() ? "" : ": ", report.problem.c_str());
        // Counts whole seconds up to `every`, checking the stop flag each time. A one-shot push
        // skips the wait.
        for (int64_t waited = 0; every > 0 && waited < every && !g_StopPushing; ++waited) {
            sleep(1);
        }
    } while (every > 0 && !g_StopPushing);
    return status;
}

// The words are cabinet, add, ID and an optional NAME, so there are 3 or 4 of them. When NAME is
// absent, the name is the ID.
int AddCabinet(const SArgs& args) {
    if (args.words.size() < 3 || args.words.size() > 4 || !ValidCabinetId(args.words[2])) {
        fprintf(stderr, "gbfleet: cabinet add wants an ID of 1 to 64 letters, digits, - _ .\n");
        return kExitUsage;
    }
    const std::string name = args.words.size() == 4 ? args.words[3] : args.words[2];
    if (name.size() > kMaxNameLength) {
        fprintf(stderr, "gbfleet: the name is longer than %zu bytes\n", kMaxNameLength);
        return kExitUsage;
    }
    // The database is opened only after the ID and name are checked.
    std::unique_ptr<CStore> store = OpenStore(args);
    if (!store) {
        return kExitFailure;
    }
    // Only the token's TokenDigest is stored; the token itself exists only in this process and on
    // standard output.
    const std::string token = NewToken();
    try {
        if (!store->AddCabinet(args.words[2], name, TokenDigest(token), Now())) {
            // A cabinet already present keeps its old token, and the new one is discarded without
            // being shown.
            fprintf(stderr, "gbfleet: cabinet %s already exists\n", args.words[2].c_str());
            return kExitFailure;
        }
    } catch (const SqlError& e) {
        fprintf(stderr, "gbfleet: database: %s\n", e.what());
        return kExitFailure;
    }
    // The token goes alone to standard output and the message to standard error, so redirecting
    // standard output captures just the token.
    printf("%s\n", token.c_str());
    fprintf(stderr, "gbfleet: cabinet %s added; its token (above) is shown only this once\n",
            args.words[2].c_str());
    return 0;
}

// Exactly cabinet-style three words: user, add and NAME. The length is counted in bytes.
int AddUser(const SArgs& args) {
    if (args.words.size() != 3 || args.words[2].empty() || args.words[2].size() > kMaxNameLength) {
        fprintf(stderr, "gbfleet: user add wants a NAME of 1 to 64 bytes\n");
        return kExitUsage;
    }
    std::string password;
    // Reads one line only. A carriage return left by a CRLF line ending is dropped, so the
    // password does not depend on the terminal's line ending.
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    // The password is checked before the database is opened, so a bad one exits 2 without touching
    // it.
    if (password.size() < 8 || password.size() > 256) {
        fprintf(stderr, "gbfleet: the password (standard input) must be 8 to 256 characters\n");
        return kExitUsage;
    }
    std::unique_ptr<CStore> store = OpenStore(args);
    if (!store) {
        return kExitFailure;
    }
    const std::string hash = HashPassword(password);
    if (hash.empty()) {
        fprintf(stderr, "gbfleet: the password could not be hashed (out of memory?)\n");
        return kExitFailure;
    }
    try {
        // A false result means the operator already existed and has been given the new password.
        const bool added = store->AddUser(args.words[2], hash, Now());
        fprintf(stderr, "gbfleet: operator %s %s\n", args.words[2].c_str(),
                added ? "added" : "has a new password");
    } catch (const SqlError& e) {
        fprintf(stderr, "gbfleet: database: %s\n", e.what());
        return kExitFailure;
    }
    return 0;
}

// The CSV is built whole in memory before anything is written, so a database error leaves standard
// output empty.
int Export(const SArgs& args) {
    std::unique_ptr<CStore> store = OpenStore(args);
    if (!store) {
        return kExitFailure;
    }
    try {
        const std::string csv = MetersCsv(*store);
        fwrite(csv.data(), 1, csv.size(), stdout);
    } catch (const SqlError& e) {
        fprintf(stderr, "gbfleet: database: %s\n", e.what());
        return kExitFailure;
    }
    // Even after the write, the exit status depends on FileCheck::FinishStandardOutput; a false
    // result turns success into exit 1.
    return FileCheck::FinishStandardOutput("gbfleet") ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    // --help or -h anywhere, even as an option's value, prints help and exits 0 before anything
    // else runs.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintHelp(stdout);
            return 0;
        }
    }
    // Runs before the arguments are parsed, so a library that cannot start gives exit 1 even for
    // wrong arguments.
    if (!InitSecrets()) {
        fprintf(stderr, "gbfleet: the cryptography library cannot start\n");
        return kExitFailure;
    }
    SArgs args;
    const std::string command = argc > 1 ? argv[1] : "";
    const std::string sub = argc > 2 ? argv[2] : "";
    // Only serve and push take options beyond --db. Cabinet, user, export and any unknown command
    // accept --db alone.
    std::vector<std::string> known = {"--db"};
    if (command == "serve") {
        known = {"--db", "--listen", "--cert", "--key", "--stale", "--owed-alert", "--rtp-band"};
    } else if (command == "push") {
        known = {"--server", "--cabinet", "--token-file", "--data", "--spool", "--ca", "--every"};
    }
    if (!Parse(argc, argv, known, args)) {
        return kExitUsage;
    }
    // One word means the command word alone. Extra words fall through to the help on standard
    // error and exit 2.
    if (command == "serve" && args.words.size() == 1) {
        return Serve(args);
    }
    if (command == "push" && args.words.size() == 1) {
        return Push(args);
    }
    // cabinet add and user add check their own word counts.
    if (command == "cabinet" && sub == "add") {
        return AddCabinet(args);
    }
    if (command == "user" && sub == "add") {
        return AddUser(args);
    }
    if (command == "export" && args.words.size() == 1) {
        return Export(args);
    }
    // Reached for a missing or unknown command, or for serve, push or export with extra words.
    PrintHelp(stderr);
    return kExitUsage;
}
