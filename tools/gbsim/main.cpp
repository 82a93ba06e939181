// gbsim: the payout simulator. Runs many games of the real game (gravebeat with the automatic
// player, headless in virtual time on the local platform), in several processes at once, each
// in a data folder of its own, and reports what the games paid.
#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/OutputFile.h"
#include "game/auto/AutoSpec.h"
#include "tools/gbsim/Plot.h"
#include "tools/gbsim/Results.h"

namespace fs = std::filesystem;

namespace {

// "Main" has five payout levels (0 the most generous), and its thresholds lie within a few
// thousand pence: a start far outside this only shows the float handles losing pennies.
constexpr long kTopLevel = 4;
// Bounds --main and --slush on both sides, so each start lies within ±1000000 pence.
constexpr double kHandleLimit = 1000000.0;

void PrintHelp() {
    printf(
        "Usage: gbsim --games N [--jobs J] [--seed S] [--autoplay SPEC]\n"
        "             [--level L | --main M --slush S] [--json FILE] [--plot FILE.png]\n"
        "             [--game DIR] [--keep]\n"
        "Runs N games of the real game with the automatic player, headless in virtual time on\n"
        "the local platform, split over J processes (each with its own data folder), and reports\n"
        "return to player (cash out / cash in) overall and per payout level, the prize\n"
        "distribution, the share of games reaching the prize round, questions per game, game\n"
        "length in game time and how the handles \"Main\" and \"Slush\" drift. After every game\n"
        "each process checks that the journal, the handles and the platform's money agree to the\n"
        "penny, and stops at the first difference.\n"
        "\n"
        "  --games N       games in all (1-10000000)\n"
        "  --jobs J        processes at once (1-64, default 1)\n"
        "  --seed S        seed of the first process; process j uses S + j (default 1)\n"
        "  --autoplay SPEC the automatic player's spec (see gravebeat --help), checked here\n"
        "  --level L       hold \"Main\" at payout level L (0-4) before every game\n"
        "  --main M        start \"Main\" at M pence, -1000000 to 1000000 (the handles then\n"
        "                  move game by game)\n"
        "  --slush S       start \"Slush\" at S pence, -1000000 to 1000000\n"
        "  --json FILE     write the report as JSON (\"games\", \"cash_in\", \"cash_out\", "
        "\"rtp\",\n"
        "                  \"levels\", ...)\n"
        "  --plot FILE.png a chart of return to player over the games and the prize histogram\n"
        "                  (PNG; the name must end .png)\n"
        "  --game DIR      the built game's folder (data*.dpk, User.ini with the payout\n"
        "                  settings); default the working directory\n"
        "  --keep          keep the processes' folders (printed) instead of removing them\n"
        "  --help          show this help\n"
        "\n"
        "Every argument is checked before any game starts. Money in the report is in pence\n"
        "(\"p\"), as the journal counts it; return to player is a percentage.\n"
        "\n"
        "Exit status: 0 when every game ran and agreed, 1 when a process failed or a check\n"
        "found a difference (or an output file cannot be written), 2 for a usage error.\n");
}

// Every usage error exits with status 2, which keeps usage errors apart from run failures (1).
int Usage(const std::string& message) {
    fprintf(stderr, "gbsim: %s (try --help)\n", message.c_str());
    return 2;
}

// A null or empty text is rejected first, so a missing option value reports the range message.
// errno catches overflow, *end rejects trailing characters, and the range check runs last.
bool ParseLong(const char* text, long low, long high, long& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool ParseDouble(const char* text, double& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = strtod(text, &end);
    // isfinite rejects "inf" and "nan", which strtod would otherwise accept as numbers.
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

// Finds this executable's folder through the Linux /proc link so gravebeat can be found beside
// gbsim. If the link cannot be read, it falls back to the working directory.
std::string ProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// Each process has one entry. pid stays -1 when no process was started, and folder stays empty
// when no temporary folder was made. main relies on both to decide what to wait for, report and
// remove.
struct SJob {
    int32_t index = 0;
    int32_t games = 0;
    std::string folder;
    pid_t pid = -1;
    int status = 0;
};

// A data folder of its own for one process: the game's files linked in, its User.ini copied.
bool MakeJobFolder(const fs::path& game, SJob& job, std::string& error) {
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern becomes the real folder name.
    std::string pattern = (fs::temp_directory_path() / "gbsim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for process " + std::to_string(job.index);
        return false;
    }
    // The folder is recorded before anything is linked, so main still finds and removes it when a
    // later step fails.
    job.folder = pattern;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(game, ec)) {
        const std::string name = entry.path().filename().string();
        // These entries are not brought over, so each process starts without them and makes its
        // own.
        if (name == "variable" || name == "output" || name.rfind("platform-sim", 0) == 0) {
            continue;
        }
        if (name == "User.ini") {
            // User.ini is copied, so each folder holds its own file rather than a link to the
            // shared one. Every other entry is linked by absolute path, so the link resolves from
            // the temporary folder.
            fs::copy_file(entry.path(), fs::path(job.folder) / name, ec);
        } else {
            fs::create_symlink(fs::absolute(entry.path()), fs::path(job.folder) / name, ec);
        }
        if (ec) {
            error = "cannot prepare " + name + " for process " + std::to_string(job.index);
            return false;
        }
    }
    // A game folder that cannot be opened leaves the loop empty with ec set, and is reported here.
    if (ec) {
        error = "cannot read the game folder " + game.string();
        return false;
    }
    return true;
}

pid_t Launch(const std::string& program, const std::vector<std::string>& args,
             const std::string& folder) {
    const pid_t pid = fork();
    // The parent gets the child's pid, or -1 when fork fails. Only the child runs the code below.
    if (pid != 0) {
        return pid;
    }
    if (chdir(folder.c_str()) != 0) {
        // _exit is used in the child so the parent's stdio buffers and exit handlers do not run a
        // second time. Status 127 marks a child that never reached the game.
        _exit(127);
    }
    // The child's output goes to gbsim.log in its own folder, where Tail reads it when the process
    // fails. If the log cannot be opened, the output stays on the terminal.
    const int log = open("gbsim.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    // This selects OpenAL Soft's null output so headless processes open no sound device. The last
    // argument 0 keeps a value the caller already set.
    setenv("ALSOFT_DRIVERS", "null", 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // execv returns only when it fails, which leads to the 127 exit below.
    execv(program.c_str(), argv.data());
    _exit(127);
}

std::string Tail(const std::string& path, size_t lines) {
    std::ifstream in(path);
    std::vector<std::string> all;
    std::string line;
    while (std::getline(in, line)) {
        all.push_back(line);
    }
    std::string text;
    // Keeps the last `lines` lines, or all of them if there are fewer, each indented by two
    // spaces. A missing log gives an empty string.
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) {
        text += "  " + all[i] + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    long games = 0;
    long jobs = 1;
    long seed = 1;
    std::string spec;
    std::optional<long> level;
    std::optional<double> main;
    std::optional<double> slush;
    std::string json;
    std::string plot;
    std::string gameFolder = ".";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Returns the usage exit code when the option has no value. Otherwise it consumes the
        // value by advancing i and returns nothing.
        const auto need = [&](const char* what) -> std::optional<int> {
            if (value == nullptr) {
                return Usage(arg + " needs " + what);
            }
            ++i;
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--games") {
            // ParseLong also handles a missing value, so these numeric options need no need()
            // call.
            if (!ParseLong(value, 1, 10000000, games)) {
                return Usage("--games needs a number from 1 to 10000000");
            }
            ++i;
        } else if (arg == "--jobs") {
            if (!ParseLong(value, 1, 64, jobs)) {
                return Usage("--jobs needs a number from 1 to 64");
            }
            ++i;
        } else if (arg == "--seed") {
            if (!ParseLong(value, 1, 2147483000, seed)) {
                return Usage("--seed needs a number from 1 to 2147483000");
            }
            ++i;
        } else if (arg == "--level") {
            long l = 0;
            if (!ParseLong(value, 0, kTopLevel, l)) {
                return Usage("--level needs a payout level from 0 to 4");
            }
            level = l;
            ++i;
        } else if (arg == "--main" || arg == "--slush") {
            double d = 0;
            if (!ParseDouble(value, d) || d < -kHandleLimit || d > kHandleLimit) {
                return Usage(arg + " needs an amount in pence from -1000000 to 1000000");
            }
            (arg == "--main" ? main : slush) = d;
            ++i;
        } else if (arg == "--autoplay") {
            if (auto r = need("a SPEC"))
                return *r;
            spec = value;
            // The spec is parsed here only to reject a bad one before any game starts. The parsed
            // result is discarded and the text is passed on as given.
            SAutoSpec parsed;
            std::string error;
            if (!ParseAutoSpec(spec, parsed, error)) {
                return Usage("--autoplay: " + error);
            }
        } else if (arg == "--json") {
            if (auto r = need("a file"))
                return *r;
            json = value;
        } else if (arg == "--plot") {
            if (auto r = need("a file"))
                return *r;
            plot = value;
            // At least one character must come before the extension, and the comparison ignores
            // case, so "chart.PNG" passes but ".png" alone does not.
            if (plot.size() < 5 || strcasecmp(plot.c_str() + plot.size() - 4, ".png") != 0) {
                return Usage("--plot writes a PNG picture: its name must end .png");
            }
        } else if (arg == "--game") {
            if (auto r = need("a folder"))
                return *r;
            gameFolder = value;
        } else if (arg == "--keep") {
            keep = true;
        } else {
            return Usage("unknown option '" + arg + "'");
        }
    }
    // --games accepts no 0, so 0 here means the option was never given.
    if (games == 0) {
        return Usage("--games is needed");
    }
    if (level && (main || slush)) {
        return Usage("--level holds \"Main\" fixed: give it or --main/--slush, not both");
    }
    // Outputs that cannot be written are found now, not after the games.
    for (const std::string* output : {&json, &plot}) {
        if (output->empty()) {
            continue;
        }
        const fs::path folder = fs::path(*output).parent_path();
        std::error_code ec;
        std::string problem = FileCheck::OutputProblem(*output);
        if (problem.empty() && !folder.empty() && !fs::is_directory(folder, ec)) {
            problem = "no such folder " + folder.string();
        }
        if (!problem.empty()) {
            fprintf(stderr, "gbsim: cannot write %s: %s\n", output->c_str(), problem.c_str());
            return 1;
        }
    }
    // Capping jobs at games gives every process at least one game.
    jobs = std::min(jobs, games);
    const std::string program = ProgramFolder() + "/gravebeat";
    if (access(program.c_str(), X_OK) != 0) {
        fprintf(stderr, "gbsim: no gravebeat beside gbsim (%s)\n", program.c_str());
        return 1;
    }
    if (!fs::exists(fs::path(gameFolder) / "data2.dpk")) {
        fprintf(stderr, "gbsim: %s is not a built game folder (no data2.dpk)\n",
                gameFolder.c_str());
        return 1;
    }

    std::vector<SJob> all(static_cast<size_t>(jobs));
    const auto started = std::chrono::steady_clock::now();
    int failures = 0;
    for (long j = 0; j < jobs; ++j) {
        SJob& job = all[static_cast<size_t>(j)];
        job.index = static_cast<int32_t>(j);
        // The remainder goes to the first processes. With 10 games and 3 jobs, the counts are 4, 3
        // and 3.
        job.games = static_cast<int32_t>(games / jobs + (j < games % jobs ? 1 : 0));
        std::string error;
        if (!MakeJobFolder(gameFolder, job, error)) {
            fprintf(stderr, "gbsim: %s\n", error.c_str());
            ++failures;
            continue;
        }
        // Each process gets seed + j, so no two processes play the same sequence. "--autoplay"
        // comes last so that an optional spec can follow it.
        std::vector<std::string> args = {"--driver",
                                         "headless",
                                         "--no-pictures",
                                         "--virtual-time",
                                         "--platform-protocol",
                                         "0",
                                         "--seed",
                                         std::to_string(seed + j),
                                         "--games",
                                         std::to_string(job.games),
                                         "--checks",
                                         "--results",
                                         "results.jsonl",
                                         "--autoplay"};
        if (!spec.empty()) {
            args.push_back(spec);
        }
        if (level) {
            args.insert(args.end(), {"--hold-level", std::to_string(*level)});
        }
        if (main) {
            args.insert(args.end(), {"--main", std::to_string(*main)});
        }
        if (slush) {
            args.insert(args.end(), {"--slush", std::to_string(*slush)});
        }
        job.pid = Launch(program, args, job.folder);
        // fork failure is counted. The folder, if it was made, is still read and removed below.
        if (job.pid < 0) {
            fprintf(stderr, "gbsim: cannot start process %ld\n", j);
            ++failures;
        }
    }
    // All processes were started before any wait, so they run at the same time. Waiting in index
    // order does not change the total wall time.
    for (SJob& job : all) {
        if (job.pid > 0) {
            waitpid(job.pid, &job.status, 0);
        }
    }
    // Wall time covers folder setup, every process and its exit, and feeds the games-per-second
    // figures.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<SGameResult> results;
    for (const SJob& job : all) {
        if (job.folder.empty()) {
            continue;
        }
        const std::string log = job.folder + "/gbsim.log";
        // Jobs that never started are skipped here; their missing results file is counted below
        // instead.
        if (job.pid > 0 && (!WIFEXITED(job.status) || WEXITSTATUS(job.status) != 0)) {
            ++failures;
            fprintf(stderr, "gbsim: process %d (seed %ld) failed; its last lines:\n%s", job.index,
                    seed + job.index, Tail(log, 8).c_str());
        }
        std::string error;
        std::vector<SGameResult> mine;
        if (!ReadResults(job.folder + "/results.jsonl", job.index, mine, error)) {
            ++failures;
            fprintf(stderr, "gbsim: process %d: %s\n", job.index, error.c_str());
        } else if (static_cast<int32_t>(mine.size()) != job.games && failures == 0) {
            ++failures;
            fprintf(stderr, "gbsim: process %d played %zu games of %d\n", job.index, mine.size(),
                    job.games);
        }
        // Results are appended in job order, so Summarise's first record comes from the lowest job
        // that produced any. Games from failed processes are still summarised.
        results.insert(results.end(), mine.begin(), mine.end());
        if (keep) {
            printf("gbsim: process %d kept in %s\n", job.index, job.folder.c_str());
        } else {
            std::error_code ignored;
            fs::remove_all(job.folder, ignored);
        }
    }

    // The summary uses the capped job count, so the per-process rate matches the processes
    // actually planned.
    const SSummary summary = Summarise(results, jobs, wall);
    const std::string table = FormatTable(summary);
    // The table goes to stdout first. A write error there stops the run before JSON and the plot
    // are written.
    if (fputs(table.c_str(), stdout) < 0 || fflush(stdout) != 0) {
        fprintf(stderr, "gbsim: cannot write the report\n");
        return 1;
    }
    if (!json.empty() && !WriteJson(summary, json)) {
        fprintf(stderr, "gbsim: cannot write %s\n", json.c_str());
        return 1;
    }
    if (!plot.empty()) {
        std::string error;
        if (!DrawPlot(results, summary, plot, error)) {
            fprintf(stderr, "gbsim: %s\n", error.c_str());
            return 1;
        }
    }
    // Outputs are written even after failures, but the exit status still reports them.
    return failures == 0 ? 0 : 1;
}
