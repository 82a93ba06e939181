// One cabinet's records at one moment, as a cabinet sends them and the server stores them.
//
// Every figure is the cabinet's own: counters are the journal's running totals, money is in
// integer pence. A snapshot is identified by its cabinet and its sequence number (the agent
// numbers them in the order it takes them); the cabinet's clock and the sequence place it among
// the others, whatever order they arrive in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fleet {

struct SHandle {
    std::string name;
    int64_t value = 0;  // pence
    int32_t level = 0;
};

struct SOwedPrize {
    int32_t id = 0;
    int64_t amount = 0;  // pence
    int32_t game = 0;
    int64_t time = 0;   // seconds since 1970, the cabinet's clock
    std::string state;  // "owed", "unconfirmed", "sending", "resending", "decided"
};

struct SHighScore {
    std::string name;  // UTF-8
    int64_t score = 0;
};

// A question's counts on one cabinet, since its records began, keyed by the question's stable
// identity. The cabinet record that keeps them is optional: a cabinet without it sends none (the
// part is left out), and the server shows what the others sent.
struct SQuestionCount {
    std::string id;
    int32_t difficulty = 0;
    int64_t asked = 0;  // shown
    int64_t right = 0;
    int64_t wrong = 0;
    int64_t timedOut = 0;
    int64_t passed = 0;
    int64_t removed = 0;  // an answer taken away by a help
};

struct SSnapshot {
    std::string cabinet;
    int64_t sequence = 0;
    int64_t time = 0;  // seconds since 1970, the cabinet's clock
    // The journal's running totals.
    int64_t games = 0;
    int64_t cashIn = 0;   // pence
    int64_t cashOut = 0;  // pence
    int64_t interrupted = 0;
    int64_t unconfirmedStakes = 0;     // "Stake Charges" "Unconfirmed Count"
    int64_t unconfirmedStakeCash = 0;  // pence
    int32_t level = 0;                 // the level of "Main"
    int64_t payoutSetting = 0;         // the set return to player, hundredths of a percent
    std::vector<SHandle> handles;
    std::vector<SOwedPrize> owed;
    // A price being charged at the moment of the snapshot: "charging" or "charged", or empty.
    std::string pendingStake;
    int64_t pendingStakePrice = 0;
    std::vector<SHighScore> highScores;
    std::vector<std::string> errors;  // the last lines of the error log
    std::optional<std::vector<SQuestionCount>> questions;

    int64_t OwedCash(const char* state) const;
    int32_t OwedCount(const char* state) const;
    int64_t Handle(const char* name) const;
};

// Limits a snapshot must keep; a request beyond them is refused whole.
inline constexpr size_t kMaxIdLength = 64;
inline constexpr size_t kMaxNameLength = 64;
inline constexpr size_t kMaxErrorLines = 50;
inline constexpr size_t kMaxErrorLineLength = 512;
inline constexpr size_t kMaxHandles = 64;
inline constexpr size_t kMaxOwed = 1000;
inline constexpr size_t kMaxHighScores = 100;
inline constexpr size_t kMaxQuestions = 20000;
inline constexpr size_t kMaxBodyBytes = 2 * 1024 * 1024;

std::string ToJson(const SSnapshot& snapshot);
// The snapshot in `text`, or an explanation of why it is refused in `error`.
std::optional<SSnapshot> FromJson(const std::string& text, std::string& error);

// A cabinet id: 1..64 of letters, digits, '-', '_' and '.'.
bool ValidCabinetId(const std::string& id);

}  // namespace fleet
