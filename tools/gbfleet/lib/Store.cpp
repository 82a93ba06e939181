/*
 * Keeps the fleet's records in SQL tables: schema migrations, cabinets and their token hashes,
 * operators and their sessions, snapshots, daily totals and question counts. StoreSnapshot places
 * each snapshot among its cabinet's others by cabinet time, then sequence. It derives the counter
 * increments from the one before and adds them to that day's and the cabinet's totals. It then
 * re-derives the increments of the one after, so the totals come out the same whatever order
 * snapshots arrive in. Only the latest snapshot in that order rewrites the cabinet's current state
 * and question counts. Each CStore method except the constructor holds m_Lock, which is recursive
 * so that Cabinet can call Fleet. Migrate must have run before the tables are used.
 */
#include "tools/gbfleet/lib/Store.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

namespace fleet {

namespace {

// Numbered migrations, applied in order and never edited once shipped: a change is a new one.
// The statements suit both SQLite and PostgreSQL.
const std::vector<std::string>& Migrations() {
    // Entry i is migration i+1, and schema_version holds how many have been applied.
    static const std::vector<std::string> migrations = {
        // 1: cabinets, snapshots with their increments, days, questions, operators, sessions.
        R"(
CREATE TABLE cabinets (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  token_hash TEXT NOT NULL,
  created BIGINT NOT NULL,
  last_time BIGINT, last_sequence BIGINT, last_received BIGINT, last_body TEXT,
  level BIGINT NOT NULL DEFAULT 0, payout_setting BIGINT NOT NULL DEFAULT 0,
  main BIGINT NOT NULL DEFAULT 0, slush BIGINT NOT NULL DEFAULT 0,
  owed_count BIGINT NOT NULL DEFAULT 0, owed_cash BIGINT NOT NULL DEFAULT 0,
  unconfirmed_count BIGINT NOT NULL DEFAULT 0, unconfirmed_cash BIGINT NOT NULL DEFAULT 0,
  oldest_owed BIGINT NOT NULL DEFAULT 0,
  unconfirmed_stakes BIGINT NOT NULL DEFAULT 0, pending_stake BIGINT NOT NULL DEFAULT 0,
  games BIGINT NOT NULL DEFAULT 0, cash_in BIGINT NOT NULL DEFAULT 0,
  cash_out BIGINT NOT NULL DEFAULT 0, interrupted BIGINT NOT NULL DEFAULT 0,
  resets BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE snapshots (
  cabinet_id TEXT NOT NULL REFERENCES cabinets(id),
  sequence BIGINT NOT NULL,
  cab_time BIGINT NOT NULL,
  received BIGINT NOT NULL,
  games BIGINT NOT NULL, cash_in BIGINT NOT NULL, cash_out BIGINT NOT NULL,
  interrupted BIGINT NOT NULL,
  d_games BIGINT NOT NULL, d_cash_in BIGINT NOT NULL, d_cash_out BIGINT NOT NULL,
  d_interrupted BIGINT NOT NULL,
  went_back BIGINT NOT NULL,
  main BIGINT NOT NULL, slush BIGINT NOT NULL, level BIGINT NOT NULL,
  PRIMARY KEY (cabinet_id, sequence)
);
CREATE INDEX snapshots_order ON snapshots (cabinet_id, cab_time, sequence);
CREATE TABLE days (
  cabinet_id TEXT NOT NULL REFERENCES cabinets(id),
  day BIGINT NOT NULL,
  games BIGINT NOT NULL DEFAULT 0, cash_in BIGINT NOT NULL DEFAULT 0,
  cash_out BIGINT NOT NULL DEFAULT 0, interrupted BIGINT NOT NULL DEFAULT 0,
  last_time BIGINT NOT NULL DEFAULT 0, last_sequence BIGINT NOT NULL DEFAULT 0,
  main BIGINT NOT NULL DEFAULT 0, slush BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (cabinet_id, day)
);
CREATE TABLE questions (
  cabinet_id TEXT NOT NULL REFERENCES cabinets(id),
  question TEXT NOT NULL,
  difficulty BIGINT NOT NULL, asked BIGINT NOT NULL, right_count BIGINT NOT NULL,
  wrong BIGINT NOT NULL, timed_out BIGINT NOT NULL, passed BIGINT NOT NULL,
  removed BIGINT NOT NULL,
  PRIMARY KEY (cabinet_id, question)
);
CREATE TABLE users (
  name TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  created BIGINT NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_name TEXT NOT NULL REFERENCES users(name),
  csrf TEXT NOT NULL,
  expires BIGINT NOT NULL
);
)",
    };
    return migrations;
}

// Index order for every Counters value: 0 games, 1 cash in, 2 cash out, 3 interrupted.
constexpr size_t kCounters = 4;  // games, cash in, cash out, interrupted
using Counters = std::array<int64_t, kCounters>;

// The increments from one snapshot's counters to the next; a counter that went down counts its
// new value (the cabinet started again from zero) and is flagged.
Counters Increments(const Counters* before, const Counters& after, bool& wentBack) {
    // Example: before {10,500,200,1} and after {12,700,200,1} give {2,200,0,0}. If games fell from
    // 10 to 3, that counter's increment is 3 and wentBack is set. Without a before, the increments
    // are the whole totals.
    wentBack = false;
    Counters d{};
    for (size_t i = 0; i < kCounters; ++i) {
        if (before == nullptr || after[i] >= (*before)[i]) {
            d[i] = after[i] - (before != nullptr ? (*before)[i] : 0);
        } else {
            d[i] = after[i];
            wentBack = true;
        }
    }
    return d;
}

// Positions matter: 0 sequence, 1 cab_time, 2 to 5 the totals, 6 to 9 the stored increments, 10
// went_back. StoreSnapshot reads them with CountersOf at 2 and 6.
const char* const kNeighbourColumns =
    "sequence, cab_time, games, cash_in, cash_out, interrupted, d_games, d_cash_in, d_cash_out, "
    "d_interrupted, went_back";

Counters CountersOf(const SqlRow& row, size_t first) {
    // Reads four consecutive integer columns starting at first, in Counters order.
    return {row.Int(first), row.Int(first + 1), row.Int(first + 2), row.Int(first + 3)};
}

void AddToDay(ISqlConnection& sql, const std::string& cabinet, int64_t day, const Counters& d) {
    // The first snapshot of a day inserts its row and later ones add to it. Increments can be
    // negative when a later snapshot's increments are re-derived.
    sql.Exec(
        "INSERT INTO days (cabinet_id, day, games, cash_in, cash_out, interrupted) "
        "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (cabinet_id, day) DO UPDATE SET "
        "games = days.games + excluded.games, cash_in = days.cash_in + excluded.cash_in, "
        "cash_out = days.cash_out + excluded.cash_out, "
        "interrupted = days.interrupted + excluded.interrupted",
        {cabinet, day, d[0], d[1], d[2], d[3]});
}

void AddToCabinet(ISqlConnection& sql, const std::string& cabinet, const Counters& d,
                  int64_t resets) {
    // resets may be negative: -1 takes back a reset that a re-derived snapshot no longer shows.
    sql.Exec(
        "UPDATE cabinets SET games = games + $2, cash_in = cash_in + $3, cash_out = cash_out + $4, "
        "interrupted = interrupted + $5, resets = resets + $6 WHERE id = $1",
        {cabinet, d[0], d[1], d[2], d[3], resets});
}

SCabinetRow CabinetFrom(const SqlRow& r) {
    SCabinetRow c;
    c.id = r.Text(0);
    c.name = r.Text(1);
    // last_time stays NULL until a snapshot has been stored as latest, so seen tells a cabinet
    // that never reported from one at time 0.
    c.seen = !r.IsNull(2);
    c.lastTime = r.Int(2);
    c.lastSequence = r.Int(3);
    c.lastReceived = r.Int(4);
    c.level = static_cast<int32_t>(r.Int(5));
    c.payoutSetting = r.Int(6);
    c.main = r.Int(7);
    c.slush = r.Int(8);
    c.owedCount = static_cast<int32_t>(r.Int(9));
    c.owedCash = r.Int(10);
    c.unconfirmedCount = static_cast<int32_t>(r.Int(11));
    c.unconfirmedCash = r.Int(12);
    c.oldestOwedTime = r.Int(13);
    c.unconfirmedStakes = r.Int(14);
    c.pendingStake = r.Int(15) != 0;
    // The cabinet's accumulated increments, not the journal's raw totals, so a counter that went
    // back to zero keeps counting up here.
    c.all = {r.Int(16), r.Int(17), r.Int(18), r.Int(19)};
    c.resets = r.Int(20);
    return c;
}

// The column order must match the positions CabinetFrom reads.
const char* const kCabinetColumns =
    "id, name, last_time, last_sequence, last_received, level, payout_setting, main, slush, "
    "owed_count, owed_cash, unconfirmed_count, unconfirmed_cash, oldest_owed, "
    "unconfirmed_stakes, pending_stake, games, cash_in, cash_out, interrupted, resets";

}  // namespace

CStore::CStore(std::unique_ptr<ISqlConnection> sql) : m_Sql(std::move(sql)) {}

int CStore::SchemaVersion() {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    // Creating the table here lets a fresh database report version 0, as does an empty table.
    m_Sql->Exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    m_Sql->Exec("SELECT version FROM schema_version", {}, &rows);
    return rows.empty() ? 0 : static_cast<int>(rows[0].Int(0));
}

int CStore::Migrate() {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    const int before = SchemaVersion();
    const std::vector<std::string>& migrations = Migrations();
    // A database migrated by a newer program is refused rather than used with an unknown schema.
    if (before > static_cast<int>(migrations.size())) {
        throw SqlError("the database's schema (version " + std::to_string(before) +
                       ") is newer than this program's (" + std::to_string(migrations.size()) +
                       ")");
    }
    for (size_t i = static_cast<size_t>(before); i < migrations.size(); ++i) {
        // Each migration commits together with its version change, so a failure leaves the version
        // at the last migration that fully applied.
        InTransaction(*m_Sql, [&] {
            // Another server may have applied it meanwhile: the version is read again inside.
            std::vector<SqlRow> rows;
            m_Sql->Exec("SELECT version FROM schema_version", {}, &rows);
            const int64_t now = rows.empty() ? 0 : rows[0].Int(0);
            // If the version moved past i, this step was applied elsewhere and is skipped. The
            // next iteration checks again.
            if (now != static_cast<int64_t>(i)) {
                return;
            }
            m_Sql->ExecScript(migrations[i]);
            // The table holds a single row, replaced each time.
            m_Sql->Exec("DELETE FROM schema_version");
            m_Sql->Exec("INSERT INTO schema_version (version) VALUES ($1)",
                        {static_cast<int64_t>(i + 1)});
        });
    }
    // Returns the version found before migrating. It equals the number of migrations when nothing
    // was needed.
    return before;
}

bool CStore::AddCabinet(const std::string& id, const std::string& name,
                        const std::string& tokenHash, int64_t now) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    // Returns false for an id already registered, leaving that cabinet's name and token unchanged.
    return InTransaction(*m_Sql, [&] {
        std::vector<SqlRow> rows;
        m_Sql->Exec("SELECT id FROM cabinets WHERE id = $1", {id}, &rows);
        if (!rows.empty()) {
            return false;
        }
        m_Sql->Exec("INSERT INTO cabinets (id, name, token_hash, created) VALUES ($1, $2, $3, $4)",
                    {id, name, tokenHash, now});
        return true;
    });
}

