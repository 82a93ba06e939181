// gbrecords: prints a cabinet's operator records for checking, without changing them.
//
//   gbrecords journal FILE [--csv]   the journal's text export (or its comma form)
//   gbrecords settings FILE          the payout handles with values and levels, and the stake
//   groups gbrecords highscores FILE        the high-score table
//
// A file that is missing, foreign or damaged gets a one-line explanation on stderr and exit 1;
// wrong arguments exit 2.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"

namespace {

constexpr int kExitBadFile = 1;
constexpr int kExitUsage = 2;

void PrintHelp(FILE* out) {
    fprintf(
        out,
        "Usage: gbrecords journal FILE [--csv]\n"
        "       gbrecords settings FILE\n"
        "       gbrecords highscores FILE\n"
        "Prints a Gravebeat cabinet's records; the files are only read.\n"
        "\n"
        "  journal     the journal (Journal.dat) as its text export; --csv gives the comma form\n"
        "  settings    every payout handle (GameSettings.dat) with its value in pence and its\n"
        "              level, then the stake groups' prices and payout percentages\n"
        "  highscores  the high-score table (HighScores.dat): position, name, score, date and\n"
        "              remaining lifetime\n"
        "\n"
        "A missing, foreign or damaged file is explained in one line, with exit status 1.\n");
}

// Reads the file; prints why it cannot be used and returns false when it cannot.
bool ReadRecordFile(const char* path, std::vector<uint8_t>& bytes) {
    switch (AtomicFile::ReadWholeFile(path, bytes)) {
        case AtomicFile::EReadResult::Read:
            return true;
        case AtomicFile::EReadResult::Missing:
            fprintf(stderr, "gbrecords: %s: no such file\n", path);
            return false;
        case AtomicFile::EReadResult::TooLarge:
            fprintf(stderr, "gbrecords: %s: damaged: far too large for a record file\n", path);
            return false;
        case AtomicFile::EReadResult::Failed:
            break;
    }
    fprintf(stderr, "gbrecords: %s: cannot be read\n", path);
    return false;
}

bool Explain(const char* path, ERecordStatus status, const char* kind) {
    switch (status) {
        case ERecordStatus::Loaded:
            return true;
        case ERecordStatus::Foreign:
            fprintf(stderr, "gbrecords: %s: foreign: not a Gravebeat %s file\n", path, kind);
            return false;
        case ERecordStatus::Damaged:
            fprintf(stderr, "gbrecords: %s: damaged: truncated or holding a length out of range\n",
                    path);
            return false;
        case ERecordStatus::Missing:
            break;
    }
    fprintf(stderr, "gbrecords: %s: no such file\n", path);
    return false;
}

int ShowJournal(const char* path, bool comma) {
    std::vector<uint8_t> bytes;
    CJournal journal;
    if (!ReadRecordFile(path, bytes) || !Explain(path, journal.LoadImage(bytes), "journal")) {
        return kExitBadFile;
    }
    const std::string text = comma ? journal.FormatComma() : journal.FormatText();
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int ShowSettings(const char* path) {
    std::vector<uint8_t> bytes;
    CGameSettings settings;
    if (!ReadRecordFile(path, bytes) || !Explain(path, settings.LoadImage(bytes), "settings")) {
        return kExitBadFile;
    }
    printf("%-6s %-16s %14s %6s\n", "group", "handle", "value (p)", "level");
    for (int32_t g = 0; g < CGameSettings::kGroupCount; ++g) {
        const std::vector<SHandleDefinition>& handles = settings.Group(g).handles;
        for (size_t s = 0; s < handles.size(); ++s) {
            printf("%-6d %-16s %14.2f %6d\n", g, handles[s].name,
                   static_cast<double>(settings.Value(g, static_cast<int32_t>(s))),
                   settings.GetHandleLevel(handles[s].name));
        }
    }
    printf("\nStake groups (built-in values; the cabinet's configuration may set others):\n");
    printf("%-6s %12s %14s %10s\n", "group", "price (p)", "max prize (p)", "payout %");
    for (int32_t g = 0; g < settings.GetGroupCount(); ++g) {
        printf("%-6d %12d %14d %10.2f\n", g, settings.GetPriceOfPlay(g),
               settings.GetMaximumPrize(g), static_cast<double>(settings.GetPayoutPercentage(g)));
    }
    return 0;
}

int ShowHighScores(const char* path) {
    std::vector<uint8_t> bytes;
    CHighScores table(CHighScores::kInitialCapacity);
    if (!ReadRecordFile(path, bytes) || !Explain(path, table.LoadImage(bytes), "high-score")) {
        return kExitBadFile;
    }
    // Show every stored entry, however many the file holds.
    table.SetCapacity(table.Count());
    if (table.Count() == 0) {
        printf("(no entries)\n");
        return 0;
    }
    printf("%-4s %-24s %11s  %-19s  %s\n", "pos", "name", "score", "date", "lifetime left");
    for (int32_t i = 0; i < table.Count(); ++i) {
        const SHighScoreEntry* entry = table.GetEntry(i);
        const SDateTime* d = CHighScores::GetDateTime(entry);
        char lifetime[32] = "never expires";
        if (entry->lifetime != 0) {
            snprintf(lifetime, sizeof lifetime, "%d s", entry->lifetime);
        }
        printf("%-4d %-24s %11d  %02u/%02u/%04u %02u:%02u:%02u  %s\n", i + 1, entry->name.c_str(),
               entry->score, d->day, d->month, d->year, d->hour, d->minute, d->second, lifetime);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool comma = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintHelp(stdout);
            return 0;
        }
        if (strcmp(argv[i], "--csv") == 0) {
            comma = true;
            continue;
        }
        args.push_back(argv[i]);
    }
    if (args.size() != 2 || (comma && args[0] != "journal")) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const char* path = args[1].c_str();
    if (args[0] == "journal") {
        return ShowJournal(path, comma);
    }
    if (args[0] == "settings") {
        return ShowSettings(path);
    }
    if (args[0] == "highscores") {
        return ShowHighScores(path);
    }
    fprintf(stderr, "gbrecords: unknown record kind \"%s\" (journal, settings or highscores)\n",
            args[0].c_str());
    return kExitUsage;
}
