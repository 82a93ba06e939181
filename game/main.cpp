// gravebeat: the game program.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Boot.h"
#include "engine/core/BuildConfig.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/OutputFile.h"
#include "engine/core/Settings.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/XTestSender.h"
#include "game/auto/AutoPlayer.h"
#include "game/auto/GameWatch.h"
#include "game/auto/Replay.h"
#include "game/flow/StartGame.h"

namespace {

// Exit status of a run ended by closing its window (the window manager's close button).
constexpr int kExitWindowClosed = 3;

// Prints the usage text to standard output. main calls it when it meets --help or -h and then
// returns 0 at once, so any later arguments are never read.
void PrintHelp() {
    printf(
        "Usage: gravebeat [OPTION]...\n"
        "Gravebeat, a coin-operated quiz game with cash prizes. Without options it runs as on a\n"
        "cabinet: it attaches to the money platform (build key 11), opens the window the\n"
        "configuration asks for and runs the front end and games until it is told to stop.\n"
        "\n"
        "  --help             show this help and exit\n"
        "  --version          show the program version and exit\n"
        "  --settings         print the settings store: 'user NAME=VALUE' for User.ini entries "
        "and\n"
        "                     'build KEY=VALUE' for build keys (values as decimal bytes)\n"
        "\n"
        "Options for engineers and tests; each overrides the settings for this run only, and a\n"
        "run with any of them leaves User.ini exactly as it was:\n"
        "  --driver KIND      opengl, software (the software renderer), headless (no display\n"
        "                     needed) or window (a plain window that presents nothing)\n"
        "  --windowed         a window, never full screen\n"
        "  --virtual-time     the engine clock in virtual time: each paced frame advances it by\n"
        "                     one frame period, so a minute of play runs in well under a minute\n"
        "  --seed N           start state of the random generator (1-2147483646): a run repeats\n"
        "  --shots DIR        save a screenshot at the first frame of every screen and play\n"
        "                     step, named FRAME-SCREEN.png\n"
        "  --frames N         stop after N frames, with the normal shut-down\n"
        "  --platform-port N  the money platform's TCP port instead of the protocol's own\n"
        "  --platform-protocol N  the money platform's protocol (0-5) instead of build key 11\n"
        "\n"
        "The automatic player, records and checks (engineers, tests and the simulator):\n"
        "  --autoplay [SPEC]  play by clicking as a person would; SPEC is NAME=VALUE,... of\n"
        "                     skill=0..1 (chance of a right answer, 0.7), react=SECONDS (0.5),\n"
        "                     memory=0..1 (0.7), offer=take|leave|smart (smart), helps=on|off\n"
        "                     (on), name=TEXT (typed at name entry, AUTO). With protocol 0\n"
        "                     it presses the credit amount to add coins.\n"
        "  --autoplay-input HOW  how the automatic player's clicks reach the game: record\n"
        "                     (straight into the input record, the default) or x (real X\n"
        "                     pointer events to the game's window through XTEST; needs\n"
        "                     driver opengl or software and real time)\n"
        "  --games N          end with the normal shut-down after N games\n"
        "  --no-pictures      on the headless kind, run frames without drawing them (far\n"
        "                     faster; not with --shots)\n"
        "  --checks           check the game record after every frame and the journal, the\n"
        "                     payout handles and the platform's money after every game; the\n"
        "                     first fault ends the run with status 1\n"
        "  --results FILE     one line of JSON per game (level, stake, prize, score, ...)\n"
        "  --main PENCE       start the payout handle \"Main\" at this value\n"
        "  --slush PENCE      start the payout handle \"Slush\" at this value\n"
        "  --hold-level L     set \"Main\" to payout level L before every game\n"
        "  --record FILE      record the run (seed, settings, platform, every frame's input\n"
        "                     and time) so that --replay repeats it\n"
        "  --replay FILE      run a record again, headless in virtual time in a scratch\n"
        "                     folder on the local platform; prints \"replay matches\" or the\n"
        "                     first difference (status 1)\n"
        "\n"
        "Files: User.ini in the working directory; under the data folder Journal.dat,\n"
        "GameSettings.dat, HighScores.dat, output/error.txt and, while a game runs,\n"
        "output/executing; a run of real games (without --autoplay, --replay or\n"
        "--virtual-time) keeps the record of each game in output/replays/ (the last 100).\n"
        "Exit status: 0 after a normal run (the front end returned to the shell: Menu or the\n"
        "idle time-out), 1 when the game could not start, a check failed or a replay differed,\n"
        "2 for a usage error, 3 when its window was closed.\n");
}

// A whole decimal number within [low, high]; false for anything else.
bool ParseNumber(const char* text, long low, long high, long& value) {
    // Rejects a missing value, which is null when the option was the last argument, and an empty
    // one. Without the empty check, strtol would return 0 with end left at the string's start, and
    // that '\0' would pass the test below as the number 0.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    // strtol sets ERANGE on overflow but never clears errno, so it is reset first; a stale errno
    // would reject a good number. "99999999999999999999" fails on ERANGE, "12abc" fails because
    // end stops at 'a', and "-3" parses but fails every caller's low bound.
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// The format holds a single %s that `what` fills. Every caller returns this 2 straight out of
// main, the usage-error exit status.
int Usage(const char* format, const char* what) {
    fprintf(stderr, "gravebeat: ");
    fprintf(stderr, format, what);
    fprintf(stderr, " (try --help)\n");
    return 2;
}

// Maps each word accepted by --driver to a video driver kind. main reads a driverKind of 0 as "no
// driver chosen", both after the lookup and when a replay picks its default.
struct SDriverName {
    const char* name;
    int32_t kind;
};
constexpr SDriverName kDriverNames[] = {
    {"opengl", CVideoDevice::kKindOpenGL},
    {"software", CVideoDevice::kKindSoftware},
    {"headless", CVideoDevice::kKindHeadless},
    {"window", kDriverKindFallback},
};

// User entries are printed with %s, so a value shows up to its first zero byte. Build entries
// print every byte of valueLength as a decimal, comma-separated: bytes 3 and 200 give "build
// KEY=3,200".
void PrintSettings() {
    for (const auto& entry : g_Settings.Entries()) {
        if (entry->kind == SETTING_USER) {
            printf("user %s=%s\n", entry->name.c_str(),
                   reinterpret_cast<const char*>(entry->value.data()));
        } else {
            printf("build %s=", entry->name.c_str());
            for (size_t i = 0; i < entry->valueLength; ++i) {
                printf(i == 0 ? "%u" : ",%u", entry->value[i]);
            }
            printf("\n");
        }
    }
}

// What the run does beyond the game itself, set up at the game's entry (after the boot has
// attached the platform and loaded the records) and taken down after the main cycle.
struct SAutoRun {
    // Set only by --autoplay, from its parsed SPEC or from the defaults when no SPEC follows.
    std::optional<SAutoSpec> autoplay;
    // The clicks as real X events instead of straight into the input record.
    bool xInput = false;
    // The --seed value when one was given, otherwise 1, so automatic play repeats from run to run.
    uint32_t playerSeed = 1;
    SGameWatchOptions watch;
    // Set by --games, --checks, --results, --main, --slush and --hold-level; only then does the
    // game watch start.
    bool watching = false;
    std::string recordFile;
    // True for runs of real games with real input. The recorder then keeps each game under the
    // data folder's replay folder.
    bool cabinetRecords = false;
    // Present only for --replay. It excludes the player, the watch and the recorder.
    std::optional<SRecord> replay;
    std::string gameFolder;
    // The scratch folder the replay runs in. main leaves it and deletes it after the boot returns.
    std::string replayFolder;

    CAutoPlayer player;
    CGameWatch gameWatch;
    CRecorder recorder;
    CReplayer replayer;
    // Any failure in setting up or taking down these helpers sets this, and main then exits with
    // status 1.
    bool failed = false;
    // Empty means the replay matched its record.
    std::string replayDifference;
};
// A global because AutoGameEntry reaches the engine as a plain function with no arguments. main
// fills it in before CEng::Boot.
SAutoRun g_Auto;

// The engine's game entry, set in main before the boot. It starts the replayer, or else the
// player, the watch and the recorder. It then runs StartGame, which holds every game, and
// afterwards stops these helpers and folds any failure into run.failed.
void AutoGameEntry() {
    SAutoRun& run = g_Auto;
    // A replay drives the run by itself, so only the replayer starts.
    if (run.replay) {
        run.replayer.Start(*run.replay);
    } else {
        // The player first: the record and the checks see its clicks in the same frame.
        if (run.autoplay) {
            if (run.xInput) {
                std::string error;
                // When the XTEST sender cannot be made, StartGame is skipped altogether and the
                // run ends with status 1.
                std::unique_ptr<CPointerSender> sender = MakeXTestSender(error);
                if (!sender) {
                    fprintf(stderr, "gravebeat: --autoplay-input x: %s\n", error.c_str());
                    run.failed = true;
                    return;
                }
                run.player.SetSender(std::move(sender));
            }
            run.player.Start(*run.autoplay, run.playerSeed);
        }
        // A watch that fails to start also skips the game.
        if (run.watching && !run.gameWatch.Start(run.watch)) {
            run.failed = true;
            return;
        }
        // The recorder starts for an explicit --record, for a cabinet run, or for both. The
        // cabinet folder is passed only for cabinet runs and is an empty string otherwise.
        if (!run.recordFile.empty() || run.cabinetRecords) {
            run.recorder.Start(run.recordFile,
                               run.cabinetRecords
                                   ? std::string(CEng::DataFolder()) + "/" + kReplayFolder
                                   : std::string(),
                               run.watch);
        }
    }
    StartGame();
    // Called whether or not the player was started. A click failure the sender reported during
    // play still fails the run.
    run.player.Stop();
    if (const std::string& failure = run.player.Sender().Failure(); !failure.empty()) {
        fprintf(stderr, "gravebeat: the automatic player's clicks failed: %s\n", failure.c_str());
        run.failed = true;
    }
    if (run.replay) {
        // The difference text is kept for main, which prints it after the boot has returned.
        run.replayDifference = run.replayer.Finish();
    } else {
        // A fault found by the checks, or a recorder that cannot finish, turns the exit status to
        // 1.
        run.gameWatch.Stop();
        if (!run.gameWatch.Fault().empty()) {
            run.failed = true;
        }
        if (!run.recorder.Finish()) {
            run.failed = true;
        }
    }
}

// Accepts only values strictly between -1e9 and 1e9. The negated comparison also rejects NaN,
// since every comparison with NaN is false. Infinity and trailing text fail too: "12.5" gives
// 12.5f, while "1e9" and "5p" are refused.
bool ParseFloat(const char* text, float& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double number = strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(number > -1e9 && number < 1e9)) {
        return false;
    }
    value = static_cast<float>(number);
    return true;
}

// The program's build block with build key "11" (the platform's protocol) replaced, for runs
// that must not reach the cabinet's platform.
bool UseProtocol(int32_t protocol) {
    // Static, so the edited copy outlives this call and stays valid for the rest of the run after
    // the settings reload from it.
    static std::vector<uint8_t> block;
    const std::span<const uint8_t> program = BuildConfig::ProgramBlock();
    block.assign(program.begin(), program.end());
    std::vector<BuildConfig::Record> records;
    // Build key 11 is found by position as the eleventh record. The block must therefore hold at
    // least eleven records, and that record needs a value byte to overwrite.
    if (!BuildConfig::ParseBlock(block, records) || records.size() < 11 ||
        records[10].value.empty()) {
        return false;
    }
    // Only the first byte of key 11's value changes, and only in the copy; the settings then
    // reload from User.ini together with this edited block.
    block[records[10].offset] = static_cast<uint8_t>(protocol);
    g_Settings.Reload(CSettings::kFileName, block);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    SRunOptions options;
    // Set either by --platform-protocol or to 0 by a replay. Any value of 0 or more later marks
    // the run as an engineer's.
    int32_t protocol = -1;  // -1: build key "11"
    bool engineer = false;  // an option of the automatic player, checks or records
    bool noPictures = false;
    std::string replayFile;
    // An option that takes a value reads argv[i + 1] and steps i past it. value is null when the
    // option comes last, which the checks turn into a usage error.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        // --help, --version and --settings act at their own position, so earlier options are
        // checked first. "--seed 0 --help" is a usage error, while "--help --seed 0" prints the
        // help.
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if (strcmp(arg, "--version") == 0) {
            printf("gravebeat %s\n", CEng::ApplicationVersion());
            return 0;
        }
        if (strcmp(arg, "--settings") == 0) {
            PrintSettings();
            return FileCheck::FinishStandardOutput("gravebeat") ? 0 : 1;
        }
        if (strcmp(arg, "--windowed") == 0) {
            options.windowed = true;
        } else if (strcmp(arg, "--virtual-time") == 0) {
            options.virtualTime = true;
        } else if (strcmp(arg, "--driver") == 0) {
            if (value == nullptr) {
                return Usage("%s needs a kind: opengl, software, headless or window", arg);
            }
            // The names are distinct, so at most one entry matches.
            for (const SDriverName& driver : kDriverNames) {
                if (strcmp(value, driver.name) == 0) {
                    options.driverKind = driver.kind;
                }
            }
            if (options.driverKind == 0) {
                return Usage("unknown driver '%s': opengl, software, headless or window", value);
            }
            ++i;
        } else if (strcmp(arg, "--seed") == 0) {
            if (!ParseNumber(value, 1, 2147483646, number)) {
                return Usage("--seed needs a number from 1 to 2147483646, not '%s'",
                             value != nullptr ? value : "");
            }
            options.seeded = true;
            options.seed = static_cast<uint32_t>(number);
            ++i;
        } else if (strcmp(arg, "--frames") == 0) {
            if (!ParseNumber(value, 1, 2147483647, number)) {
                return Usage("--frames needs a number of frames of at least 1, not '%s'",
                             value != nullptr ? value : "");
            }
            options.frameLimit = static_cast<int32_t>(number);
            ++i;
        } else if (strcmp(arg, "--platform-port") == 0) {
            if (!ParseNumber(value, 1, 65535, number)) {
                return Usage("--platform-port needs a port from 1 to 65535, not '%s'",
                             value != nullptr ? value : "");
            }
            options.platformPort = static_cast<uint16_t>(number);
            ++i;
        } else if (strcmp(arg, "--shots") == 0) {
            if (value == nullptr || *value == '\0') {
                return Usage("%s needs a folder", arg);
            }
            options.shotsFolder = value;
            ++i;
        } else if (strcmp(arg, "--platform-protocol") == 0) {
            if (!ParseNumber(value, 0, 5, number)) {
                return Usage("--platform-protocol needs a protocol from 0 to 5, not '%s'",
                             value != nullptr ? value : "");
            }
            protocol = static_cast<int32_t>(number);
            ++i;
        } else if (strcmp(arg, "--autoplay") == 0) {
            // The play settings are optional: the next argument is one unless it is an option.
            std::string text;
            // "--autoplay --games 3" leaves the SPEC empty, so the defaults apply. "--autoplay
            // skill=0.9" takes the next argument as the SPEC. A SPEC beginning with "--" cannot be
            // given.
            if (value != nullptr && strncmp(value, "--", 2) != 0) {
                text = value;
                ++i;
            }
            SAutoSpec spec;
            std::string error;
            if (!ParseAutoSpec(text, spec, error)) {
                return Usage("--autoplay: %s", error.c_str());
            }
            g_Auto.autoplay = spec;
            engineer = true;
        } else if (strcmp(arg, "--autoplay-input") == 0) {
            // value is checked for null before either string comparison, and the error text prints
            // "" in its place.
            if (value == nullptr || (strcmp(value, "record") != 0 && strcmp(value, "x") != 0)) {
                return Usage("--autoplay-input needs record or x, not '%s'",
                             value != nullptr ? value : "");
            }
            g_Auto.xInput = strcmp(value, "x") == 0;
            engineer = true;
            ++i;
        } else if (strcmp(arg, "--games") == 0) {
            if (!ParseNumber(value, 1, 1000000000, number)) {
                return Usage("--games needs a number of games of at least 1, not '%s'",
                             value != nullptr ? value : "");
            }
            g_Auto.watch.games = static_cast<int32_t>(number);
            // --games both counts as an engineer's option and starts the game watch.
            g_Auto.watching = engineer = true;
            ++i;
        } else if (strcmp(arg, "--no-pictures") == 0) {
            noPictures = engineer = true;
        } else if (strcmp(arg, "--checks") == 0) {
            g_Auto.watch.checks = true;
            g_Auto.watching = engineer = true;
        } else if (strcmp(arg, "--results") == 0 || strcmp(arg, "--record") == 0 ||
                   strcmp(arg, "--replay") == 0) {
            if (value == nullptr || *value == '\0') {
                return Usage("%s needs a file", arg);
            }
            if (strcmp(arg, "--results") == 0) {
                g_Auto.watch.resultsFile = value;
                g_Auto.watching = true;
            } else if (strcmp(arg, "--record") == 0) {
                g_Auto.recordFile = value;
            } else {
                replayFile = value;
            }
            engineer = true;
            ++i;
        } else if (strcmp(arg, "--main") == 0 || strcmp(arg, "--slush") == 0) {
            float pence = 0.0f;
            if (!ParseFloat(value, pence)) {
                return Usage("%s needs an amount in pence", arg);
            }
            (strcmp(arg, "--main") == 0 ? g_Auto.watch.startMain : g_Auto.watch.startSlush) = pence;
            g_Auto.watching = engineer = true;
            ++i;
        } else if (strcmp(arg, "--hold-level") == 0) {
            // kLevelCount - 1 is 10, the top payout level.
            if (!ParseNumber(value, 0, kLevelCount - 1, number)) {
                return Usage("--hold-level needs a payout level from 0 to 10, not '%s'",
                             value != nullptr ? value : "");
            }
            g_Auto.watch.holdLevel = static_cast<int32_t>(number);
            g_Auto.watching = engineer = true;
            ++i;
        } else {
            return Usage("unknown option '%s'", arg);
        }
    }
    // Replay rules are checked only after all arguments are read, so their order on the command
    // line does not matter.
    if (!replayFile.empty()) {
        if (g_Auto.autoplay || g_Auto.watching || !g_Auto.recordFile.empty()) {
            return Usage("%s replays a record on its own: no --autoplay, --record or checks",
                         "--replay");
        }
        SRecord record;
        std::string error;
        if (!SRecord::Read(replayFile, record, error)) {
            fprintf(stderr, "gravebeat: %s\n", error.c_str());
            return 1;
        }
        g_Auto.replay = std::move(record);
        // The screenshot folder is made absolute before the chdir below. A relative one would
        // otherwise end up inside the scratch folder, which is deleted at the end.
        if (!options.shotsFolder.empty()) {
            options.shotsFolder = std::filesystem::absolute(options.shotsFolder).string();
        }
        // An empty path means the folder could not be prepared, and error then says why.
        g_Auto.replayFolder = PrepareReplayFolder(*g_Auto.replay, ".", error);
        if (g_Auto.replayFolder.empty() || chdir(g_Auto.replayFolder.c_str()) != 0) {
            fprintf(stderr, "gravebeat: %s\n",
                    error.empty() ? "cannot enter the replay's folder" : error.c_str());
            return 1;
        }
        // The recorded platform's answers come from the local platform, started at the
        // recorded credit and bank.
        protocol = 0;
        // A --driver given on the command line is kept; otherwise the replay runs headless.
        if (options.driverKind == 0) {
            options.driverKind = CVideoDevice::kKindHeadless;
        }
        options.virtualTime = true;
        // A real-time run's clock reads came after whatever the program read before its boot
        // (a timer made but never started has run out); the replay's must too.
        if (g_Auto.replay->heldClock) {
            // Only for records whose clock was held. The virtual clock then starts from the
            // current monotonic time rather than from zero.
            options.virtualStart = EngineClock::MonotonicNow();
        }
        // Pictures only where someone looks at them.
        noPictures =
            options.shotsFolder.empty() && options.driverKind == CVideoDevice::kKindHeadless;
    }
    if (g_Auto.xInput) {
        if (!g_Auto.autoplay) {
            return Usage("%s is for the automatic player: add --autoplay", "--autoplay-input");
        }
        // X events arrive in real time; a virtual clock would run the game ahead of them.
        if (options.virtualTime || options.driverKind == CVideoDevice::kKindHeadless ||
            options.driverKind == kDriverKindFallback) {
            return Usage("%s needs a window of driver opengl or software in real time",
                         "--autoplay-input x");
        }
    }
    if (noPictures && !options.shotsFolder.empty() && !g_Auto.replay) {
        return Usage("%s: screenshots need pictures", "--no-pictures");
    }
    // Set before the boot, so the very first frame already honours it.
    g_VideoDevice.SetPicturesOff(noPictures);
    // Failing here ends the run with status 1 before the boot, so the cabinet's platform is never
    // reached with the wrong protocol.
    if (protocol >= 0 && !UseProtocol(protocol)) {
        fprintf(stderr, "gravebeat: the program's build block has no build key 11\n");
        return 1;
    }
    g_Auto.playerSeed = options.seeded ? options.seed : 1;
    // Every run of real games with real input keeps the record of each game: a cabinet's for
    // disputes, an engineer's windowed run to be played again.
    g_Auto.cabinetRecords = !g_Auto.autoplay && !g_Auto.replay && !options.virtualTime;
    // A cabinet's run writes User.ini back when it ends ("Window Coords" and the like); an
    // engineer's run leaves the operator's file untouched.
    g_Settings.SetSaveOnExit(!options.Any() && !engineer && protocol < 0);
    SetRunOptions(options);
    CEng::SetGameEntry(AutoGameEntry);
    // Boot runs the whole program and calls AutoGameEntry. It returns only after the shut-down.
    CEng::Boot();
    if (BootFailed()) {
        fprintf(stderr, "%s\n", BootFailureLine("gravebeat").c_str());
    }
    // A boot failure or any helper failure gives status 1.
    int status = BootFailed() || g_Auto.failed ? 1 : 0;
    // A shell that starts the game again whenever it returns learns this way that the person at
    // the window wanted it stopped.
    if (status == 0 && g_VideoDevice.WindowClosed()) {
        status = kExitWindowClosed;
    }
    if (g_Auto.replay) {
        // The working directory is inside the scratch folder, so the code leaves it before
        // deleting it. Errors are ignored so that clean-up never changes the exit status.
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(g_Auto.replayFolder, ignored);
        // A replay that never started the game reports that, rather than a match or a difference.
        if (BootFailed()) {
            fprintf(stderr, "gravebeat: the replay could not start the game\n");
        } else if (g_Auto.replayDifference.empty()) {
            printf("replay matches\n");
        } else {
            printf("replay differs: %s\n", g_Auto.replayDifference.c_str());
            status = 1;
        }
    }
    return status;
}
