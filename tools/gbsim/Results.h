// The simulator's results: one record per game as the game's processes write them, and the
// summary over all games.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SGameResult {
    int32_t job = 0;
    int32_t game = 0;
    int32_t level = 0;
    int64_t stake = 0;
    int64_t prize = 0;
    int32_t score = 0;
    int32_t questions = 0;
    bool prizeRound = false;
    int32_t offerTaken = -1;  // -1: not known
    double seconds = 0;
    double main = 0;
    double slush = 0;
};

// Reads a process's results file (one JSON object a line); false with a message when a line is
// not a game's result.
bool ReadResults(const std::string& path, int32_t job, std::vector<SGameResult>& results,
                 std::string& error);

struct SLevelSummary {
    int64_t games = 0;
    int64_t cashIn = 0;
    int64_t cashOut = 0;
    int64_t prizeRounds = 0;
    int64_t offersTaken = 0;
    int64_t offersKnown = 0;
    int64_t questions = 0;
    double seconds = 0;
};

struct SSummary {
    SLevelSummary all;
    std::map<int32_t, SLevelSummary> levels;
    // Prize (pence) -> games that won it.
    std::map<int64_t, int64_t> prizes;
    double mainFirst = 0, mainLast = 0, mainLow = 0, mainHigh = 0;
    double slushFirst = 0, slushLast = 0, slushLow = 0, slushHigh = 0;
    int64_t jobs = 0;
    double wallSeconds = 0;
};

// Return to player: cash out / cash in (0 without cash in).
double ReturnToPlayer(const SLevelSummary& level);

SSummary Summarise(const std::vector<SGameResult>& results, int64_t jobs, double wallSeconds);
std::string FormatTable(const SSummary& summary);
bool WriteJson(const SSummary& summary, const std::string& path);