std::optional<std::string> CStore::CabinetTokenHash(const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    // nullopt means the cabinet is unknown.
    m_Sql->Exec("SELECT token_hash FROM cabinets WHERE id = $1", {id}, &rows);
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows[0].Text(0);
}

bool CStore::AddUser(const std::string& name, const std::string& passwordHash, int64_t now) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return InTransaction(*m_Sql, [&] {
        std::vector<SqlRow> rows;
        m_Sql->Exec("SELECT name FROM users WHERE name = $1", {name}, &rows);
        if (rows.empty()) {
            m_Sql->Exec("INSERT INTO users (name, password_hash, created) VALUES ($1, $2, $3)",
                        {name, passwordHash, now});
        } else {
            // A known operator's password is replaced, and every session of theirs ended.
            m_Sql->Exec("UPDATE users SET password_hash = $2 WHERE name = $1",
                        {name, passwordHash});
            m_Sql->Exec("DELETE FROM sessions WHERE user_name = $1", {name});
        }
        // True only when a new operator was created.
        return rows.empty();
    });
}

std::optional<std::string> CStore::UserPasswordHash(const std::string& name) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    m_Sql->Exec("SELECT password_hash FROM users WHERE name = $1", {name}, &rows);
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows[0].Text(0);
}

void CStore::AddSession(const std::string& tokenHash, const std::string& user,
                        const std::string& csrf, int64_t expires) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    m_Sql->Exec(
        "INSERT INTO sessions (token_hash, user_name, csrf, expires) VALUES ($1, $2, $3, $4)",
        {tokenHash, user, csrf, expires});
}

