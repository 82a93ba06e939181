/*
 * Reads the per-game result lines that each simulator process writes, folds them into overall and
 * per-level totals, and renders those totals as a text table or a JSON file. ReadResults turns
 * each line into an SGameResult by searching for keys rather than parsing the JSON fully.
 * Summarise then passes every record through Add twice, once for the overall totals and once for
 * its level, while it counts prizes and tracks the Main and Slush handles. FormatTable and
 * WriteJson only read the finished SSummary. Both take their ratios from ReturnToPlayer and Share,
 * which give 0 when nothing was staked or played.
 */
#include "tools/gbsim/Results.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// The value after "key": in a line of the game's results (numbers, true/false or null).
bool Field(const std::string& line, const char* key, std::string& value) {
    // The quotes and colon in the tag keep "prize" from matching inside "prize_round": the quote
    // after prize is needed.
    const std::string tag = std::string("\"") + key + "\":";
    const size_t at = line.find(tag);
    if (at == std::string::npos) {
        return false;
    }
    size_t end = at + tag.size();
    // The value runs to the next comma or closing brace, unquoted and untrimmed; for
    // "stake":100,"prize" it is "100".
    while (end < line.size() && line[end] != ',' && line[end] != '}') {
        ++end;
    }
    value = line.substr(at + tag.size(), end - at - tag.size());
    // A key that is present but has nothing before the next comma or brace counts as missing.
    return !value.empty();
}

bool Number(const std::string& line, const char* key, double& out) {
    std::string text;
    if (!Field(line, key, text)) {
        return false;
    }
    char* end = nullptr;
    // The whole value must parse, so "null" or "12x" fails; only fields that are always numbers go
    // through here.
    out = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

double Share(int64_t part, int64_t whole) {
    // Guards against division by zero: no cash in or no games gives 0 rather than infinity or NaN.
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

void Add(SLevelSummary& s, const SGameResult& r) {
    ++s.games;
    s.cashIn += r.stake;
    s.cashOut += r.prize;
    s.prizeRounds += r.prizeRound ? 1 : 0;
    // Games whose offer is unknown (-1) add neither to offersKnown nor to offersTaken, so a level
    // with only unknown offers reports null.
    if (r.offerTaken >= 0) {
        ++s.offersKnown;
        s.offersTaken += r.offerTaken;
    }
    s.questions += r.questions;
    s.seconds += r.seconds;
}

std::string LevelJson(const SLevelSummary& s) {
    char text[512];
    std::snprintf(
        text, sizeof text,
        "{\"games\":%" PRId64 ",\"cash_in\":%" PRId64 ",\"cash_out\":%" PRId64
        ",\"rtp\":%.6f,\"prize_round_share\":%.6f,\"offers_taken\":%s,"
        "\"questions_per_game\":%.4f,\"seconds_per_game\":%.3f}",
        s.games, s.cashIn, s.cashOut, ReturnToPlayer(s), Share(s.prizeRounds, s.games),
        s.offersKnown > 0 ? std::to_string(s.offersTaken).c_str() : "null",
        s.games > 0 ? static_cast<double>(s.questions) / static_cast<double>(s.games) : 0.0,
        s.games > 0 ? s.seconds / static_cast<double>(s.games) : 0.0);
    return text;
}

}  // namespace

// Appends to results and never clears them, so the caller can gather the results of several
// processes into one vector.
bool ReadResults(const std::string& path, int32_t job, std::vector<SGameResult>& results,
                 std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "no results file " + path;
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // The count includes blank lines, so error positions match the file as an editor shows it.
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        SGameResult r;
        r.job = job;
        double game = 0, level = 0, stake = 0, prize = 0, score = 0, questions = 0;
        std::string round, offer;
        // Every field is required; the first missing or non-numeric one rejects the whole file,
        // and records read before it stay appended.
        if (!Number(line, "game", game) || !Number(line, "level", level) ||
            !Number(line, "stake", stake) || !Number(line, "prize", prize) ||
            !Number(line, "score", score) || !Number(line, "questions", questions) ||
            !Number(line, "seconds", r.seconds) || !Number(line, "main", r.main) ||
            !Number(line, "slush", r.slush) || !Field(line, "prize_round", round) ||
            !Field(line, "offer_taken", offer)) {
            error = path + ":" + std::to_string(lineNumber) + ": not a game's result";
            return false;
        }
        // The casts truncate toward zero, so a fractional value such as 2.9 becomes 2.
        r.game = static_cast<int32_t>(game);
        r.level = static_cast<int32_t>(level);
        r.stake = static_cast<int64_t>(stake);
        r.prize = static_cast<int64_t>(prize);
        r.score = static_cast<int32_t>(score);
        r.questions = static_cast<int32_t>(questions);
        r.prizeRound = round == "true";
        // Anything other than true or false, such as null, is stored as -1, meaning not known.
        r.offerTaken = offer == "true" ? 1 : offer == "false" ? 0 : -1;
        results.push_back(r);
    }
    return true;
}

double ReturnToPlayer(const SLevelSummary& level) {
    return Share(level.cashOut, level.cashIn);
}

