// gbrecords: prints a cabinet's operator records for checking, and settles unconfirmed prizes.
//
//   gbrecords journal FILE [--csv]   the journal's text export (or its comma form)
//   gbrecords settings FILE [--ini USER.INI] [--program GAME]
//                                    the payout handles with values and levels, and the stake
//                                    groups' values in force with where each comes from
//   gbrecords highscores FILE        the high-score table
//   gbrecords owed FILE              prizes the platform has not confirmed, reconciled with the
//                                    journal beside the record
//   gbrecords stake FILE             a game's price whose charge a stop left unfinished
//   gbrecords settle FILE ID --paid|--unpaid
//   gbrecords settle FILE --taken|--not-taken
//                                    the operator's settlement of an unconfirmed prize or stake
//
// Only settle changes a file. A file that is missing, foreign or damaged gets a one-line
// explanation on stderr and exit 1; wrong arguments exit 2 with one line saying what is wrong.
// Money is shown in pence ("p"), as the journal counts it; dates as YYYY-MM-DD HH:MM:SS.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/OutputFile.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "tools/gbrecords/Records.h"

namespace {

using namespace gbrecords;

// Writes the full usage text to out; main calls it with stdout for --help and -h, which exit 0
// before any other argument is checked.
void PrintHelp(FILE* out) {
    fprintf(
        out,
        "Usage: gbrecords journal FILE [--csv]\n"
        "       gbrecords settings FILE [--ini USER.INI] [--program GAME]\n"
        "       gbrecords highscores FILE\n"
        "       gbrecords owed FILE\n"
        "       gbrecords stake FILE\n"
        "       gbrecords settle FILE ID --paid|--unpaid\n"
        "       gbrecords settle FILE --taken|--not-taken\n"
        "Prints a Gravebeat cabinet's records; only settle changes a file. Money is in pence\n"
        "(\"p\"), as the journal counts it; dates are YYYY-MM-DD HH:MM:SS.\n"
        "\n"
        "  journal     the journal (Journal.dat) as its text export; --csv gives the comma form\n"
        "  settings    every payout handle (GameSettings.dat) with its value in pence and its\n"
        "              level, then each stake group's price, maximum prize and payout\n"
        "              percentage as the game uses them, and where each comes from: User.ini's\n"
        "              PRICEOFPLAY, MAXIMUMPRIZE and PAYOUTPERCENTAGE lists, read only when the\n"
        "              game's build keys 8, 9 and 7 are 0, else the built-in values. User.ini is\n"
        "              the one beside FILE or in the folder above it (the game's working\n"
        "              folder holds it and the data folder variable/), or --ini; the build keys\n"
        "              are those of the game program beside this tool, or --program (as\n"
        "              buildconfig show prints them)\n"
        "  highscores  the high-score table (HighScores.dat): position, name, score, date (the\n"
        "              cabinet's clock) and remaining lifetime\n"
        "  owed        prizes the money platform has not confirmed (OwedPayments.dat): each\n"
        "              with its amount, state, game and time (UTC), then the totals by state.\n"
        "              \"owed\" is paid again by the game at its next chance, and so is\n"
        "              \"decided\" (a game stopped before its cash out sent it); \"unconfirmed\"\n"
        "              may have been paid and is for the operator to settle, and so are\n"
        "              \"sending\" and \"resending\" (a game stopped in the middle of the\n"
        "              payment), which the game's next boot makes unconfirmed.\n"
        "              Then the record's counts of prizes not paid at once and what they add up\n"
        "              to, and each compared with the journal's \"Prize Payments\" line in the\n"
        "              Journal.dat beside the record: they agree, or the journal lags behind\n"
        "              (a stop between the two saves; the game's next boot brings it up)\n"
        "  stake       the price of a game whose charge a stop left unfinished\n"
        "              (PendingStake.dat, there only then): \"unconfirmed\", the platform was\n"
        "              asked and no answer came, so it may or may not have taken it (the next\n"
        "              boot counts it under \"Stake Charges\" as unconfirmed), or \"taken\", not\n"
        "              yet in the journal (the next boot records it); then the journal's\n"
        "              stake lines from the Journal.dat beside it\n"
        "  settle      settles by hand, after checking the money platform's own record:\n"
        "              the unconfirmed prize ID of FILE (OwedPayments.dat):\n"
        "                --paid    the platform did pay it: it leaves the record and is counted\n"
        "                          as \"Settled Paid\"\n"
        "                --unpaid  the platform surely did not pay it: it becomes owed again\n"
        "                          and the game pays it at its next money poll or boot; counted\n"
        "                          as \"Settled Unpaid\". When in doubt, do not use --unpaid:\n"
        "                          a prize the platform did pay would be paid twice\n"
        "              or the pending stake of FILE (PendingStake.dat):\n"
        "                --taken     the platform did take it: recorded as the game records a\n"
        "                            bought game (\"Total Game Plays\", \"CashIn\", the level's\n"
        "                            \"Game Plays\" and the payout handles), once\n"
        "                --not-taken the platform surely did not take it: the record goes and\n"
        "                            nothing is charged (refused for a stake the platform\n"
        "                            confirmed)\n"
        "                each counted under \"Stake Charges\" as \"Settled Taken\" or \"Settled\n"
        "                Not Taken\".\n"
        "              Only an unconfirmed entry can be settled. The record is rewritten whole\n"
        "              or not at all; the journal beside it (Journal.dat in the same folder),\n"
        "              when there is one, is brought up to date after it (a stop in between is\n"
        "              mended by the game's next boot). Stop the game first: settle refuses\n"
        "              while the game's run marker (output/executing) is in the folder\n"
        "\n"
        "Names are stored in Latin-1 and printed as UTF-8. In --csv output a field holding a\n"
        "comma or a quote is quoted (\"...\", quotes doubled). Journal categories this program\n"
        "does not know are shown after the others, with a warning. Impossible values (a\n"
        "negative lifetime, a date that cannot be) are flagged.\n"
        "\n"
        "Exit status: 0 success; 1 a missing, foreign or damaged file (explained in one line;\n"
        "from a truncated high-score file the whole entries before the damage are still\n"
        "printed, and owed prizes are shown when only the journal beside them is bad),\n"
        "standard output could not be written, or a settlement refused or not saved\n"
        "(nothing changed; when only the journal could not be written the settlement\n"
        "stands, and it says so); 2 wrong arguments (one line says what is wrong).\n");
}

// Every argument error goes through here, so each one is a single stderr line and exit status 2.
int Usage(const std::string& message) {
    fprintf(stderr, "gbrecords: %s (see --help)\n", message.c_str());
    return 2;
}

// One comma-separated field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
    // Fields with none of these characters pass through unchanged; for example, abc stays abc.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    // Each quote is doubled inside the surrounding quotes, so a"b becomes "a""b" and 1,2 becomes
    // "1,2".
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string EntryLabel(const std::string& category, const SJournalEntry& entry) {
    // A total (empty sub-name) is shown by its category name alone; a sub-count reads like "Stake
    // Charges ( Settled Taken )", the same form StakeLines prints.
    return entry.subName.empty() ? category : category + " ( " + entry.subName + " )";
}

int ShowJournal(const char* path, bool comma) {
    std::vector<uint8_t> bytes;
    CJournal journal;
    // LoadImage must succeed first; Explain turns any other status into the one-line explanation
    // and a false result.
    if (!ReadRecordFile(path, bytes) || !Explain(path, journal.LoadImage(bytes), "journal")) {
        return kExitBadFile;
    }
    // Categories the file holds that this program does not keep: LoadImage drops them, but an
    // operator must see everything the audit record holds.
    CJournal::SParsedJournal stored;
    // Parsed a second time to reach the raw category list, which includes the categories LoadImage
    // drops.
    CJournal::Parse(bytes, stored);
    std::vector<const CJournal::SParsedCategory*> unknown;
    for (const CJournal::SParsedCategory& category : stored.categories) {
        bool known = false;
        for (const SJournalCategory& ours : journal.Categories()) {
            // Names are compared without regard to case, so a stored "CASHIN" counts as a known
            // "CashIn".
            known = known || strcasecmp(ours.name, category.name.c_str()) == 0;
        }
        if (!known) {
            unknown.push_back(&category);
            // Each unknown category gets its own warning on stderr, which leaves stdout holding
            // only the export.
            fprintf(stderr,
                    "gbrecords: %s: warning: category \"%s\" is not one this program keeps; "
                    "shown last\n",
                    path, Utf8(category.name).c_str());
        }
    }
    if (!comma) {
        std::string text = journal.FormatText();
        // The search starts two characters from the end, so the final newline is skipped and the
        // one found is the newline before the last line; for text ending "...\n-----\n" the insert
        // point is just after it, at the start of the dashes.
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
        // Converted to UTF-8 as a whole after the insert, so unknown category names are converted
        // too, and fwrite writes exactly the converted bytes.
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
            // A total gets a space after its comma only when its category also holds sub-counts: a
            // lone total prints "Name,5", while in a category with sub-counts the total prints
            // "Name, 5" and each sub-count "Name ( Sub ),3".
            printf("%s,%s%d\n", CsvField(Utf8(EntryLabel(name, entry))).c_str(),
                   total && entries.size() > 1 ? " " : "", entry.value);
        }
    };
    for (const SJournalCategory& category : journal.Categories()) {
        rows(category.name, category.entries);
    }
    // Unknown categories come after every known one, in the order the file stores them.
    for (const CJournal::SParsedCategory* category : unknown) {
        rows(category->name, category->entries);
    }
    return 0;
}

