// gravebeat: the game program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/StartGame.h"

namespace {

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
        "\n"
        "Files: User.ini in the working directory; under the data folder Journal.dat,\n"
        "GameSettings.dat, HighScores.dat, output/error.txt and, while a game runs,\n"
        "output/executing. Exit status: 0 after a normal run, 1 when the game could not start,\n"
        "2 for a usage error.\n");
}

// A whole decimal number within [low, high]; false for anything else.
bool ParseNumber(const char* text, long low, long high, long& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

int Usage(const char* format, const char* what) {
    fprintf(stderr, "gravebeat: ");
    fprintf(stderr, format, what);
    fprintf(stderr, " (try --help)\n");
    return 2;
}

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

}  // namespace

int main(int argc, char** argv) {
    SRunOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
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
            return 0;
        }
        if (strcmp(arg, "--windowed") == 0) {
            options.windowed = true;
        } else if (strcmp(arg, "--virtual-time") == 0) {
            options.virtualTime = true;
        } else if (strcmp(arg, "--driver") == 0) {
            if (value == nullptr) {
                return Usage("%s needs a kind: opengl, software, headless or window", arg);
            }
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
        } else {
            return Usage("unknown option '%s'", arg);
        }
    }
    // A cabinet's run writes User.ini back when it ends ("Window Coords" and the like); an
    // engineer's run leaves the operator's file untouched.
    g_Settings.SetSaveOnExit(!options.Any());
    SetRunOptions(options);
    CEng::SetGameEntry(StartGame);
    CEng::Boot();
    return BootFailed() ? 1 : 0;
}
