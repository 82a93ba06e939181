// gbrecords: prints a cabinet's operator records for checking, and settles unconfirmed prizes.
//
//   gbrecords journal FILE [--csv]   the journal's text export (or its comma form)
//   gbrecords settings FILE          the payout handles with values and levels, and the stake
//                                    groups
//   gbrecords highscores FILE        the high-score table
//   gbrecords owed FILE              prizes the platform has not confirmed
//   gbrecords settle FILE ID --paid|--unpaid
//                                    the operator's settlement of an unconfirmed prize
//
// Only settle changes a file. A file that is missing, foreign or damaged gets a one-line
// explanation on stderr and exit 1; wrong arguments exit 2.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Boot.h"
#include "engine/core/OutputFile.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"

namespace {

constexpr int kExitBadFile = 1;
constexpr int kExitUsage = 2;

void PrintHelp(FILE* out) {
    fprintf(
        out,
        "Usage: gbrecords journal FILE [--csv]\n"
        "       gbrecords settings FILE\n"
        "       gbrecords highscores FILE\n"
        "       gbrecords owed FILE\n"
        "       gbrecords settle FILE ID --paid|--unpaid\n"
        "Prints a Gravebeat cabinet's records; only settle changes a file.\n"
        "\n"
        "  journal     the journal (Journal.dat) as its text export; --csv gives the comma form\n"
        "  settings    every payout handle (GameSettings.dat) with its value in pence and its\n"
        "              level, then the stake groups' prices and payout percentages\n"
        "  highscores  the high-score table (HighScores.dat): position, name, score, date and\n"
        "              remaining lifetime\n"
        "  owed        prizes the money platform has not confirmed (OwedPayments.dat): each\n"
        "              with its amount, state, game and time, then the totals by state. \"owed\"\n"
        "              is paid again by the game at its next chance, and so is \"decided\" (a\n"
        "              game stopped before its cash out sent it); \"unconfirmed\" may have been\n"
        "              paid and is for the operator to settle, and so are \"sending\" and\n"
        "              \"resending\" (a game stopped in the middle of the payment), which the\n"
        "              game's next boot makes unconfirmed.\n"
        "              Then the counts of the journal's \"Prize Payments\" lines and how they\n"
        "              reconcile with the entries\n"
        "  settle      settles the unconfirmed prize ID of FILE (OwedPayments.dat) by hand,\n"
        "              after checking the money platform's own record of its bank:\n"
        "                --paid    the platform did pay it: it leaves the record and is counted\n"
        "                          as \"Settled Paid\"\n"
        "                --unpaid  the platform surely did not pay it: it becomes owed again\n"
        "                          and the game pays it at its next money poll or boot; counted\n"
        "                          as \"Settled Unpaid\". When in doubt, do not use --unpaid:\n"
        "                          a prize the platform did pay would be paid twice\n"
        "              Only an unconfirmed entry can be settled. The record is rewritten whole\n"
        "              or not at all; the journal beside it (Journal.dat in the same folder),\n"
        "              when there is one, is brought to the record's counts after it (a stop in\n"
        "              between is mended by the game's next boot). Stop the game first: settle\n"
        "              refuses while the game's run marker (output/executing) is in the folder\n"
        "\n"
        "Names are stored in Latin-1 and printed as UTF-8. In --csv output a field holding a\n"
        "comma or a quote is quoted (\"...\", quotes doubled). Journal categories this program\n"
        "does not know are shown after the others, with a warning. Impossible values (a\n"
        "negative lifetime, a date that cannot be) are flagged.\n"
        "\n"
        "Exit status: 0 success; 1 a missing, foreign or damaged file (explained in one line;\n"
        "from a truncated high-score file the whole entries before the damage are still\n"
        "printed), standard output could not be written, or a settlement refused or not\n"
        "saved (nothing changed; when only the journal could not be written the settlement\n"
        "stands, and it says so); 2 wrong arguments.\n");
}

// The stored Latin-1 text as UTF-8 (ASCII passes unchanged).
std::string Utf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xc0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return out;
}

