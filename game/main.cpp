// gravebeat: the game program.
#include <cstdio>
#include <cstring>

#include "engine/core/Eng.h"
#include "engine/core/Globals.h"
#include "engine/core/OutputFile.h"
#include "engine/core/Settings.h"

namespace {

void PrintHelp() {
    printf(
        "Usage: gravebeat [OPTION]\n"
        "Gravebeat, a coin-operated quiz game with cash prizes.\n"
        "\n"
        "  --help        show this help and exit\n"
        "  --version     show the program version and exit\n"
        "  --settings    print the settings store: 'user NAME=VALUE' for User.ini entries and\n"
        "                'build KEY=VALUE' for build keys (values as decimal bytes)\n"
        "\n"
        "This build holds the engine and the game's data, but not yet the start-up that boots\n"
        "a game: run without options it says so and exits.\n"
        "Files: User.ini in the working directory; output/error.txt under the data folder.\n");
}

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
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("gravebeat %s\n", CEng::ApplicationVersion());
            return 0;
        }
        if (strcmp(argv[i], "--settings") == 0) {
            PrintSettings();
            return FileCheck::FinishStandardOutput("gravebeat") ? 0 : 1;
        }
        fprintf(stderr, "gravebeat: unknown option '%s' (try --help)\n", argv[i]);
        return 2;
    }
    // A run of the game writes User.ini back when it ends (with "Window Coords" and the like).
    g_Settings.SetSaveOnExit(true);
    printf("gravebeat: the start-up that boots a game is not built yet; nothing to run.\n");
    return 0;
}