// What makes a stored date impossible, or nothing.
const char* ImpossibleDate(const SDateTime& d) {
    // Each field is checked only against its fixed range, so a day of 31 passes in any month.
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
    // With nothing whole to show, a damaged table gets the ordinary one-line explanation, and
    // Explain's result gives the exit status.
    if (status == ERecordStatus::Damaged && table.Count() == 0) {
        return Explain(path, status, "high-score") ? 0 : kExitBadFile;
    }
    if (status == ERecordStatus::Damaged) {
        // The whole entries before the damage are still worth showing.
        fprintf(stderr,
                "gbrecords: %s: damaged: truncated or holding a length out of range; showing the "
                "%d whole entries before the damage\n",
                path, table.Count());
        // The partial table is still printed, but the exit status becomes 1 so scripts see the
        // damage.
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
        // A lifetime of 0 keeps the "never expires" text; any positive value is shown in seconds.
        if (entry->lifetime < 0) {
            snprintf(lifetime, sizeof lifetime, "%d s (impossible: negative)", entry->lifetime);
        } else if (entry->lifetime != 0) {
            snprintf(lifetime, sizeof lifetime, "%d s", entry->lifetime);
        }
        // Pad by characters, not bytes: a UTF-8 name is longer in bytes than on screen.
        std::string name = Utf8(entry->name);
        // The loop counts entry->name.size(), the stored Latin-1 length with one byte per
        // character, and pads up to 24 columns, while the UTF-8 copy may be longer in bytes.
        for (size_t shown = entry->name.size(); shown < 24; ++shown) {
            name += ' ';
        }
        const char* date = ImpossibleDate(*d);
        // An impossible date is still printed as stored, with the reason added after the lifetime.
        const std::string flag = date != nullptr ? std::string("  (") + date + ")" : "";
        printf("%-4d %s %11d  %s  %s%s\n", i + 1, name.c_str(), entry->score,
               DateText(d->year, d->month, d->day, d->hour, d->minute, d->second).c_str(), lifetime,
               flag.c_str());
    }
    return result;
}

