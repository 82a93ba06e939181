// gbrecords settings: the payout handles, and the stake groups' values in force as the game in
// the record's folder would start with them, each with where it comes from.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/core/Boot.h"
#include "engine/core/BuildConfig.h"
#include "engine/core/OutputFile.h"
#include "engine/core/Settings.h"
#include "engine/services/GameSettings.h"
#include "tools/gbrecords/Records.h"

namespace gbrecords {

namespace {

// Reads Linux's /proc/self/exe link to find the running tool's folder; when the link cannot be
// read it falls back to ".", the current folder.
std::string ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// User.ini lives in the game's working folder, which holds the data folder ("variable/") or is
// the data folder itself.
std::string FindUserIni(const char* recordPath) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(recordPath, ec).parent_path();
    // The record's own folder is tried before its parent. For example, a record at
    // /game/variable/x.dat tries /game/variable/ and then /game/, and the first regular file named
    // CSettings::kFileName wins; "" means neither exists.
    for (const std::filesystem::path& candidate :
         {folder / CSettings::kFileName, folder.parent_path() / CSettings::kFileName}) {
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate.string();
        }
    }
    return "";
}

// The build block inside a program file; its begin marker must occur exactly once.
bool ReadProgramBlock(const std::string& program, std::vector<uint8_t>& block, std::string& why) {
    if (const std::string problem = FileCheck::InputProblem(program); !problem.empty()) {
        why = problem;
        return false;
    }
    FILE* file = fopen(program.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (file != nullptr) {
        uint8_t chunk[65536];
        size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        // ferror is sampled before fclose, and a read error resets file to null. The single check
        // below therefore refuses both a file that would not open and one whose read failed part
        // way, even if some bytes were gathered.
        const bool failed = ferror(file) != 0;
        fclose(file);
        if (failed) {
            file = nullptr;
        }
    }
    if (file == nullptr) {
        why = "cannot be read";
        return false;
    }
    const auto marker = BuildConfig::BeginMarker();
    const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
    const auto found = std::search(bytes.begin(), bytes.end(), searcher);
    if (found == bytes.end()) {
        why = "holds no build configuration block";
        return false;
    }
    // The second search starts one byte past the first match, so even a marker overlapping the
    // first is caught; with two markers the block is ambiguous and the file is refused.
    if (std::search(found + 1, bytes.end(), searcher) != bytes.end()) {
        why = "holds the build block's marker more than once";
        return false;
    }
    const auto at = static_cast<size_t>(found - bytes.begin());
    // The block runs from the marker's start and must fit in what is left: a 1000-byte file with
    // the marker at offset 900 leaves 100 bytes, so any kBlockSize above 100 is refused.
    if (bytes.size() - at < BuildConfig::kBlockSize) {
        why = "its build block is cut short";
        return false;
    }
    block.assign(found, found + static_cast<std::ptrdiff_t>(BuildConfig::kBlockSize));
    return true;
}

struct SPayoutSource {
    const char* userKey;
    const char* buildKey;
};
constexpr SPayoutSource kPriceSource = {"PRICEOFPLAY", "8"};
constexpr SPayoutSource kPrizeSource = {"MAXIMUMPRIZE", "9"};
constexpr SPayoutSource kPayoutSource = {"PAYOUTPERCENTAGE", "7"};

// Why a value stayed at its built-in default, or "" when User.ini's list set it.
std::string BuiltInReason(CSettings& store, bool haveIni, const SPayoutSource& source,
                          bool stayed) {
    // The checks run in a fixed order and the first that applies names the reason. The build key
    // is judged before anything about User.ini, so a missing or nonzero key is reported even when
    // User.ini holds the item, and "" comes back only when every check passes.
    const uint8_t* key = store.Find(source.buildKey, SETTING_BUILD);
    if (key == nullptr) {
        return std::string("built in (build key ") + source.buildKey +
               " is absent, so User.ini's " + source.userKey + " is not read)";
    }
    if (key[0] != 0) {
        return std::string("built in (build key ") + source.buildKey + " is " +
               std::to_string(key[0]) + ", so User.ini's " + source.userKey + " is not read)";
    }
    if (!haveIni) {
        return "built in (no User.ini found)";
    }
    if (store.Find(source.userKey, SETTING_USER) == nullptr) {
        return std::string("built in (User.ini has no ") + source.userKey + ")";
    }
    if (stayed) {
        return std::string("built in (User.ini's ") + source.userKey +
               " item for this group is out of range)";
    }
    return "";
}

}  // namespace