SSummary Summarise(const std::vector<SGameResult>& results, int64_t jobs, double wallSeconds) {
    SSummary s;
    s.jobs = jobs;
    s.wallSeconds = wallSeconds;
    // The first record seeds low and high as well as first, so the minimum and maximum never
    // compare against the zero defaults. With no records, every field stays 0.
    bool first = true;
    for (const SGameResult& r : results) {
        Add(s.all, r);
        Add(s.levels[r.level], r);
        // The map keeps prizes in ascending order, which fixes the order of the table and JSON
        // output.
        ++s.prizes[r.prize];
        if (first) {
            s.mainFirst = s.mainLow = s.mainHigh = r.main;
            s.slushFirst = s.slushLow = s.slushHigh = r.slush;
            first = false;
        }
        // The drift is followed in the first process, whose games come in order.
        if (r.job == results.front().job) {
            s.mainLast = r.main;
            s.slushLast = r.slush;
        }
        s.mainLow = std::min(s.mainLow, r.main);
        s.mainHigh = std::max(s.mainHigh, r.main);
        s.slushLow = std::min(s.slushLow, r.slush);
        s.slushHigh = std::max(s.slushHigh, r.slush);
    }
    return s;
}

std::string FormatTable(const SSummary& s) {
    std::string out;
    char line[256];
    // The lambda writes into the shared line buffer and appends it at once, so every row reuses
    // one buffer. With 4 games, 400p in and 300p out, the rtp column reads 75.00%.
    const auto row = [&](const std::string& name, const SLevelSummary& l) {
        std::snprintf(
            line, sizeof line,
            "%-8s %8" PRId64 " %12" PRId64 " %12" PRId64 " %7.2f%% %7.1f%% %9.2f %9.1f\n",
            name.c_str(), l.games, l.cashIn, l.cashOut, 100.0 * ReturnToPlayer(l),
            100.0 * Share(l.prizeRounds, l.games),
            l.games > 0 ? static_cast<double>(l.questions) / static_cast<double>(l.games) : 0.0,
            l.games > 0 ? l.seconds / static_cast<double>(l.games) : 0.0);
        out += line;
    };
    // Money in pence, as the journal and the JSON report count it.
    out += "level       games  cash in (p) cash out (p)     rtp  prize rd  questions  seconds\n";
    // std::map keeps the levels in ascending order, with the all row after them.
    for (const auto& [level, l] : s.levels) {
        row("level " + std::to_string(level), l);
    }
    row("all", s.all);
    std::snprintf(line, sizeof line, "offers taken: %s\n",
                  s.all.offersKnown > 0 ? std::to_string(s.all.offersTaken).c_str()
                                        : "not known (no prize round offers yet)");
    out += line;
    out += "prizes (p):";
    for (const auto& [prize, count] : s.prizes) {
        out += " " + std::to_string(prize) + " x" + std::to_string(count);
    }
    out += "\n";
    std::snprintf(line, sizeof line,
                  "Main (p): %.2f -> %.2f (low %.2f, high %.2f); Slush (p): %.2f -> %.2f (low "
                  "%.2f, high %.2f)\n",
                  s.mainFirst, s.mainLast, s.mainLow, s.mainHigh, s.slushFirst, s.slushLast,
                  s.slushLow, s.slushHigh);
    out += line;
    const double perSecond =
        s.wallSeconds > 0 ? static_cast<double>(s.all.games) / s.wallSeconds : 0.0;
    std::snprintf(line, sizeof line,
                  "%" PRId64 " games in %.1f s over %" PRId64
                  " processes: %.2f games/s, %.2f games/s per process\n",
                  s.all.games, s.wallSeconds, s.jobs, perSecond,
                  s.jobs > 0 ? perSecond / static_cast<double>(s.jobs) : 0.0);
    out += line;
    return out;
}

bool WriteJson(const SSummary& s, const std::string& path) {
    // The totals are formatted with to_string, so they are exact integers. Only the ratios go
    // through printf precision.
    std::string text = "{\"games\":" + std::to_string(s.all.games) +
                       ",\"cash_in\":" + std::to_string(s.all.cashIn) +
                       ",\"cash_out\":" + std::to_string(s.all.cashOut);
    char number[64];
    std::snprintf(number, sizeof number, "%.6f", ReturnToPlayer(s.all));
    text += std::string(",\"rtp\":") + number + ",\"levels\":{";
    bool first = true;
    for (const auto& [level, l] : s.levels) {
        text += (first ? "\"" : ",\"") + std::to_string(level) + "\":" + LevelJson(l);
        first = false;
    }
    text += "},\"all\":" + LevelJson(s.all) + ",\"prizes\":{";
    first = true;
    for (const auto& [prize, count] : s.prizes) {
        text += (first ? "\"" : ",\"") + std::to_string(prize) + "\":" + std::to_string(count);
        first = false;
    }
    char drift[512];
    const double perSecond =
        s.wallSeconds > 0 ? static_cast<double>(s.all.games) / s.wallSeconds : 0.0;
    // The format begins with the brace that closes the prizes object, then closes the outer object
    // and ends with a newline.
    std::snprintf(drift, sizeof drift,
                  "},\"main\":{\"first\":%.2f,\"last\":%.2f,\"low\":%.2f,\"high\":%.2f},"
                  "\"slush\":{\"first\":%.2f,\"last\":%.2f,\"low\":%.2f,\"high\":%.2f},"
                  "\"jobs\":%" PRId64 ",\"games_per_second\":%.3f}\n",
                  s.mainFirst, s.mainLast, s.mainLow, s.mainHigh, s.slushFirst, s.slushLast,
                  s.slushLow, s.slushHigh, s.jobs, perSecond);
    text += drift;
    // The report is written in full to a .part file first and then renamed over the target, so the
    // target never holds half a report. On failure the part file is removed and the old target
    // stays as it was.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fputs(text.c_str(), file) >= 0;
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}
