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

namespace {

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
        "Keys: 1 video kind, 2 screen size, 3 colour depth, 4 full screen, 7-9 payout lists from\n"
        "User.ini, 10 = 3 makes every error fatal, 11 platform protocol.\n");
}

bool ReadFile(const char* path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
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
    const size_t endAt = found + BuildConfig::kBeginMarkerLength + 1 + BuildConfig::kAreaSize;
    if (endAt + end.size() > data.size() ||
        !std::equal(end.begin(), end.end(), data.begin() + endAt)) {
        fprintf(stderr, "buildconfig: %s: the block's end marker is missing\n", path);
        return std::string::npos;
    }
    return found;
}

bool Load(const char* path, std::vector<uint8_t>& data, size_t& at,
          std::vector<BuildConfig::Record>& records) {
    if (!ReadFile(path, data)) {
        fprintf(stderr, "buildconfig: cannot read %s: %s\n", path, strerror(errno));
        return false;
    }
    at = FindBlock(data, path);
    if (at == std::string::npos) {
        return false;
    }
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
    for (size_t i = 0; i < records.size(); ++i) {
        printf("%zu=", i + 1);
        for (size_t j = 0; j < records[i].value.size(); ++j) {
            printf(j == 0 ? "%u" : ",%u", records[i].value[j]);
        }
        printf("\n");
    }
    return 0;
}

bool WriteAtomically(const char* path, const std::vector<uint8_t>& data) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        fprintf(stderr, "buildconfig: cannot stat %s: %s\n", path, strerror(errno));
        return false;
    }
    const std::string temp = std::string(path) + ".buildconfig-tmp";
    FILE* out = fopen(temp.c_str(), "wb");
    if (out == nullptr) {
        fprintf(stderr, "buildconfig: cannot write beside %s: %s\n", path, strerror(errno));
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), out) == data.size();
    ok = ok && fflush(out) == 0 && fsync(fileno(out)) == 0;
    ok = (fclose(out) == 0) && ok;
    ok = ok && chmod(temp.c_str(), st.st_mode & 07777) == 0;
    if (!ok || rename(temp.c_str(), path) != 0) {
        fprintf(stderr, "buildconfig: cannot replace %s: %s\n", path, strerror(errno));
        remove(temp.c_str());
        return false;
    }
    return true;
}

int Set(const char* path, int count, char** assignments) {
    std::vector<uint8_t> data;
    std::vector<BuildConfig::Record> records;
    size_t at = 0;
    if (!Load(path, data, at, records)) {
        return 1;
    }
    std::map<size_t, uint8_t> changes;
    for (int i = 0; i < count; ++i) {
        const std::string text = assignments[i];
        const size_t eq = text.find('=');
        char* end = nullptr;
        const long key = eq == std::string::npos ? 0 : strtol(text.c_str(), &end, 10);
        if (eq == std::string::npos || end != text.c_str() + eq || eq == 0) {
            fprintf(stderr, "buildconfig: '%s' is not KEY=VALUE\n", text.c_str());
            return 2;
        }
        if (key < 1 || static_cast<size_t>(key) > records.size()) {
            fprintf(stderr, "buildconfig: key %ld is not in the block (it holds keys 1-%zu)\n", key,
                    records.size());
            return 2;
        }
        const std::string valueText = text.substr(eq + 1);
        const long value = strtol(valueText.c_str(), &end, 10);
        if (valueText.empty() || *end != '\0' || value < 0 || value > 255) {
            fprintf(stderr, "buildconfig: value '%s' for key %ld is not a number from 0 to 255\n",
                    valueText.c_str(), key);
            return 2;
        }
        const BuildConfig::Record& record = records[static_cast<size_t>(key - 1)];
        if (record.value.size() != 1) {
            fprintf(stderr, "buildconfig: key %ld holds %zu bytes, not one\n", key,
                    record.value.size());
            return 2;
        }
        changes[at + record.offset] = static_cast<uint8_t>(value);
    }
    for (const auto& [offset, value] : changes) {
        data[offset] = value;
    }
    return WriteAtomically(path, data) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        PrintHelp();
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    if (command == "show" && argc == 3) {
        return Show(argv[2]);
    }
    if (command == "set" && argc >= 4) {
        return Set(argv[2], argc - 3, argv + 3);
    }
    fprintf(stderr, "buildconfig: usage: buildconfig show PROGRAM | set PROGRAM KEY=VALUE...\n");
    return 2;
}