int ShowSettings(const char* path, SConfigSources sources) {
    std::vector<uint8_t> bytes;
    CGameSettings settings;
    // Either failure has already printed its reason on stderr, so only the exit code is left to
    // give.
    if (!ReadRecordFile(path, bytes) || !Explain(path, settings.LoadImage(bytes), "settings")) {
        return kExitBadFile;
    }
    // The configuration the game in this folder starts with.
    if (sources.ini.empty()) {
        // A User.ini named by the operator must pass the input check. One that is only searched
        // for may be missing, which leaves sources.ini "" so every value reports as built in.
        sources.ini = FindUserIni(path);
    } else if (const std::string problem = FileCheck::InputProblem(sources.ini); !problem.empty()) {
        fprintf(stderr, "gbrecords: %s: %s\n", sources.ini.c_str(), problem.c_str());
        return kExitBadFile;
    }
    std::vector<uint8_t> block;
    std::string why;
    // Build keys come from a program the operator named, where any failure is fatal. Failing that,
    // they come from the game program in this tool's folder, where a failure is silent, and
    // otherwise from this tool's own block, which leaves sources.program "" for the heading below.
    if (!sources.program.empty()) {
        if (!ReadProgramBlock(sources.program, block, why)) {
            fprintf(stderr, "gbrecords: %s: %s\n", sources.program.c_str(), why.c_str());
            return kExitBadFile;
        }
    } else if (const std::string beside = ProgramFolder() + "/gravebeat";
               ReadProgramBlock(beside, block, why)) {
        sources.program = beside;
    } else {
        const auto own = BuildConfig::ProgramBlock();
        block.assign(own.begin(), own.end());
    }
    CSettings store(sources.ini, block);
    store.SetSaveOnExit(false);  // an operator's file is never rewritten

    printf("%-6s %-16s %14s %6s\n", "group", "handle", "value (p)", "level");
    for (int32_t g = 0; g < CGameSettings::kGroupCount; ++g) {
        const std::vector<SHandleDefinition>& handles = settings.Group(g).handles;
        for (size_t h = 0; h < handles.size(); ++h) {
            printf("%-6d %-16s %14.2f %6d\n", g, handles[h].name,
                   static_cast<double>(settings.Value(g, static_cast<int32_t>(h))),
                   settings.GetHandleLevel(handles[h].name));
        }
    }

    // The lists set only what they accept: a value still at its mark was not set.
    const CGameSettings builtIn;
    // The negative marks must be set before ApplyPayoutLists: afterwards a value still below zero
    // is one the lists did not set, and it is shown from the default-constructed builtIn instead.
    CGameSettings inForce;
    for (int32_t g = 0; g < inForce.GetGroupCount(); ++g) {
        inForce.SetPriceOfPlay(g, -1);
        inForce.SetMaximumPrize(g, -1);
        inForce.SetPayoutPercentage(g, -1.0f);
    }
    ApplyPayoutLists(store, inForce);
    printf("\nStake groups in force (User.ini: %s; build keys: %s):\n",
           sources.ini.empty() ? "none found beside the file or in the folder above"
                               : sources.ini.c_str(),
           sources.program.empty() ? "this tool's own, no game program beside it"
                                   : sources.program.c_str());
    const bool haveIni = !sources.ini.empty();
    auto line = [&](const char* what, const std::string& value, const SPayoutSource& source,
                    bool stayed) {
        const std::string reason = BuiltInReason(store, haveIni, source, stayed);
        printf(
            "  %-18s %10s  %s\n", what, value.c_str(),
            reason.empty() ? (std::string("User.ini ") + source.userKey).c_str() : reason.c_str());
    };
    for (int32_t g = 0; g < inForce.GetGroupCount(); ++g) {
        const bool priceStayed = inForce.GetPriceOfPlay(g) < 0;
        const bool prizeStayed = inForce.GetMaximumPrize(g) < 0;
        const bool payoutStayed = inForce.GetPayoutPercentage(g) < 0.0f;
        // For example, a refused price keeps its -1, so price takes builtIn's value and line()
        // asks BuiltInReason why; an accepted price of 50 prints as 50p with the source "User.ini
        // PRICEOFPLAY".
        const int32_t price = priceStayed ? builtIn.GetPriceOfPlay(g) : inForce.GetPriceOfPlay(g);
        const int32_t prize = prizeStayed ? builtIn.GetMaximumPrize(g) : inForce.GetMaximumPrize(g);
        const float payout =
            payoutStayed ? builtIn.GetPayoutPercentage(g) : inForce.GetPayoutPercentage(g);
        char percent[32];
        snprintf(percent, sizeof percent, "%.2f%%", static_cast<double>(payout));
        printf("group %d\n", g);
        line("price of play", Pence(price), kPriceSource, priceStayed);
        line("maximum prize", Pence(prize), kPrizeSource, prizeStayed);
        line("payout", percent, kPayoutSource, payoutStayed);
    }
    return 0;
}

}  // namespace gbrecords