std::optional<SSession> CStore::FindSession(const std::string& tokenHash, int64_t now) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    // An expired session reads as absent. Its row is not deleted here.
    m_Sql->Exec("SELECT user_name, csrf FROM sessions WHERE token_hash = $1 AND expires > $2",
                {tokenHash, now}, &rows);
    if (rows.empty()) {
        return std::nullopt;
    }
    return SSession{rows[0].Text(0), rows[0].Text(1)};
}

void CStore::RemoveSession(const std::string& tokenHash) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    m_Sql->Exec("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
}

EStoreResult CStore::StoreSnapshot(const SSnapshot& s, const std::string& body, int64_t received) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    // Results: UnknownCabinet for an unregistered id, Duplicate for an identical resend, Conflict
    // for a reused sequence with other figures, Stored otherwise. Nothing changes unless Stored is
    // returned.
    return InTransaction(*m_Sql, [&] {
        ISqlConnection& sql = *m_Sql;
        std::vector<SqlRow> rows;
        // The cabinet's row is held until the end: two snapshots of one cabinet arriving at once
        // on two connections are placed one after the other.
        sql.Exec(std::string("SELECT last_time, last_sequence FROM cabinets WHERE id = $1") +
                     sql.RowLock(),
                 {s.cabinet}, &rows);
        if (rows.empty()) {
            return EStoreResult::UnknownCabinet;
        }
        // Latest when nothing has been stored as latest yet, or when it sorts after the last one
        // by time, then sequence. Example: with last (100, 7), (100, 8) is latest and (99, 9) is
        // not.
        const bool latest = rows[0].IsNull(0) || s.time > rows[0].Int(0) ||
                            (s.time == rows[0].Int(0) && s.sequence > rows[0].Int(1));
        const Counters counters{s.games, s.cashIn, s.cashOut, s.interrupted};
        rows.clear();
        sql.Exec(
            "SELECT cab_time, games, cash_in, cash_out, interrupted FROM snapshots "
            "WHERE cabinet_id = $1 AND sequence = $2",
            {s.cabinet, s.sequence}, &rows);
        if (!rows.empty()) {
            // Sent again: stored once. The same identity with other figures is refused.
            const bool same = rows[0].Int(0) == s.time && CountersOf(rows[0], 1) == counters;
            return same ? EStoreResult::Duplicate : EStoreResult::Conflict;
        }
        const std::string neighbours = std::string("SELECT ") + kNeighbourColumns +
                                       " FROM snapshots WHERE cabinet_id = $1 AND ";
        std::vector<SqlRow> before, after;
        // before is the nearest earlier snapshot in (cab_time, sequence) order, and after is the
        // nearest later one. Both exclude this sequence, which has no row yet.
        sql.Exec(neighbours +
                     "(cab_time < $2 OR (cab_time = $2 AND sequence < $3)) "
                     "ORDER BY cab_time DESC, sequence DESC LIMIT 1",
                 {s.cabinet, s.time, s.sequence}, &before);
        sql.Exec(neighbours +
                     "(cab_time > $2 OR (cab_time = $2 AND sequence > $3)) "
                     "ORDER BY cab_time, sequence LIMIT 1",
                 {s.cabinet, s.time, s.sequence}, &after);
        Counters previous{};
        if (!before.empty()) {
            previous = CountersOf(before[0], 2);
        }
        bool wentBack = false;
        // The first snapshot a cabinet sends counts its whole totals as its increments.
        const Counters d = Increments(before.empty() ? nullptr : &previous, counters, wentBack);
        const int64_t main = s.Handle("Main");
        const int64_t slush = s.Handle("Slush");
        sql.Exec(
            "INSERT INTO snapshots (cabinet_id, sequence, cab_time, received, games, cash_in, "
            "cash_out, interrupted, d_games, d_cash_in, d_cash_out, d_interrupted, went_back, "
            "main, slush, level) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, "
            "$14, $15, $16)",
            {s.cabinet, s.sequence, s.time, received, s.games, s.cashIn, s.cashOut, s.interrupted,
             d[0], d[1], d[2], d[3], int64_t{wentBack ? 1 : 0}, main, slush, int64_t{s.level}});
        // The increments go to the day of the snapshot's own cabinet time, not of its arrival.
        AddToDay(sql, s.cabinet, DayOf(s.time), d);
        AddToCabinet(sql, s.cabinet, d, wentBack ? 1 : 0);
        // The day's closing handles come from its last snapshot in the cabinet's order.
        sql.Exec(
            "UPDATE days SET last_time = $3, last_sequence = $4, main = $5, slush = $6 "
            "WHERE cabinet_id = $1 AND day = $2 AND (last_time < $3 OR (last_time = $3 AND "
            "last_sequence < $4))",
            {s.cabinet, DayOf(s.time), s.time, s.sequence, main, slush});
        // Example: with A at 10 games and C at 15 (d_games 5), B arrives between them at 12. B
        // adds 2 and C's increment becomes 3. The change of -2 goes back to C's day and the
        // cabinet, so the total stays at 15.
        if (!after.empty()) {
            // The snapshot that followed now follows this one: its increments are taken again.
            const SqlRow& next = after[0];
            const Counters oldD = CountersOf(next, 6);
            const int64_t oldBack = next.Int(10);
            bool nextBack = false;
            const Counters newD = Increments(&counters, CountersOf(next, 2), nextBack);
            Counters change{};
            for (size_t i = 0; i < kCounters; ++i) {
                change[i] = newD[i] - oldD[i];
            }
            sql.Exec(
                "UPDATE snapshots SET d_games = $3, d_cash_in = $4, d_cash_out = $5, "
                "d_interrupted = $6, went_back = $7 WHERE cabinet_id = $1 AND sequence = $2",
                {s.cabinet, next.Int(0), newD[0], newD[1], newD[2], newD[3],
                 int64_t{nextBack ? 1 : 0}});
            // The correction goes to the day of the following snapshot's cabinet time (column 1).
            AddToDay(sql, s.cabinet, DayOf(next.Int(1)), change);
            // If the following snapshot had been flagged as going back from the earlier neighbour
            // but not from this one, resets drops by one, and the reverse adds one.
            AddToCabinet(sql, s.cabinet, change, (nextBack ? 1 : 0) - oldBack);
        }
        if (latest) {
            int64_t oldest = 0;
            // The oldest owed time is the smallest prize time, or 0 when no prize is listed.
            for (const SOwedPrize& prize : s.owed) {
                oldest = oldest == 0 || prize.time < oldest ? prize.time : oldest;
            }
            // Owed figures combine "owed" and "decided". Unconfirmed figures combine
            // "unconfirmed", "sending" and "resending". pending_stake is 1 whenever any pending
            // stake state is present.
            sql.Exec(
                "UPDATE cabinets SET last_time = $2, last_sequence = $3, last_received = $4, "
                "last_body = $5, level = $6, payout_setting = $7, main = $8, slush = $9, "
                "owed_count = $10, owed_cash = $11, unconfirmed_count = $12, "
                "unconfirmed_cash = $13, oldest_owed = $14, unconfirmed_stakes = $15, "
                "pending_stake = $16 WHERE id = $1",
                {s.cabinet, s.time, s.sequence, received, body, int64_t{s.level}, s.payoutSetting,
                 main, slush, int64_t{s.OwedCount("owed") + s.OwedCount("decided")},
                 s.OwedCash("owed") + s.OwedCash("decided"),
                 int64_t{s.OwedCount("unconfirmed") + s.OwedCount("sending") +
                         s.OwedCount("resending")},
                 s.OwedCash("unconfirmed") + s.OwedCash("sending") + s.OwedCash("resending"),
                 oldest, s.unconfirmedStakes, int64_t{s.pendingStake.empty() ? 0 : 1}});
            // A snapshot without the questions part leaves stored counts as they were, while an
            // empty list clears them.
            if (s.questions) {
                // Each cabinet's counts are running totals: its latest replace the ones before.
                sql.Exec("DELETE FROM questions WHERE cabinet_id = $1", {s.cabinet});
                for (const SQuestionCount& q : *s.questions) {
                    // A question listed twice keeps its last counts.
                    sql.Exec(
                        "INSERT INTO questions (cabinet_id, question, difficulty, asked, "
                        "right_count, wrong, timed_out, passed, removed) VALUES ($1, $2, $3, $4, "
                        "$5, $6, $7, $8, $9) ON CONFLICT (cabinet_id, question) DO UPDATE SET "
                        "difficulty = excluded.difficulty, asked = excluded.asked, "
                        "right_count = excluded.right_count, wrong = excluded.wrong, "
                        "timed_out = excluded.timed_out, passed = excluded.passed, "
                        "removed = excluded.removed",
                        {s.cabinet, q.id, int64_t{q.difficulty}, q.asked, q.right, q.wrong,
                         q.timedOut, q.passed, q.removed});
                }
            }
        } else {
            // An older snapshot still updates its totals above, but it only touches the cabinet's
            // arrival time here.
            sql.Exec("UPDATE cabinets SET last_received = $2 WHERE id = $1", {s.cabinet, received});
        }
        return EStoreResult::Stored;
    });
}

