// buildconfig: shows and patches the build configuration block inside a built program, so an
// operator can set a cabinet's protocol and screen without rebuilding.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/BuildConfig.h"
#include "engine/core/OutputFile.h"

namespace {

// The values each build key can usefully hold; anything else is refused by set, so that a typing
// slip cannot leave a cabinet that starts with no platform or no screen.
struct KeyRange {
    // Build key number, compared with the 1-based KEY that Set parses from KEY=VALUE.
    int key;
    // Comma-separated list of single values or low-high ranges, both ends included. InRange reads
    // it, and PrintHelp prints it as the accepted values.
    const char* values;
    const char* meaning;
};
// Keys missing from this table have no range, so Set checks their values only against 0-255.
// Adding a row here also adds a line to the --help listing.
constexpr KeyRange kKeyRanges[] = {
    {1, "0-6,10,16", "video kind (0 = the game's own choice)"},
    {2, "0-8", "screen size: 0 game's own, 1 160x120 ... 4 800x600 ... 8 1650x1050"},
    {3, "0-2", "colour depth: 1 = 32 bits, 2 = 16 bits"},
    {4, "0-2", "full screen: 0 User.ini decides, 1 full screen, 2 windowed"},
    {5, "0-255", "unused"},
    {6, "0-255", "unused"},
    {7, "0-1", "0 = User.ini PAYOUTPERCENTAGE applies"},
    {8, "0-1", "0 = User.ini PRICEOFPLAY applies"},
    {9, "0-1", "0 = User.ini MAXIMUMPRIZE applies"},
    {10, "0-3", "3 = every reported error is fatal"},
    {11, "0-5", "money platform protocol (0 local, 1-5)"},
};

// Linear scan of kKeyRanges. Returns nullptr for an unlisted key, and Set then skips the range
// check.
const KeyRange* RangeOf(long key) {
    for (const KeyRange& range : kKeyRanges) {
        if (range.key == key) {
            return &range;
        }
    }
    return nullptr;
}

void PrintHelp() {
    printf(
        "Usage: buildconfig show PROGRAM\n"
        "       buildconfig set PROGRAM KEY=VALUE...\n"
        "Shows or patches the build keys stored inside a built Gravebeat program.\n"
        "\n"
        "  show   prints one KEY=VALUE line per build key (values as decimal bytes)\n"
        "  set    stores each VALUE (0-255) in build key KEY; the program file is replaced\n"
        "         atomically and keeps its mode. Nothing is written when any argument is wrong.\n"
        "\n"
        "         A PROGRAM that is a symbolic link is patched where the link points.\n"
        "         Each change is printed as 'KEY=OLD -> NEW'.\n"
        "\n"
        "Keys and the values set accepts:\n");
    // Lists every row of kKeyRanges, so the help text always matches what Set enforces.
    for (const KeyRange& range : kKeyRanges) {
        printf("  %-3d %-10s %s\n", range.key, range.values, range.meaning);
    }
    printf(
        "\n"
        "Exit status: 0 on success, 1 when the program cannot be read or written, 2 on a usage\n"
        "error or a refused value.\n");
}

// Whether `value` is in a list like "0-6,10,16".
bool InRange(const char* values, long value) {
    // Each pass reads one entry and moves past it. For "0-6,10,16" and value 10: the first pass
    // reads low 0, sees '-', reads high 6 and misses; end stops on ',', so p steps past it. The
    // second pass reads 10 with no '-', so low = high = 10 and the function returns true.
    for (const char* p = values; *p != '\0';) {
        char* end = nullptr;
        const long low = strtol(p, &end, 10);
        long high = low;
        if (*end == '-') {
            high = strtol(end + 1, &end, 10);
        }
        if (value >= low && value <= high) {
            return true;
        }
        // Skips the comma between entries. At the final entry end already points at the
        // terminator, which ends the loop.
        p = *end == ',' ? end + 1 : end;
    }
    return false;
}

bool ReadFile(const char* path, std::vector<uint8_t>& data) {
    // The problem text is printed here and errno is cleared, so Load, which prints strerror only
    // when errno is nonzero, does not add a second message.
    if (const std::string problem = FileCheck::InputProblem(path); !problem.empty()) {
        errno = 0;
        fprintf(stderr, "buildconfig: %s: %s\n", path, problem.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // errno is left as the failed open set it, so Load can report the system's reason.
    if (!in) {
        return false;
    }
    // One read of the whole file: the game program is tens of megabytes.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        return false;
    }
    data.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), size);
    // A short read counts as failure. The whole file must arrive so it can be written back
    // unchanged, apart from the patched bytes.
    return !in.bad() && in.gcount() == size;
}

