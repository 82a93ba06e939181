// questiondb: makes, inspects and checks the question database ("DataFile") from the
// human-editable question sources, and converts question exports into that source format.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GiveAway.h"
#include "Import.h"
#include "Layout.h"
#include "Lint.h"
#include "Rules.h"
#include "Source.h"
#include "Text.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/assets/RarArchive.h"
#include "engine/core/OutputFile.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"

namespace {

// Used both as the Options default and as the value the help text prints through its %d.
constexpr int kDefaultKeyLength = 256;

// The help text is passed to printf as a format whose only conversion is the %d for
// kDefaultKeyLength, so any literal percent sign added to it must be written "%%".
void PrintHelp() {
    printf(
        "Usage: questiondb build SOURCE... -o FILE [--key-length N] [--seed N]\n"
        "       questiondb dump FILE\n"
        "       questiondb check FILE|SOURCE... [--min-questions N]\n"
        "       questiondb stats FILE\n"
        "       questiondb layout FILE [--narrow-face FONT] [--pictures DIR]\n"
        "       questiondb import-opentdb JSON -o SOURCE\n"
        "Makes and inspects the question database of Gravebeat.\n"
        "\n"
        "  build           reads question sources (UTF-8 .tsv files: \"@category<TAB>NAME\" "
        "lines,\n"
        "                  then "
        "SUBLEVEL<TAB>QUESTION<TAB>CORRECT<TAB>WRONG<TAB>WRONG[<TAB>WRONG])\n"
        "                  and writes the database FILE in Latin-1, scrambled with a fresh random\n"
        "                  key of N bytes (1-8191, default %d). --seed N makes the key, and so\n"
        "                  the file, repeatable. Nothing is written when a source has a fault.\n"
        "  dump            prints every group and record (texts as UTF-8).\n"
        "  check           reports every group the game can ask for that is missing or empty (or\n"
        "                  holds fewer than N questions), and every record that breaks a content\n"
        "                  rule or gives its answer away (length, echo, accents, article);\n"
        "                  exits with 1 when there is any. FILE may also be the SOURCE .tsv\n"
        "                  files themselves, so that records are named by file and line.\n"
        "                  It also flags form give-aways for the writers to judge (\"give-away\n"
        "                  (RULE)\" lines; flags are not problems and leave the exit status\n"
        "                  alone), each rule on the question, the right answer and the wrong "
        "ones:\n"
        "                    word    the right answer alone shares a significant word with the\n"
        "                            question (4+ letters, not a stop word such as \"which\" or\n"
        "                            \"there\", case and accents ignored, a plural read as its\n"
        "                            singular: \"cities\" = \"city\", \"bees\" = \"bee\")\n"
        "                    type    the right answer alone is numeric, or alone is not (numeric:\n"
        "                            it begins with a digit, after an optional sign or "
        "\xc2\xa3/$)\n"
        "                    length  the right answer is more than 1.8 times as long as the\n"
        "                            longest wrong answer, or less than half the shortest\n"
        "                    letter  the three wrong answers begin with one letter and the right\n"
        "                            answer does not\n"
        "                  and ends with the difficulty mix: questions per category by sub-level\n"
        "                  and by difficulty as the game draws them (Easy 1-2, Medium 3-4, Hard "
        "5,\n"
        "                  Killer 6; Music serves its sub-level 5 as both Hard and Killer).\n"
        "  stats           counts questions per category and sub-level.\n"
        "  layout          lays out every question and answer on the question slab with the\n"
        "                  game's font and layout (wrapped, centred, shrunk from size 32 as far\n"
        "                  as needed; a text below size 18 set in the narrow face FONT when that\n"
        "                  shows it larger, by default the game's Roboto Condensed from\n"
        "                  fonts-roboto-unhinted), prints the smallest size any text needed and\n"
        "                  lists each text that needs a size below 18 or does not fit; exits\n"
        "                  with 1 when any is listed. --pictures DIR draws each question with\n"
        "                  a text in the narrow face or listed, as the slab shows it, into\n"
        "                  DIR/GROUP-N.ppm.\n"
        "  import-opentdb  converts an Open Trivia Database JSON export into a question source;\n"
        "                  true/false questions and texts with no Latin-1 spelling are skipped.\n"
        "\n"
        "FILE may also be an archive (\".dpk\" or \".zip\") holding the member \"DataFile\"; its\n"
        "password is read from the file named by --password-file, is the game's own archive\n"
        "password with --game-password, or comes from DPK_PASSWORD.\n"
        "\n"
        "build warns about questions that appear twice. import-opentdb accepts a byte-order mark\n"
        "and the service's base64 and URL encodings, and explains every record it skips.\n"
        "Output files are written whole and renamed into place; a symbolic link is written where\n"
        "it points, and anything that is not an ordinary file is refused.\n"
        "\n"
        "Exit status: 0 on success, 1 on a fault (unreadable input, problems found by check,\n"
        "texts listed by layout, nothing imported), 2 on a usage error.\n",
        kDefaultKeyLength);
}

// Filled once by ParseOptions and read by whichever command runs. Every command accepts every
// option, and a command simply ignores fields it does not use; empty strings mean "not given".
struct Options {
    std::vector<std::string> positional;
    std::string output;
    std::string passwordFile;
    bool gamePassword = false;
    long keyLength = kDefaultKeyLength;
    bool haveSeed = false;
    unsigned long long seed = 0;
    // With the default of 1, the "fewer than N" test in Check never fires, because a count of 0 is
    // already reported as an empty group.
    long minQuestions = 1;
    std::string narrowFace = qlayout::kNarrowFaceFile;
    std::string pictures;
};

// Accepts only a whole decimal number in [low, high]: "12x", an empty string and ERANGE overflow
// are all refused, and out is left unchanged on failure. Leading whitespace is skipped by strtol
// itself.
bool ParseNumber(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    // Starts at 2 because argv[1] is the command. Options and positional names may appear in any
    // order after it.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the following argument by advancing i, so "-o --seed" takes "--seed" as the
        // output name; a missing value is reported here and the caller returns false.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "questiondb: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "-o") {
            const char* v = value("-o");
            if (v == nullptr) {
                return false;
            }
            options.output = v;
        } else if (arg == "--key-length") {
            const char* v = value("--key-length");
            if (v == nullptr) {
                return false;
            }
            if (!ParseNumber(v, questiondb::kMinKeyLength, questiondb::kMaxKeyLength,
                             options.keyLength)) {
                fprintf(stderr, "questiondb: --key-length takes a number from %d to %d\n",
                        questiondb::kMinKeyLength, questiondb::kMaxKeyLength);
                return false;
            }
        } else if (arg == "--seed") {
            const char* v = value("--seed");
            if (v == nullptr) {
                return false;
            }
            char* end = nullptr;
            errno = 0;
            // strtoull accepts a leading minus and wraps the value to a large unsigned number, so
            // a '-' in the first character is refused separately.
            if ((options.seed = strtoull(v, &end, 10), errno != 0) || end == v || *end != '\0' ||
                v[0] == '-') {
                fprintf(stderr, "questiondb: --seed takes a non-negative number\n");
                return false;
            }
            options.haveSeed = true;
        } else if (arg == "--min-questions") {
            const char* v = value("--min-questions");
            if (v == nullptr) {
                return false;
            }
            if (!ParseNumber(v, 1, 1000000, options.minQuestions)) {
                fprintf(stderr, "questiondb: --min-questions takes a number from 1\n");
                return false;
            }
        } else if (arg == "--narrow-face") {
            const char* v = value("--narrow-face");
            if (v == nullptr) {
                return false;
            }
            options.narrowFace = v;
        } else if (arg == "--pictures") {
            const char* v = value("--pictures");
            if (v == nullptr) {
                return false;
            }
            options.pictures = v;
        } else if (arg == "--game-password") {
            options.gamePassword = true;
        } else if (arg == "--password-file") {
            const char* v = value("--password-file");
            if (v == nullptr) {
                return false;
            }
            options.passwordFile = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            fprintf(stderr, "questiondb: unknown option %s (see --help)\n", arg.c_str());
            return false;
        } else {
            options.positional.push_back(arg);
        }
    }
    return true;
}