// One comma-separated field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// Reads the file; prints why it cannot be used and returns false when it cannot.
bool ReadRecordFile(const char* path, std::vector<uint8_t>& bytes) {
    if (const std::string problem = FileCheck::InputProblem(path);
        !problem.empty() && problem != "no such file") {
        fprintf(stderr, "gbrecords: %s: %s\n", path, problem.c_str());
        return false;
    }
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

std::string EntryLabel(const std::string& category, const SJournalEntry& entry) {
    return entry.subName.empty() ? category : category + " ( " + entry.subName + " )";
}

int ShowJournal(const char* path, bool comma) {
    std::vector<uint8_t> bytes;
    CJournal journal;
    if (!ReadRecordFile(path, bytes) || !Explain(path, journal.LoadImage(bytes), "journal")) {
        return kExitBadFile;
    }
    // Categories the file holds that this program does not keep: LoadImage drops them, but an
    // operator must see everything the audit record holds.
    CJournal::SParsedJournal stored;
    CJournal::Parse(bytes, stored);
    std::vector<const CJournal::SParsedCategory*> unknown;
    for (const CJournal::SParsedCategory& category : stored.categories) {
        bool known = false;
        for (const SJournalCategory& ours : journal.Categories()) {
            known = known || strcasecmp(ours.name, category.name.c_str()) == 0;
        }
        if (!known) {
            unknown.push_back(&category);
            fprintf(stderr,
                    "gbrecords: %s: warning: category \"%s\" is not one this program keeps; "
                    "shown last\n",
                    path, Utf8(category.name).c_str());
        }
    }
    if (!comma) {
        std::string text = journal.FormatText();
        const size_t dashes = text.rfind('\n', text.size() - 2);
        std::string extra;
        for (const CJournal::SParsedCategory* category : unknown) {
            for (const SJournalEntry& entry : category->entries) {
                extra += EntryLabel(category->name, entry) + ", " + std::to_string(entry.value) +
                         "   (unknown category)\n";
            }
        }
        // The unknown categories go before the closing line of dashes.
        text.insert(dashes == std::string::npos ? text.size() : dashes + 1, extra);
        const std::string shown = Utf8(text);
        fwrite(shown.data(), 1, shown.size(), stdout);
        return 0;
    }
    // The export's comma form, every field quoted where it must be.
    const std::string exported = journal.FormatComma();
    // Its heading row as exported: its comma separates the version from the journal number.
    printf("%s\n", Utf8(exported.substr(0, exported.find('\n'))).c_str());
    // The export's layout: a lone total as "name,value", a total with sub-counts as "name, value".
    auto rows = [](const std::string& name, const std::vector<SJournalEntry>& entries) {
        for (const SJournalEntry& entry : entries) {
            const bool total = entry.subName.empty();
            printf("%s,%s%d\n", CsvField(Utf8(EntryLabel(name, entry))).c_str(),
                   total && entries.size() > 1 ? " " : "", entry.value);
        }
    };
    for (const SJournalCategory& category : journal.Categories()) {
        rows(category.name, category.entries);
    }
    for (const CJournal::SParsedCategory* category : unknown) {
        rows(category->name, category->entries);
    }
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

// What makes a stored date impossible, or nothing.
const char* ImpossibleDate(const SDateTime& d) {
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) {
        return "impossible date";
    }
    if (d.hour > 23 || d.minute > 59 || d.second > 59) {
        return "impossible time";
    }
    return nullptr;
}

int ShowHighScores(const char* path) {
    std::vector<uint8_t> bytes;
    CHighScores table(CHighScores::kInitialCapacity);
    if (!ReadRecordFile(path, bytes)) {
        return kExitBadFile;
    }
    const ERecordStatus status = table.LoadImage(bytes);
    int result = 0;
    if (status == ERecordStatus::Damaged && table.Count() == 0) {
        return Explain(path, status, "high-score") ? 0 : kExitBadFile;
    }
    if (status == ERecordStatus::Damaged) {
        // The whole entries before the damage are still worth showing.
        fprintf(stderr,
                "gbrecords: %s: damaged: truncated or holding a length out of range; showing the "
                "%d whole entries before the damage\n",
                path, table.Count());
        result = kExitBadFile;
    } else if (!Explain(path, status, "high-score")) {
        return kExitBadFile;
    }
    // Show every stored entry, however many the file holds.
    table.SetCapacity(table.Count());
    if (table.Count() == 0) {
        printf("(no entries)\n");
        return result;
    }
    printf("%-4s %-24s %11s  %-19s  %s\n", "pos", "name", "score", "date", "lifetime left");
    for (int32_t i = 0; i < table.Count(); ++i) {
        const SHighScoreEntry* entry = table.GetEntry(i);
        const SDateTime* d = CHighScores::GetDateTime(entry);
        char lifetime[64] = "never expires";
        if (entry->lifetime < 0) {
            snprintf(lifetime, sizeof lifetime, "%d s (impossible: negative)", entry->lifetime);
        } else if (entry->lifetime != 0) {
            snprintf(lifetime, sizeof lifetime, "%d s", entry->lifetime);
        }
        // Pad by characters, not bytes: a UTF-8 name is longer in bytes than on screen.
        std::string name = Utf8(entry->name);
        for (size_t shown = entry->name.size(); shown < 24; ++shown) {
            name += ' ';
        }
        const char* date = ImpossibleDate(*d);
        const std::string flag = date != nullptr ? std::string("  (") + date + ")" : "";
        printf("%-4d %s %11d  %02u/%02u/%04u %02u:%02u:%02u  %s%s\n", i + 1, name.c_str(),
               entry->score, d->day, d->month, d->year, d->hour, d->minute, d->second, lifetime,
               flag.c_str());
    }
    return result;
}

int ShowOwed(const char* path) {
    std::vector<uint8_t> bytes;
    COwedPayments owed;
    if (!ReadRecordFile(path, bytes) ||
        !Explain(path, COwedPayments::Decode(bytes, owed), "owed payments")) {
        return kExitBadFile;
    }
    fputs(FormatOwedPayments(owed).c_str(), stdout);
    return 0;
}

// A whole positive entry id, or 0.
int32_t ParseId(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    errno = 0;
    const long long value = strtoll(text.c_str(), nullptr, 10);
    return errno == 0 && value > 0 && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

int Settle(const char* path, int32_t id, bool paid) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::filesystem::path marker =
        (folder.empty() ? std::filesystem::path(".") : folder) / "output" / kMarkerName;
    std::error_code error;
    if (std::filesystem::exists(marker, error)) {
        // A running game keeps the record in memory and would write over the settlement, and a
        // prize it records meanwhile could be lost from the file.
        fprintf(stderr,
                "gbrecords: %s: the game is running in this folder (or stopped without closing: "
                "start it and close it once): %s exists; nothing changed\n",
                path, marker.c_str());
        return kExitBadFile;
    }
    std::vector<uint8_t> bytes;
    COwedPayments owed;
    if (!ReadRecordFile(path, bytes) ||
        !Explain(path, COwedPayments::Decode(bytes, owed), "owed payments")) {
        return kExitBadFile;
    }
    // The journal beside the record, when there is one, to carry the counts.
    const std::string journalPath =
        ((folder.empty() ? std::filesystem::path(".") : folder) / CJournal::kFileName).string();
    CJournal journal;
    bool withJournal = false;
    if (std::filesystem::exists(journalPath, error)) {
        std::vector<uint8_t> journalBytes;
        if (!ReadRecordFile(journalPath.c_str(), journalBytes) ||
            !Explain(journalPath.c_str(), journal.LoadImage(journalBytes), "journal")) {
            fprintf(stderr, "gbrecords: %s: nothing changed\n", path);
            return kExitBadFile;
        }
        withJournal = true;
    }
    const SOwedPayment* entry = owed.Find(id);
    const int32_t amount = entry != nullptr ? entry->amount : 0;
    const EOwedState state = entry != nullptr ? entry->state : EOwedState::Owed;
    switch (SettleUnconfirmed(owed, path, id, paid)) {
        case ESettleResult::Settled:
            break;
        case ESettleResult::NoSuchEntry:
            fprintf(stderr, "gbrecords: %s: no entry #%d; nothing changed\n", path, id);
            return kExitBadFile;
        case ESettleResult::NotUnconfirmed:
            fprintf(stderr,
                    "gbrecords: %s: entry #%d is %s, not unconfirmed: only an unconfirmed prize "
                    "is settled by hand; nothing changed\n",
                    path, id, OwedStateName(state));
            return kExitBadFile;
        case ESettleResult::NotSaved:
            fprintf(stderr, "gbrecords: %s: cannot be written; nothing changed\n", path);
            return kExitBadFile;
    }
    printf("Entry #%d (%d.%02d) settled as %s: %s\n", id, amount / 100, amount % 100,
           paid ? "paid" : "unpaid",
           paid ? "off the record" : "owed again, paid by the game at its next money poll or boot");
    if (withJournal) {
        if (!SyncOwedJournal(owed, path, journal) || !journal.SaveTo(journalPath)) {
            fprintf(stderr,
                    "gbrecords: %s: the journal's counts could not be written; the game's next "
                    "boot brings them up to date\n",
                    journalPath.c_str());
            return kExitBadFile;
        }
        printf("Journal counts brought up to date in %s\n", journalPath.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool comma = false;
    int settlements = 0;
    bool paid = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintHelp(stdout);
            return 0;
        }
        if (strcmp(argv[i], "--csv") == 0) {
            comma = true;
            continue;
        }
        if (strcmp(argv[i], "--paid") == 0 || strcmp(argv[i], "--unpaid") == 0) {
            ++settlements;
            paid = strcmp(argv[i], "--paid") == 0;
            continue;
        }
        args.push_back(argv[i]);
    }
    const bool settle = !args.empty() && args[0] == "settle";
    if (args.size() != (settle ? 3u : 2u) || (comma && args[0] != "journal") ||
        (settle ? settlements != 1 : settlements != 0)) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const char* path = args[1].c_str();
    int status = -1;
    if (settle) {
        const int32_t id = ParseId(args[2]);
        if (id == 0) {
            fprintf(stderr, "gbrecords: \"%s\" is not an entry number (see gbrecords owed)\n",
                    args[2].c_str());
            return kExitUsage;
        }
        status = Settle(path, id, paid);
    } else if (args[0] == "journal") {
        status = ShowJournal(path, comma);
    } else if (args[0] == "settings") {
        status = ShowSettings(path);
    } else if (args[0] == "highscores") {
        status = ShowHighScores(path);
    } else if (args[0] == "owed") {
        status = ShowOwed(path);
    }
    if (status >= 0) {
        return FileCheck::FinishStandardOutput("gbrecords") || status != 0 ? status : 1;
    }
    fprintf(stderr,
            "gbrecords: unknown record kind \"%s\" (journal, settings, highscores, owed or "
            "settle)\n",
            args[0].c_str());
    return kExitUsage;
}