std::vector<SCabinetRow> CStore::Fleet(int64_t now) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    // Cabinets come back sorted by id.
    m_Sql->Exec(std::string("SELECT ") + kCabinetColumns + " FROM cabinets ORDER BY id", {}, &rows);
    std::vector<SCabinetRow> cabinets;
    cabinets.reserve(rows.size());
    for (const SqlRow& row : rows) {
        cabinets.push_back(CabinetFrom(row));
    }
    // Today's and the last seven days' money, in one pass over the days table.
    const int64_t today = DayOf(now);
    std::vector<SqlRow> days;
    // Rows after today, from a cabinet clock running ahead, are read but added to neither period.
    m_Sql->Exec(
        "SELECT cabinet_id, day, games, cash_in, cash_out, interrupted FROM days WHERE day > $1",
        {today - 7}, &days);
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < cabinets.size(); ++i) {
        index.emplace(cabinets[i].id, i);
    }
    for (const SqlRow& day : days) {
        const auto found = index.find(day.Text(0));
        // Days of a cabinet missing from the list are skipped.
        if (found == index.end()) {
            continue;
        }
        const size_t at = found->second;
        const SPeriod p{day.Int(2), day.Int(3), day.Int(4), day.Int(5)};
        auto add = [&](SPeriod& into) {
            into.games += p.games;
            into.cashIn += p.cashIn;
            into.cashOut += p.cashOut;
            into.interrupted += p.interrupted;
        };
        // The week is the seven days ending today. Example: with today 100, days 94 to 100 are
        // added.
        if (day.Int(1) <= today) {
            add(cabinets[at].week);
        }
        if (day.Int(1) == today) {
            add(cabinets[at].today);
        }
    }
    return cabinets;
}