// Finds the block; prints a message and returns npos unless the begin marker occurs exactly once.
size_t FindBlock(const std::vector<uint8_t>& data, const char* path) {
    const auto marker = BuildConfig::BeginMarker();
    size_t found = std::string::npos;
    int count = 0;
    auto it = data.begin();
    const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
    while ((it = std::search(it, data.end(), searcher)) != data.end()) {
        if (count++ == 0) {
            found = static_cast<size_t>(it - data.begin());
        }
        ++it;
    }
    if (count == 0) {
        fprintf(stderr, "buildconfig: %s holds no build configuration block\n", path);
        return std::string::npos;
    }
    if (count > 1) {
        fprintf(stderr, "buildconfig: %s holds the block's marker %d times; refusing to guess\n",
                path, count);
        return std::string::npos;
    }
    const auto end = BuildConfig::EndMarker();
    // The end marker must sit at a fixed distance from the begin marker: its length, plus one
    // byte, plus kAreaSize. Anything else counts as a damaged block.
    const size_t endAt = found + BuildConfig::kBeginMarkerLength + 1 + BuildConfig::kAreaSize;
    // The bounds test comes first, so std::equal never reads past the end of data.
    if (endAt + end.size() > data.size() ||
        !std::equal(end.begin(), end.end(), data.begin() + endAt)) {
        fprintf(stderr, "buildconfig: %s: the block's end marker is missing\n", path);
        return std::string::npos;
    }
    return found;
}

// On success, data holds the whole file, at holds the block's offset in it, and records holds the
// parsed keys. Show and Set both start here.
bool Load(const char* path, std::vector<uint8_t>& data, size_t& at,
          std::vector<BuildConfig::Record>& records) {
    if (!ReadFile(path, data)) {
        if (errno != 0) {
            fprintf(stderr, "buildconfig: cannot read %s: %s\n", path, strerror(errno));
        }
        return false;
    }
    at = FindBlock(data, path);
    if (at == std::string::npos) {
        return false;
    }
    // The span points into data, so the record offsets parsed from it are relative to at.
    std::span<const uint8_t> block(data.data() + at, BuildConfig::kBlockSize);
    return BuildConfig::ParseBlock(block, records);
}

int Show(const char* path) {
    std::vector<uint8_t> data;
    std::vector<BuildConfig::Record> records;
    size_t at = 0;
    if (!Load(path, data, at, records)) {
        return 1;
    }
    // Records are numbered from 1, in the order ParseBlock returns them. This is the same
    // numbering Set uses for KEY.
    for (size_t i = 0; i < records.size(); ++i) {
        printf("%zu=", i + 1);
        for (size_t j = 0; j < records[i].value.size(); ++j) {
            // A record with more than one byte prints as comma-separated decimals, for example
            // "3=1,0,2".
            printf(j == 0 ? "%u" : ",%u", records[i].value[j]);
        }
        printf("\n");
    }
    // A failure to flush standard output still makes the exit status 1.
    return FileCheck::FinishStandardOutput("buildconfig") ? 0 : 1;
}

// Replaces the program (through a symbolic link, at its target) keeping its mode.
bool WriteAtomically(const char* path, const std::vector<uint8_t>& data) {
    std::string error;
    // The error text is passed in as a pointer and filled in by WriteWhole. The message printed
    // below depends on it describing the path.
    if (!COutputFile::WriteWhole(path, data.data(), data.size(), &error)) {
        fprintf(stderr, "buildconfig: cannot replace %s\n", error.c_str());
        return false;
    }
    return true;
}