// Prints its own message only for a FileCheck input problem; a plain open or read failure returns
// false silently, leaving the report to the caller.
bool ReadWholeFile(const std::string& path, std::string& text) {
    if (const std::string problem = FileCheck::InputProblem(path); !problem.empty()) {
        fprintf(stderr, "questiondb: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Reads every byte up to end of file; binary mode keeps "\r" bytes as they are.
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes beside the target and renames, so a failed run never leaves half a file.
bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::string error;
    if (!COutputFile::WriteWhole(path, data, size, &error)) {
        fprintf(stderr, "questiondb: cannot write %s\n", error.c_str());
        return false;
    }
    return true;
}

// Checked before any work, so that a refused output costs nothing.
bool OutputAllowed(const std::string& path) {
    if (const std::string problem = FileCheck::OutputProblem(path); !problem.empty()) {
        fprintf(stderr, "questiondb: cannot write %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    return true;
}

// user carries the password's C string. On a password request, snprintf copies it into the p1
// buffer of p2 bytes, truncating and terminating it; every message returns 0.
int PasswordCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    if (message == UCM_NEEDPASSWORD && p2 > 0) {
        snprintf(reinterpret_cast<char*>(p1), static_cast<size_t>(p2), "%s",
                 reinterpret_cast<const char*>(user));
    }
    return 0;
}

// Why the member "DataFile" of a RAR archive could not be read, in an operator's words.
std::string ArchiveReason(const std::string& path, const std::string& password) {
    // Opens the archive a second time only to explain a failure; the comment buffer is handed over
    // but not read afterwards.
    RAROpenArchiveDataEx open{};
    char comment[16];
    open.ArcName = path.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment;
    open.CmtBufSize = sizeof comment;
    RarHandle handle = RAROpenArchiveEx(&open);
    if (handle == nullptr) {
        return "not a RAR archive we can read";
    }
    // The password pointer stays valid for the handle's whole life because the handle is closed
    // before this function returns.
    RARSetCallback(handle, PasswordCallback, reinterpret_cast<intptr_t>(password.c_str()));
    std::string reason;
    RARHeaderData header;
    int code;
    // Members other than "DataFile" are skipped. When it is found, RAR_TEST decompresses it
    // without writing anything, which reveals a wrong password or damaged data. If the loop ends
    // without finding it, code holds the end-of-archive or read error that stopped the walk.
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        if (!RarMemberNameMatches(header.FileName, "DataFile")) {
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        code = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
        break;
    }
    // The error text is copied before RARCloseArchive frees the handle.
    const std::string text = RARGetLastErrorText(handle);
    RARCloseArchive(handle);
    // A wrong password is recognised either by its return code or by "password" appearing in the
    // library's error text.
    if (code == ERAR_MISSING_PASSWORD || text.find("password") != std::string::npos) {
        return "encrypted: wrong or missing password";
    }
    if (code == ERAR_END_ARCHIVE) {
        return "the archive holds no member \"DataFile\"";
    }
    return code == ERAR_SUCCESS ? std::string("the member \"DataFile\" could not be read")
                                : "the member \"DataFile\" could not be read: " + text;
}

// Opens the one positional FILE as a QuestionBank and prints the reason when it cannot, so callers
// only have to return their status.
bool LoadBank(const Options& options, QuestionBank& bank) {
    if (options.positional.size() != 1) {
        fprintf(stderr, "questiondb: name one database FILE (see --help)\n");
        return false;
    }
    const std::string& path = options.positional[0];
    std::string password;
    // Password precedence: --password-file, then --game-password, then the DPK_PASSWORD
    // environment variable; with none of them, the password is empty.
    if (!options.passwordFile.empty()) {
        if (!ReadWholeFile(options.passwordFile, password)) {
            fprintf(stderr, "questiondb: cannot read %s\n", options.passwordFile.c_str());
            return false;
        }
        // Trailing CR and LF are stripped so a password file written with a final newline works;
        // any other trailing whitespace stays part of the password.
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
            password.pop_back();
        }
    } else if (options.gamePassword) {
        password = GetGameArchivePassword();
    } else if (const char* env = getenv("DPK_PASSWORD")) {
        password = env;
    }
    // Every input problem except "no such file" stops here; a missing file goes on to
    // ReadFileBytes, whose error is printed instead.
    if (const std::string problem = FileCheck::InputProblem(path);
        !problem.empty() && problem != "no such file") {
        fprintf(stderr, "questiondb: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // Only a ".dpk" suffix, in any letter case, gets the detailed RAR explanation; for every other
    // name the loader's own error text is printed.
    const bool rar = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".dpk") == 0;
    if (!QuestionBank::ReadFileBytes(path.c_str(), password.c_str(), bytes, &error)) {
        fprintf(stderr, "questiondb: %s: %s\n", path.c_str(),
                rar ? ArchiveReason(path, password).c_str() : error.c_str());
        return false;
    }
    if (!bank.LoadBytes(std::move(bytes), &error)) {
        fprintf(stderr, "questiondb: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Order matters: arguments, then the output check before any reading, then every source read with
// all faults collected, then a refusal on any fault or on zero records, then the duplicate
// warnings, grouping, key and write. Nothing is written unless every step before the write
// succeeds.
int Build(const Options& options) {
    if (options.positional.empty() || options.output.empty()) {
        fprintf(stderr, "questiondb build: name the SOURCE files and -o FILE (see --help)\n");
        return 2;
    }
    if (!OutputAllowed(options.output)) {
        return 1;
    }
    std::vector<qsource::Record> records;
    std::vector<std::string> errors;
    for (const std::string& source : options.positional) {
        qsource::ReadSource(source, records, errors);
    }
    for (const std::string& error : errors) {
        fprintf(stderr, "%s\n", error.c_str());
    }
    if (!errors.empty()) {
        fprintf(stderr, "questiondb build: %zu faults; %s not written\n", errors.size(),
                options.output.c_str());
        return 1;
    }
    if (records.empty()) {
        fprintf(stderr, "questiondb build: the sources hold no questions; %s not written\n",
                options.output.c_str());
        return 1;
    }
    // The game may ask the same question twice in a night: worth a warning, not a refusal.
    std::map<std::string, std::string> firstSeen;
    // Questions are compared after trimming spaces and folding case, so " Who wrote it?" and "who
    // wrote it?" match while differing accents do not. The map keeps the first location, so every
    // later copy is reported against the first.
    for (const qsource::Record& record : records) {
        if (record.fields.empty()) {
            continue;
        }
        const std::string key = qtext::FoldLatin1(qtext::Trim(record.fields[0]));
        const auto [it, fresh] = firstSeen.emplace(key, record.where);
        if (!fresh) {
            fprintf(stderr, "questiondb build: warning: %s: the same question as %s: %s\n",
                    record.where.c_str(), it->second.c_str(),
                    qtext::Latin1ToUtf8(record.fields[0]).c_str());
        }
    }
    const std::vector<questiondb::Group> groups = qsource::GroupRecords(records);

    // A given --seed makes the generator, and so the key and the file bytes, repeatable; otherwise
    // four random_device words feed a seed_seq.
    std::mt19937_64 generator;
    if (options.haveSeed) {
        generator.seed(options.seed);
    } else {
        std::random_device device;
        std::seed_seq seeds{device(), device(), device(), device()};
        generator.seed(seeds);
    }
    std::vector<uint8_t> key(static_cast<size_t>(options.keyLength));
    for (uint8_t& byte : key) {
        // Each key byte is the top 8 bits of one 64-bit draw, and keyLength is already limited to
        // the database's allowed range by ParseOptions.
        byte = static_cast<uint8_t>(generator() >> 56);
    }
    const std::vector<uint8_t> file = questiondb::WriteDatabase(groups, key);
    if (!WriteWholeFile(options.output, file.data(), file.size())) {
        return 1;
    }
    printf("questiondb: wrote %s: %zu questions in %zu groups, key of %ld bytes\n",
           options.output.c_str(), records.size(), groups.size(), options.keyLength);
    return 0;
}

// Tabs and newlines are escaped as "\t" and "\n" so each record stays one tab-separated output
// line; the result is then converted from Latin-1 to UTF-8. A backslash already in the text is not
// escaped.
std::string Printable(const char* latin1) {
    std::string out;
    for (const char* p = latin1; *p != '\0'; ++p) {
        if (*p == '\t') {
            out += "\\t";
        } else if (*p == '\n') {
            out += "\\n";
        } else {
            out += *p;
        }
    }
    return qtext::Latin1ToUtf8(out);
}

// Prints "# " header lines, then one "GROUP<TAB>INDEX<TAB>field..." line per record. SelectAt must
// come first because FieldCount and Field read the selected record.
int Dump(const Options& options) {
    if (options.positional.size() != 1) {
        fprintf(stderr, "questiondb: name one database FILE (see --help)\n");
        return 2;
    }
    QuestionBank bank;
    if (!LoadBank(options, bank)) {
        return 1;
    }
    printf("# %d groups, %lld questions\n", bank.GroupCount(),
           static_cast<long long>(bank.TotalQuestions()));
    for (int32_t g = 0; g < bank.GroupCount(); ++g) {
        const std::string name = Printable(bank.GroupName(g));
        printf("# %s: %d questions\n", name.c_str(), bank.GroupQuestionCount(g));
        for (int32_t q = 0; q < bank.GroupQuestionCount(g); ++q) {
            bank.SelectAt(g, q);
            printf("%s\t%d", name.c_str(), q);
            for (int32_t f = 0; f < bank.FieldCount(); ++f) {
                printf("\t%s", Printable(bank.Field(f)).c_str());
            }
            printf("\n");
        }
    }
    return 0;
}

// One group as check reads it, from a database or from sources, with where each record is.
struct CheckedGroup {
    std::string name;  // 8-bit text
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> where;  // "[Group] #N" in a database, "file:line" in a source
};

// The suffix test is case-insensitive, so "Sport.TSV" counts as a source.
bool IsSourceName(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".tsv") == 0;
}

// The groups of the database FILE, in file order.
bool ReadCheckedDatabase(const Options& options, std::vector<CheckedGroup>& groups) {
    QuestionBank bank;
    if (!LoadBank(options, bank)) {
        return false;
    }
    for (int32_t g = 0; g < bank.GroupCount(); ++g) {
        CheckedGroup group;
        group.name = bank.GroupName(g);
        const std::string shown = qtext::Latin1ToUtf8(group.name);
        for (int32_t q = 0; q < bank.GroupQuestionCount(g); ++q) {
            bank.SelectAt(g, q);
            std::vector<std::string> fields;
            for (int32_t f = 0; f < bank.FieldCount(); ++f) {
                // The length is passed explicitly, so a field is not cut short at an embedded NUL
                // byte.
                fields.emplace_back(bank.Field(f), bank.FieldLength(f));
            }
            group.records.push_back(std::move(fields));
            group.where.push_back(shown + " #" + std::to_string(q));
        }
        groups.push_back(std::move(group));
    }
    return true;
}

// The groups the sources make, as build would make them; each fault of a source is a problem.
void ReadCheckedSources(const Options& options, std::vector<CheckedGroup>& groups,
                        std::vector<std::string>& faults) {
    std::vector<qsource::Record> records;
    for (const std::string& source : options.positional) {
        qsource::ReadSource(source, records, faults);
    }
    // Keyed like GroupRecords, so the groups come out in the same order build would write them;
    // assigning the name on every record sets the same value each time.
    std::map<std::pair<int, int>, CheckedGroup> byName;
    for (const qsource::Record& record : records) {
        CheckedGroup& group = byName[{record.category, record.subLevel}];
        group.name = questiondb::GroupName(
            questiondb::kCategoryNames[static_cast<size_t>(record.category)], record.subLevel);
        group.records.push_back(record.fields);
        group.where.push_back(record.where);
    }
    for (auto& [key, group] : byName) {
        groups.push_back(std::move(group));
    }
}

// Questions per category by sub-level and by the difficulty the selection draws them for.
void PrintDifficultyMix(const std::vector<CheckedGroup>& groups) {
    // Indexed by category and then sub-level 1..kMaxSubLevel, with column 0 unused; groups whose
    // names do not parse or fall outside these ranges are not counted.
    int64_t counts[questiondb::kCategoryCount][questiondb::kMaxSubLevel + 1] = {};
    for (const CheckedGroup& group : groups) {
        std::string category;
        int subLevel = 0;
        if (!questiondb::ParseGroupName(group.name, category, subLevel)) {
            continue;
        }
        const int c = questiondb::CategoryIndex(category);
        if (c >= 0 && subLevel >= 1 && subLevel <= questiondb::kMaxSubLevel) {
            counts[c][subLevel] += static_cast<int64_t>(group.records.size());
        }
    }
    printf(
        "difficulty mix (questions per category by sub-level, and by difficulty: Easy = 1 and 2, "
        "Medium = 3 and 4, Hard = 5, Killer = 6; Music's Killer questions are its sub-level 5, "
        "marked *):\n");
    printf("%-18s", "category");
    for (int s = 1; s <= questiondb::kMaxSubLevel; ++s) {
        printf("%6d", s);
    }
    for (const char* difficulty : questiondb::kDifficultyNames) {
        printf("%8s", difficulty);
    }
    printf("%8s\n", "total");
    for (int c = 0; c < questiondb::kCategoryCount; ++c) {
        const int64_t* row = counts[c];
        printf("%-18s", questiondb::kCategoryNames[c]);
        int64_t total = 0;
        for (int s = 1; s <= questiondb::kMaxSubLevel; ++s) {
            // A "-" marks a sub-level above the category's maximum that holds nothing; if a stray
            // group does exist there, its count is shown instead.
            if (s > questiondb::MaxSubLevelOf(c) && row[s] == 0) {
                printf("%6s", "-");
            } else {
                printf("%6lld", static_cast<long long>(row[s]));
            }
            total += row[s];
        }
        // Any category whose maximum sub-level is below kMaxSubLevel shows its sub-level 5 in both
        // the Hard and the Killer columns. With row[5] = 10, Hard shows 10 and Killer shows "10*",
        // so such a row's difficulty columns add up to more than its total.
        const bool music = questiondb::MaxSubLevelOf(c) < questiondb::kMaxSubLevel;
        const std::string killer = music ? std::to_string(row[5]) + "*" : std::to_string(row[6]);
        printf("%8lld%8lld%8lld%8s%8lld\n", static_cast<long long>(row[1] + row[2]),
               static_cast<long long>(row[3] + row[4]), static_cast<long long>(row[5]),
               killer.c_str(), static_cast<long long>(total));
    }
}

// Reads either one database or a set of sources into CheckedGroups and then runs the same checks
// on both. Problems are counted and set the exit status; give-away flags and warnings are printed
// but never counted.
int Check(const Options& options) {
    if (options.positional.empty()) {
        fprintf(stderr, "questiondb check: name one database FILE or the SOURCE files\n");
        return 2;
    }
    // The mode is chosen by the first name alone: if it ends in ".tsv", every positional name is
    // read as a source.
    const bool sources = IsSourceName(options.positional[0]);
    if (!sources && options.positional.size() != 1) {
        fprintf(stderr, "questiondb check: name one database FILE (or SOURCE .tsv files)\n");
        return 2;
    }
    std::vector<CheckedGroup> groups;
    std::vector<std::string> faults;
    if (sources) {
        ReadCheckedSources(options, groups, faults);
    } else if (!ReadCheckedDatabase(options, groups)) {
        return 1;
    }
    int problems = 0;
    auto problem = [&](const std::string& text) {
        printf("%s\n", text.c_str());
        ++problems;
    };
    // Source faults come first and count as problems, so a source that fails to read still makes
    // check exit with 1.
    for (const std::string& fault : faults) {
        problem(fault);
    }
    // Returns the size of the first group with that name and sets present; a name that appears
    // twice is counted only from its first copy.
    auto countOf = [&](const std::string& name, bool& present) {
        for (const CheckedGroup& group : groups) {
            if (group.name == name) {
                present = true;
                return static_cast<int32_t>(group.records.size());  // the first, as the game reads
            }
        }
        present = false;
        return 0;
    };
    // Collects every group name the game can ask for, so later groups outside this set get the
    // "never asked" warning.
    std::set<std::string> asked;
    for (int c = 0; c < questiondb::kCategoryCount; ++c) {
        for (int s = 1; s <= questiondb::MaxSubLevelOf(c); ++s) {
            const std::string name = questiondb::GroupName(questiondb::kCategoryNames[c], s);
            asked.insert(name);
            bool present = false;
            const int32_t count = countOf(name, present);
            if (!present) {
                problem("missing group " + name);
            } else if (count == 0) {
                problem("empty group " + name);
            } else if (count < options.minQuestions) {
                problem("group " + name + " holds " + std::to_string(count) +
                        " questions; at least " + std::to_string(options.minQuestions) + " wanted");
            }
        }
    }
    std::set<std::string> seenGroups;
    std::map<std::string, std::string> seenQuestions;
    int64_t questions = 0;
    int flags = 0;
    int flaggedQuestions = 0;
    for (const CheckedGroup& group : groups) {
        const std::string shown = qtext::Latin1ToUtf8(group.name);
        // A repeated group name and a group the game never asks for are warnings only; the records
        // of both are still checked below.
        if (!seenGroups.insert(group.name).second) {
            printf("warning: group %s appears again; the game reads only the first\n",
                   shown.c_str());
        } else if (asked.count(group.name) == 0) {
            printf("warning: group %s is never asked by the game\n", shown.c_str());
        }
        for (size_t q = 0; q < group.records.size(); ++q) {
            ++questions;
            const std::vector<std::string>& fields = group.records[q];
            const std::string& where = group.where[q];
            for (const std::string& text : qrules::CheckRecord(fields)) {
                problem(where + ": " + text);
            }
            for (const std::string& text : qlint::LintRecord(fields)) {
                problem(where + ": " + text);
            }
            // Duplicates are found across all groups with the same trimmed, case-folded key that
            // build uses, but here each duplicate counts as a problem rather than a warning.
            if (!fields.empty()) {
                const std::string key = qtext::FoldLatin1(qtext::Trim(fields[0]));
                const auto [it, fresh] = seenQuestions.emplace(key, where);
                if (!fresh) {
                    problem(where + ": the same question as " + it->second);
                }
            }
            // Flags are printed and counted apart from problems, so they never change the exit
            // status.
            const std::vector<qgiveaway::Flag> found = qgiveaway::FlagRecord(fields);
            for (const qgiveaway::Flag& flag : found) {
                printf("%s: give-away (%s): %s\n", where.c_str(), flag.rule, flag.message.c_str());
            }
            flags += static_cast<int>(found.size());
            flaggedQuestions += found.empty() ? 0 : 1;
        }
    }
    PrintDifficultyMix(groups);
    printf(
        "questiondb check: %d problems in %lld questions; %d give-away flags on %d questions "
        "(for the writers to judge; not problems)\n",
        problems, static_cast<long long>(questions), flags, flaggedQuestions);
    // Exits with 1 when there is any problem, including source faults and missing or small groups.
    return problems == 0 ? 0 : 1;
}

// Builds the category by sub-level table from bank.Count on each group name, then walks every
// record once more to count how many answers each one has.
int Stats(const Options& options) {
    if (options.positional.size() != 1) {
        fprintf(stderr, "questiondb: name one database FILE (see --help)\n");
        return 2;
    }
    QuestionBank bank;
    if (!LoadBank(options, bank)) {
        return 1;
    }
    printf("%-18s", "category");
    for (int s = 1; s <= questiondb::kMaxSubLevel; ++s) {
        printf("%6d", s);
    }
    printf("%8s\n", "total");
    int64_t columnTotals[questiondb::kMaxSubLevel + 1] = {};
    for (int c = 0; c < questiondb::kCategoryCount; ++c) {
        printf("%-18s", questiondb::kCategoryNames[c]);
        int64_t total = 0;
        for (int s = 1; s <= questiondb::kMaxSubLevel; ++s) {
            const std::string name = questiondb::GroupName(questiondb::kCategoryNames[c], s);
            const int32_t count = bank.Count(name.c_str());
            if (s > questiondb::MaxSubLevelOf(c) && count == 0) {
                printf("%6s", "-");
            } else {
                printf("%6d", count);
            }
            total += count;
            columnTotals[s] += count;
        }
        printf("%8lld\n", static_cast<long long>(total));
    }
    printf("%-18s", "total");
    int64_t all = 0;
    for (int s = 1; s <= questiondb::kMaxSubLevel; ++s) {
        printf("%6lld", static_cast<long long>(columnTotals[s]));
        all += columnTotals[s];
    }
    printf("%8lld\n", static_cast<long long>(all));
    std::map<int32_t, int64_t> answers;
    for (int32_t g = 0; g < bank.GroupCount(); ++g) {
        for (int32_t q = 0; q < bank.GroupQuestionCount(g); ++q) {
            bank.SelectAt(g, q);
            // The first field is the question, so a record of 5 fields has 4 answers.
            ++answers[bank.FieldCount() - 1];
        }
    }
    for (const auto& [count, records] : answers) {
        printf("records with %d answers: %lld\n", count, static_cast<long long>(records));
    }
    // The table covers only the names the grid builds, so any difference from the bank's total is
    // questions held in other groups; it is printed only when nonzero.
    if (all != bank.TotalQuestions()) {
        printf("in other groups: %lld\n", static_cast<long long>(bank.TotalQuestions() - all));
    }
    return 0;
}

// Order of checks: bank, narrow face, picture folder, then the layout run itself; a false result
// from CheckLayout is reported as a failure to write the pictures.
int Layout(const Options& options) {
    if (options.positional.size() != 1) {
        fprintf(stderr, "questiondb: name one database FILE (see --help)\n");
        return 2;
    }
    QuestionBank bank;
    if (!LoadBank(options, bank)) {
        return 1;
    }
    if (!SetSlabNarrowFace(options.narrowFace.c_str())) {
        fprintf(stderr,
                "questiondb: cannot read the narrow face %s (install fonts-roboto-unhinted: make "
                "deps, or name it with --narrow-face)\n",
                options.narrowFace.c_str());
        return 1;
    }
    if (!options.pictures.empty() && !std::filesystem::is_directory(options.pictures)) {
        fprintf(stderr, "questiondb: --pictures %s: no such folder\n", options.pictures.c_str());
        return 1;
    }
    qlayout::LayoutReport report;
    if (!qlayout::CheckLayout(bank, report, options.pictures)) {
        fprintf(stderr, "questiondb: cannot write the pictures into %s\n",
                options.pictures.c_str());
        return 1;
    }
    for (const qlayout::TextReport& text : report.listed) {
        const std::string shown =
            qtext::Latin1ToUtf8(text.where) + ": " + qtext::Latin1ToUtf8(text.text);
        // A text that does not fit is reported either as ink outside its rectangle or as not
        // fitting at any size; one that fits is listed with the size it needs and whether the
        // narrow face was used.
        if (!text.fits) {
            printf("%s: does not fit%s\n", shown.c_str(),
                   text.outside ? " (ink outside its rectangle)" : " at any size");
        } else {
            printf("%s: needs size %d%s\n", shown.c_str(), text.size,
                   text.narrow ? " in the narrow face" : "");
        }
    }
    printf(
        "questiondb layout: %lld texts; the smallest size needed is %d (%s); %lld in the narrow "
        "face; %zu listed\n",
        static_cast<long long>(report.texts), report.smallestSize,
        qtext::Latin1ToUtf8(report.smallestWhere).c_str(), static_cast<long long>(report.narrow),
        report.listed.size());
    // Any listed text, whether it is too small or does not fit, makes the exit status 1.
    return report.listed.empty() ? 0 : 1;
}

// The output is checked before the JSON is read. Skip notes are printed even when conversion
// fails, and the source is written only after conversion succeeds.
int Import(const Options& options) {
    if (options.positional.size() != 1 || options.output.empty()) {
        fprintf(stderr, "questiondb import-opentdb: name one JSON file and -o SOURCE\n");
        return 2;
    }
    if (!OutputAllowed(options.output)) {
        return 1;
    }
    std::string json;
    if (!ReadWholeFile(options.positional[0], json)) {
        // When ReadWholeFile failed on an input problem it has already printed one, so the generic
        // message is added only when there was none.
        if (FileCheck::InputProblem(options.positional[0]).empty()) {
            fprintf(stderr, "questiondb: cannot read %s\n", options.positional[0].c_str());
        }
        return 1;
    }
    std::string source;
    std::string error;
    qimport::ImportResult result;
    const bool converted = qimport::ConvertOpenTdb(json, source, result, &error);
    for (const std::string& note : result.notes) {
        fprintf(stderr, "questiondb: %s: skipped %s\n", options.positional[0].c_str(),
                note.c_str());
    }
    if (!converted) {
        fprintf(stderr, "questiondb: %s: %s; %s not written\n", options.positional[0].c_str(),
                error.c_str(), options.output.c_str());
        return 1;
    }
    if (!result.encoding.empty()) {
        printf("questiondb: the export is %s-encoded; decoded\n", result.encoding.c_str());
    }
    if (!WriteWholeFile(options.output, source.data(), source.size())) {
        return 1;
    }
    printf("questiondb: imported %d questions into %s\n", result.imported, options.output.c_str());
    for (const auto& [category, count] : result.perCategory) {
        printf("  %-18s %d\n", category.c_str(), count);
    }
    printf("skipped: %d true/false, %d not representable in Latin-1, %d malformed\n",
           result.skippedTrueFalse, result.skippedUnmappable, result.skippedMalformed);
    return 0;
}

// "--help" or "-h" anywhere on the line wins before any option parsing, so it works even beside
// invalid options. The command must be argv[1]; "questiondb -o x build" reports "-o" as an unknown
// command.
int RunCommandLine(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr,
                "questiondb: name a command: build, dump, check, stats, layout or "
                "import-opentdb (see --help)\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintHelp();
            return 0;
        }
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    const std::string command = argv[1];
    if (command == "build") {
        return Build(options);
    }
    if (command == "dump") {
        return Dump(options);
    }
    if (command == "check") {
        return Check(options);
    }
    if (command == "stats") {
        return Stats(options);
    }
    if (command == "layout") {
        return Layout(options);
    }
    if (command == "import-opentdb") {
        return Import(options);
    }
    fprintf(stderr, "questiondb: unknown command %s (see --help)\n", command.c_str());
    return 2;
}

}  // namespace

// _exit ends the process without running atexit handlers or static destructors, which keeps the
// settings store from rewriting User.ini; because _exit also skips stdio flushing, stderr is
// flushed by hand. When standard output could not be finished and the command had succeeded, the
// exit status becomes 1.
int main(int argc, char** argv) {
    const int status = RunCommandLine(argc, argv);
    // The engine's settings store rewrites User.ini in the working directory when the process
    // ends normally; this tool never uses it and must not leave that file in a source tree.
    const bool printed = FileCheck::FinishStandardOutput("questiondb");
    fflush(stderr);
    _exit(printed || status != 0 ? status : 1);
}