std::optional<SCabinetRow> CStore::Cabinet(const std::string& id, int64_t now) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    // Builds the whole fleet and picks one entry, so the day totals match Fleet's exactly.
    for (SCabinetRow& row : Fleet(now)) {
        if (row.id == id) {
            return row;
        }
    }
    return std::nullopt;
}

std::optional<std::string> CStore::LatestBody(const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    m_Sql->Exec("SELECT last_body FROM cabinets WHERE id = $1", {id}, &rows);
    // nullopt for an unknown cabinet or one never stored as latest.
    if (rows.empty() || rows[0].IsNull(0)) {
        return std::nullopt;
    }
    return rows[0].Text(0);
}

std::vector<SDayRow> CStore::Days(const std::string& cabinet) {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    const std::string select =
        "SELECT cabinet_id, day, games, cash_in, cash_out, interrupted, main, slush FROM days ";
    // An empty cabinet id lists every cabinet's days, grouped by cabinet.
    if (cabinet.empty()) {
        m_Sql->Exec(select + "ORDER BY cabinet_id, day", {}, &rows);
    } else {
        m_Sql->Exec(select + "WHERE cabinet_id = $1 ORDER BY day", {cabinet}, &rows);
    }
    std::vector<SDayRow> days;
    for (const SqlRow& r : rows) {
        days.push_back(
            {r.Text(0), r.Int(1), {r.Int(2), r.Int(3), r.Int(4), r.Int(5)}, r.Int(6), r.Int(7)});
    }
    return days;
}