// Every argument is checked before any byte of data changes. Any refusal returns 2 with the file
// untouched, so a partly applied set never happens.
int Set(const char* path, int count, char** assignments) {
    std::vector<uint8_t> data;
    std::vector<BuildConfig::Record> records;
    size_t at = 0;
    if (!Load(path, data, at, records)) {
        return 1;
    }
    // changes maps absolute file offsets to new bytes. keys maps each key to the same offset, for
    // the before and after report. If a key is given twice, both maps keep the last value.
    std::map<size_t, uint8_t> changes;
    std::map<long, size_t> keys;  // key -> offset of its byte
    for (int i = 0; i < count; ++i) {
        const std::string text = assignments[i];
        const size_t eq = text.find('=');
        char* end = nullptr;
        // For "11=3", eq is 2 and strtol stops at text + 2, so the key is accepted. For "1x=3",
        // end stops at 'x', not at '=', so it is refused. The eq == 0 test refuses "=3".
        const long key = eq == std::string::npos ? 0 : strtol(text.c_str(), &end, 10);
        if (eq == std::string::npos || end != text.c_str() + eq || eq == 0) {
            fprintf(stderr, "buildconfig: '%s' is not KEY=VALUE\n", text.c_str());
            return 2;
        }
        // The upper limit comes from the block itself, not from kKeyRanges. A key the block does
        // not hold is refused even if the table lists it.
        if (key < 1 || static_cast<size_t>(key) > records.size()) {
            fprintf(stderr, "buildconfig: key %ld is not in the block (it holds keys 1-%zu)\n", key,
                    records.size());
            return 2;
        }
        const std::string valueText = text.substr(eq + 1);
        const long value = strtol(valueText.c_str(), &end, 10);
        // The *end test refuses trailing text such as "3x". The empty test refuses "5=", which
        // strtol would otherwise read as 0.
        if (valueText.empty() || *end != '\0' || value < 0 || value > 255) {
            fprintf(stderr, "buildconfig: value '%s' for key %ld is not a number from 0 to 255\n",
                    valueText.c_str(), key);
            return 2;
        }
        const KeyRange* range = RangeOf(key);
        if (range != nullptr && !InRange(range->values, value)) {
            fprintf(stderr, "buildconfig: value %ld for key %ld is out of range (%s: %s)\n", value,
                    key, range->values, range->meaning);
            return 2;
        }
        const BuildConfig::Record& record = records[static_cast<size_t>(key - 1)];
        // Set can only replace one byte. A key stored in several bytes is refused rather than
        // partly overwritten.
        if (record.value.size() != 1) {
            fprintf(stderr, "buildconfig: key %ld holds %zu bytes, not one\n", key,
                    record.value.size());
            return 2;
        }
        changes[at + record.offset] = static_cast<uint8_t>(value);
        keys[key] = at + record.offset;
    }
    // Old bytes are captured before any change is applied, so a key given twice still reports its
    // original value.
    std::map<long, uint8_t> before;
    for (const auto& [key, offset] : keys) {
        before[key] = data[offset];
    }
    for (const auto& [offset, value] : changes) {
        data[offset] = value;
    }
    if (!WriteAtomically(path, data)) {
        return 1;
    }
    for (const auto& [key, offset] : keys) {
        // data[offset] now holds the value that was written, so each line shows old and new values
        // for one key, in ascending key order.
        printf("%ld=%u -> %u\n", key, before[key], data[offset]);
    }
    return FileCheck::FinishStandardOutput("buildconfig") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the first argument.
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintHelp();
        return 0;
    }
    const std::string command = argc >= 2 ? argv[1] : "";
    // show takes exactly one program. set needs a program and at least one assignment. Every other
    // form is a usage error with status 2.
    if (command == "show" && argc == 3) {
        return Show(argv[2]);
    }
    if (command == "set" && argc >= 4) {
        return Set(argv[2], argc - 3, argv + 3);
    }
    fprintf(stderr, "buildconfig: usage: buildconfig show PROGRAM | set PROGRAM KEY=VALUE...\n");
    return 2;
}
