// The fleet's storage: cabinets, their snapshots and the figures drawn from them, operators and
// their sessions. One class over one SQL connection (SQLite or PostgreSQL, chosen once at start);
// the schema is created and brought up to date here, by numbered migrations.
//
// Money truth: every counter is the cabinet's own running total. Money in a period is the sum of
// the increments between consecutive snapshots, in the cabinet's order (its clock, then the
// sequence number), whatever order they arrive in. A counter found lower than the one before it
// (a cabinet reset or replaced) is flagged, and its new value counted as the increment: never a
// negative one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/gbfleet/lib/Snapshot.h"
#include "tools/gbfleet/lib/Sql.h"

namespace fleet {

enum class EStoreResult { Stored, Duplicate, Conflict, UnknownCabinet };

struct SPeriod {
    int64_t games = 0;
    int64_t cashIn = 0;
    int64_t cashOut = 0;
    int64_t interrupted = 0;
};

struct SCabinetRow {
    std::string id;
    std::string name;
    bool seen = false;
    int64_t lastTime = 0;      // the cabinet's clock
    int64_t lastReceived = 0;  // the server's clock
    int64_t lastSequence = 0;
    SPeriod today, week, all;
    int32_t level = 0;
    int64_t payoutSetting = 0;  // hundredths of a percent
    int64_t main = 0, slush = 0;
    int32_t owedCount = 0, unconfirmedCount = 0;
    int64_t owedCash = 0, unconfirmedCash = 0;
    int64_t oldestOwedTime = 0;  // 0: none
    int64_t unconfirmedStakes = 0;
    bool pendingStake = false;
    int64_t resets = 0;  // counters found lower than before
};

struct SDayRow {
    std::string cabinet;
    int64_t day = 0;  // days since 1970 (UTC, the cabinet's clock)
    SPeriod period;
    int64_t main = 0, slush = 0;  // at the day's last snapshot
};

struct SQuestionRow {
    std::string id;
    int32_t difficulty = 0;
    int64_t asked = 0, right = 0, wrong = 0, timedOut = 0, passed = 0, removed = 0;
    int64_t cabinets = 0;
    bool flagged = false;  // answered right far more often than others of its difficulty
};

struct SSession {
    std::string user;
    std::string csrf;
};

class CStore {
public:
    static constexpr int kSchemaVersion = 1;

    explicit CStore(std::unique_ptr<ISqlConnection> sql);
    // Creates the schema or brings it up to date; returns the version found before.
    int Migrate();
    int SchemaVersion();
    // The connection itself, for set-up and tests: not locked.
    ISqlConnection& Sql() { return *m_Sql; }

    bool AddCabinet(const std::string& id, const std::string& name, const std::string& tokenHash,
                    int64_t now);
    std::optional<std::string> CabinetTokenHash(const std::string& id);

    bool AddUser(const std::string& name, const std::string& passwordHash, int64_t now);
    std::optional<std::string> UserPasswordHash(const std::string& name);
    void AddSession(const std::string& tokenHash, const std::string& user, const std::string& csrf,
                    int64_t expires);
    std::optional<SSession> FindSession(const std::string& tokenHash, int64_t now);
    void RemoveSession(const std::string& tokenHash);

    // Stores the snapshot whole or not at all; `body` is its text as received.
    EStoreResult StoreSnapshot(const SSnapshot& snapshot, const std::string& body,
                               int64_t received);

    std::vector<SCabinetRow> Fleet(int64_t now);
    std::optional<SCabinetRow> Cabinet(const std::string& id, int64_t now);
    // The latest snapshot's text, as the cabinet sent it.
    std::optional<std::string> LatestBody(const std::string& id);
    std::vector<SDayRow> Days(const std::string& cabinet);  // empty cabinet: every cabinet
    // Summed over the fleet, flagged by the rule of QuestionFlags.
    std::vector<SQuestionRow> Questions();

private:
    // One connection, one caller at a time: each call is whole (a store is one transaction).
    std::recursive_mutex m_Lock;
    std::unique_ptr<ISqlConnection> m_Sql;
};

// Flags every question with at least 20 asks whose right-rate is above the upper quartile of the
// right-rates of the questions of its difficulty (those with at least 20 asks).
inline constexpr int64_t kFlagMinimumAsks = 20;
void FlagQuestions(std::vector<SQuestionRow>& questions);

inline int64_t DayOf(int64_t time) {
    return time >= 0 ? time / 86400 : (time - 86399) / 86400;
}

}  // namespace fleet