std::vector<SQuestionRow> CStore::Questions() {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    std::vector<SqlRow> rows;
    // A question's difficulty is the one the latest cabinet to ask it reported (MAX: they agree
    // unless the question set changed).
    m_Sql->Exec(
        "SELECT question, MAX(difficulty), SUM(asked), SUM(right_count), SUM(wrong), "
        "SUM(timed_out), SUM(passed), SUM(removed), COUNT(*) FROM questions GROUP BY question "
        "ORDER BY question",
        {}, &rows);
    std::vector<SQuestionRow> questions;
    for (const SqlRow& r : rows) {
        SQuestionRow q;
        q.id = r.Text(0);
        q.difficulty = static_cast<int32_t>(r.Int(1));
        q.asked = r.Int(2);
        q.right = r.Int(3);
        q.wrong = r.Int(4);
        q.timedOut = r.Int(5);
        q.passed = r.Int(6);
        q.removed = r.Int(7);
        // The number of cabinets that reported this question.
        q.cabinets = r.Int(8);
        questions.push_back(q);
    }
    FlagQuestions(questions);
    return questions;
}

// Flags questions asked at least kFlagMinimumAsks times whose right-answer rate is strictly above
// the upper quartile of rates at the same difficulty. Questions below the minimum count toward no
// quartile and are never flagged.
void FlagQuestions(std::vector<SQuestionRow>& questions) {
    std::map<int32_t, std::vector<double>> rates;
    for (const SQuestionRow& q : questions) {
        if (q.asked >= kFlagMinimumAsks) {
            rates[q.difficulty].push_back(static_cast<double>(q.right) /
                                          static_cast<double>(q.asked));
        }
    }
    std::map<int32_t, double> upperQuartile;
    for (auto& [difficulty, list] : rates) {
        std::sort(list.begin(), list.end());
        // The nearest-rank upper quartile.
        const size_t rank = (list.size() * 3 + 3) / 4;
        upperQuartile[difficulty] = list[rank - 1];
    }
    for (SQuestionRow& q : questions) {
        // The comparison is strict, so a rate equal to the quartile is not flagged. The
        // short-circuit keeps the map lookup from running for questions below the minimum.
        q.flagged = q.asked >= kFlagMinimumAsks &&
                    static_cast<double>(q.right) / static_cast<double>(q.asked) >
                        upperQuartile[q.difficulty];
    }
}

}  // namespace fleet