// A whole positive entry id, or 0.
int32_t ParseId(const std::string& text) {
    // Only plain digits are accepted, so "+5", " 5", "5x" and an empty string all give 0, while
    // "007" gives 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    errno = 0;
    const long long value = strtoll(text.c_str(), nullptr, 10);
    // 0 doubles as the failure value: "0" itself is refused, and so is anything above INT32_MAX,
    // such as "3000000000", or a value strtoll reports as out of range.
    return errno == 0 && value > 0 && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool comma = false;
    std::vector<std::string> decisions;  // --paid, --unpaid, --taken, --not-taken
    SConfigSources sources;
    bool configNamed = false;
    // Options may come anywhere among the positional arguments; only --help stops the scan early.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp(stdout);
            return 0;
        }
        if (arg == "--csv") {
            comma = true;
        } else if (arg == "--paid" || arg == "--unpaid" || arg == "--taken" ||
                   arg == "--not-taken") {
            decisions.push_back(arg);
        } else if (arg == "--ini" || arg == "--program") {
            // A missing or empty value for --ini or --program is refused here, before the kind is
            // known.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                return Usage(arg + " needs a file");
            }
            (arg == "--ini" ? sources.ini : sources.program) = argv[++i];
            configNamed = true;
        } else if (arg.size() > 1 && arg[0] == '-' && ParseId(arg.substr(1)) == 0) {
            return Usage("unknown option " + arg);
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) {
        return Usage("name a record kind: journal, settings, highscores, owed, stake or settle");
    }
    const std::string& kind = args[0];
    const char* const kinds[] = {"journal", "settings", "highscores", "owed", "stake", "settle"};
    if (std::none_of(std::begin(kinds), std::end(kinds),
                     [&](const char* k) { return kind == k; })) {
        return Usage("unknown record kind \"" + kind +
                     "\" (journal, settings, highscores, owed, stake or settle)");
    }
    // Option checks come after the kind is known, so the message can say which kind an option
    // belongs to.
    if (comma && kind != "journal") {
        return Usage("--csv is for journal only");
    }
    if (configNamed && kind != "settings") {
        return Usage("--ini and --program are for settings only");
    }
    if (kind != "settle") {
        if (!decisions.empty()) {
            return Usage(decisions[0] + " is for settle only");
        }
        // Every kind but settle takes exactly the kind word and one FILE.
        if (args.size() != 2) {
            return Usage(kind + " needs one FILE");
        }
    }
    // The empty path is used only when settle has no FILE, and the settle check below refuses that
    // case before path is used.
    const char* path = args.size() > 1 ? args[1].c_str() : "";
    int status = -1;
    if (kind == "settle") {
        // Exactly one decision word is allowed: --paid or --unpaid needs FILE and ID (three
        // arguments), while --taken or --not-taken needs FILE alone (two).
        const bool prize =
            decisions.size() == 1 && (decisions[0] == "--paid" || decisions[0] == "--unpaid");
        const bool stake = decisions.size() == 1 && !prize;
        if (decisions.size() != 1 || (prize && args.size() != 3) || (stake && args.size() != 2)) {
            return Usage(
                "settle needs FILE ID --paid|--unpaid (a prize) or FILE "
                "--taken|--not-taken (a stake)");
        }
        if (prize) {
            const int32_t id = ParseId(args[2]);
            // ParseId gives 0 for anything that is not a whole positive number, and that is
            // reported as a usage error (2), not a file error.
            if (id == 0) {
                return Usage("\"" + args[2] + "\" is not an entry number (see gbrecords owed)");
            }
            status = SettlePrize(path, id, decisions[0] == "--paid");
        } else {
            status = SettleStake(path, decisions[0] == "--taken");
        }
    } else if (kind == "journal") {
        status = ShowJournal(path, comma);
    } else if (kind == "settings") {
        status = ShowSettings(path, sources);
    } else if (kind == "highscores") {
        status = ShowHighScores(path);
    } else if (kind == "owed") {
        status = ShowOwed(path);
    } else {
        status = ShowStake(path);
    }
    // A command that succeeded keeps its 0 only if standard output could be finished; otherwise
    // the exit is 1. Any nonzero status from the command is kept either way, for example 2 stays 2
    // even when stdout also failed.
    return FileCheck::FinishStandardOutput("gbrecords") || status != 0 ? status : 1;
}
