// The fleet's storage, the same cases on SQLite and on a PostgreSQL server the test starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/gbfleet/FleetSupport.h"
#include "tools/gbfleet/lib/Store.h"

using namespace fleet;
using fleettest::MakeSnapshot;

namespace {

constexpr int64_t kDay = 86400;
// Noon keeps times a few minutes either side on day 20000, and puts kNow - kDay on the day before.
constexpr int64_t kNow = 20000 * kDay + 12 * 3600;  // noon of day 20000

// One back end's database, made fresh for each case (and again when a case asks).
class CDatabase {
public:
    // Each call hands out an empty database; the PostgreSQL one reuses a single server across
    // calls.
    virtual ~CDatabase() = default;
    virtual std::unique_ptr<ISqlConnection> Fresh() = 0;
};

class CSqliteDatabase final : public CDatabase {
public:
    // The process id in the file name keeps test processes running at once from sharing a file.
    CSqliteDatabase()
        : m_Path(std::filesystem::temp_directory_path() /
                 ("gbfleet-store-" + std::to_string(getpid()) + ".db")) {}
    ~CSqliteDatabase() override { Remove(); }
    std::unique_ptr<ISqlConnection> Fresh() override {
        Remove();
        return OpenSqlite(m_Path.string());
    }

private:
    // SQLite keeps -wal and -shm files beside the database, so all three are removed for the next
    // Fresh to start empty. A missing file only makes remove return false.
    void Remove() {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(m_Path.string() + suffix);
        }
    }
    std::filesystem::path m_Path;
};

class CPostgresDatabase final : public CDatabase {
public:
    bool Start() { return m_Server.Start(); }
    std::unique_ptr<ISqlConnection> Fresh() override {
        std::unique_ptr<ISqlConnection> sql = OpenPostgres(m_Server.Url());
        // Dropping and recreating the public schema removes every table the previous case left,
        // schema_version included, so Migrate starts from nothing.
        sql->ExecScript("DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
        return sql;
    }

private:
    fleettest::CPostgresServer m_Server;
};

// What a storage case works with: a migrated store holding two cabinets.
class CStoreCase {
public:
    explicit CStoreCase(CDatabase& database) : m_Database(database) { Reset(); }
    // The old store is destroyed first, so its connection is closed before Fresh removes or drops
    // what it used. A failed ASSERT here returns only from Reset.
    void Reset() {
        m_Store.reset();
        m_Store = std::make_unique<CStore>(m_Database.Fresh());
        m_Store->Migrate();
        ASSERT_TRUE(m_Store->AddCabinet("pub-1", "The Anchor", "hash1", kNow));
        ASSERT_TRUE(m_Store->AddCabinet("pub-2", "The Bell", "hash2", kNow));
    }
    // Stores s with its own JSON as the body, at kNow.
    EStoreResult Store(const SSnapshot& s) { return m_Store->StoreSnapshot(s, ToJson(s), kNow); }
    // This dereferences the optional, so it is only called for cabinets known to exist.
    SCabinetRow Row(const std::string& id) { return *m_Store->Cabinet(id, kNow); }
    CStore& Db() { return *m_Store; }

private:
    CDatabase& m_Database;
    std::unique_ptr<CStore> m_Store;
};

SQuestionCount Question(const std::string& id, int64_t asked, int64_t right,
                        int32_t difficulty = 1) {
    SQuestionCount q;
    q.id = id;
    q.difficulty = difficulty;
    q.asked = asked;
    q.right = right;
    // wrong is derived as asked - right, e.g. 10 asked with 4 right gives 6 wrong.
    q.wrong = asked - right;
    return q;
}

void MigrationsAreNumberedAndAppliedOnce(CStoreCase& c) {
    EXPECT_EQ(c.Db().SchemaVersion(), CStore::kSchemaVersion);
    // Migrate returns the version it leaves the database at.
    EXPECT_EQ(c.Db().Migrate(), CStore::kSchemaVersion);  // nothing left to apply
    EXPECT_TRUE(c.Db().CabinetTokenHash("pub-1").has_value());
    // A database written by a newer program is not touched.
    c.Db().Sql().Exec("UPDATE schema_version SET version = 99");
    // With the version set to 99, as a newer program would leave it, Migrate must throw rather
    // than run anything.
    EXPECT_THROW(c.Db().Migrate(), SqlError);
}

void SnapshotSentTwiceIsStoredOnce(CStoreCase& c) {
    const SSnapshot s = MakeSnapshot("pub-1", 1, kNow - 100, 4, 400, 150);
    EXPECT_EQ(c.Store(s), EStoreResult::Stored);
    // An identical resend is Duplicate; the same sequence with other figures is Conflict. Neither
    // changes the totals checked below.
    EXPECT_EQ(c.Store(s), EStoreResult::Duplicate);
    SSnapshot other = s;
    other.cashIn = 999;
    EXPECT_EQ(c.Store(other), EStoreResult::Conflict);
    const SCabinetRow row = c.Row("pub-1");
    EXPECT_EQ(row.all.games, 4);
    EXPECT_EQ(row.all.cashIn, 400);
    EXPECT_EQ(row.all.cashOut, 150);
    // This is the only snapshot, taken 100 seconds before noon today, so today's figures equal the
    // totals.
    EXPECT_EQ(row.today.cashIn, 400);
    EXPECT_EQ(c.Store(MakeSnapshot("nowhere", 1, kNow, 1, 1, 1)), EStoreResult::UnknownCabinet);
}

// Snapshots 1..4 over two days, sent in every one of a few orders, give the same figures.
void OutOfOrderSnapshotsArePlacedByCabinetTimeAndSequence(CStoreCase& c) {
    // Two snapshots fall on day 19999 and two today; 3 and 4 share a time, so only the sequence
    // can put 4 after 3.
    const std::vector<SSnapshot> taken = {
        MakeSnapshot("pub-1", 1, kNow - kDay - 50, 1, 100, 0),
        MakeSnapshot("pub-1", 2, kNow - kDay, 3, 300, 200),
        MakeSnapshot("pub-1", 3, kNow - 50, 5, 500, 200),
        MakeSnapshot("pub-1", 4, kNow - 50, 6, 600, 450),  // same second: the sequence decides
    };
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}};
    for (const std::vector<int>& order : orders) {
        c.Reset();  // a fresh database for each order
        for (const int i : order) {
            ASSERT_EQ(c.Store(taken[i]), EStoreResult::Stored);
        }
        const SCabinetRow row = c.Row("pub-1");
        EXPECT_EQ(row.all.cashIn, 600);
        EXPECT_EQ(row.all.cashOut, 450);
        EXPECT_EQ(row.all.games, 6);
        EXPECT_EQ(row.today.cashIn, 300);  // 600 - 300 at yesterday's close
        // Out works the same way: 450 now less 200 at yesterday's close.
        EXPECT_EQ(row.today.cashOut, 250);
        EXPECT_EQ(row.week.cashIn, 600);
        EXPECT_EQ(row.lastSequence, 4);
        EXPECT_EQ(row.resets, 0);
        // One row per day: yesterday brings 300 in from nothing, and today 300 more.
        const std::vector<SDayRow> days = c.Db().Days("pub-1");
        ASSERT_EQ(days.size(), 2u);
        EXPECT_EQ(days[0].period.cashIn, 300);
        EXPECT_EQ(days[1].period.cashIn, 300);
        EXPECT_EQ(days[1].main, 12345);
    }
}

// A journal that starts again (a replaced cabinet) is flagged; its new counts are added.
void CounterThatWentBackIsFlaggedNeverSubtracted(CStoreCase& c) {
    for (const bool reversed : {false, true}) {
        c.Reset();
        // By time, cash_in runs 1000, then 50, then 80. The drop at snapshot 2 is one reset.
        // Totals are 1000 + 50 + 30 = 1080 in, 700 + 0 + 40 = 740 out and 10 + 1 + 1 = 12 games,
        // in either arrival order.
        std::vector<SSnapshot> taken = {MakeSnapshot("pub-2", 1, kNow - 300, 10, 1000, 700),
                                        MakeSnapshot("pub-2", 2, kNow - 200, 1, 50, 0),
                                        MakeSnapshot("pub-2", 3, kNow - 100, 2, 80, 40)};
        if (reversed) {
            std::reverse(taken.begin(), taken.end());
        }
        for (const SSnapshot& s : taken) {
            ASSERT_EQ(c.Store(s), EStoreResult::Stored);
        }
        const SCabinetRow row = c.Row("pub-2");
        EXPECT_EQ(row.resets, 1) << (reversed ? "reversed" : "in order");
        EXPECT_EQ(row.all.cashIn, 1080);
        EXPECT_EQ(row.all.cashOut, 740);
        EXPECT_EQ(row.all.games, 12);
    }
}

void LatestSnapshotCarriesPrizesStakesAndQuestions(CStoreCase& c) {
    SSnapshot late = MakeSnapshot("pub-1", 2, kNow - 10, 2, 200, 0);
    late.owed = {{7, 500, 2, kNow - 3600, "owed"}, {8, 250, 2, kNow - 60, "unconfirmed"}};
    late.unconfirmedStakes = 1;
    late.pendingStake = "charging";
    late.questions = std::vector<SQuestionCount>{Question("q1", 10, 4), Question("q2", 3, 3)};
    ASSERT_EQ(c.Store(late), EStoreResult::Stored);
    // An older snapshot arriving afterwards changes the money, not what is shown as current.
    SSnapshot early = MakeSnapshot("pub-1", 1, kNow - 20, 1, 100, 0);
    early.questions = std::vector<SQuestionCount>{Question("q1", 1, 0)};
    // The early snapshot adds to the money but must not replace the current details or the
    // question counts.
    ASSERT_EQ(c.Store(early), EStoreResult::Stored);
    SSnapshot other = MakeSnapshot("pub-2", 1, kNow - 5, 1, 100, 0);
    other.questions = std::vector<SQuestionCount>{Question("q1", 5, 1)};
    ASSERT_EQ(c.Store(other), EStoreResult::Stored);

    const SCabinetRow row = c.Row("pub-1");
    // Only the prize in state owed counts as owed (500, an hour old); the unconfirmed one is
    // counted apart (250).
    EXPECT_EQ(row.owedCount, 1);
    EXPECT_EQ(row.owedCash, 500);
    EXPECT_EQ(row.unconfirmedCount, 1);
    EXPECT_EQ(row.unconfirmedCash, 250);
    EXPECT_EQ(row.oldestOwedTime, kNow - 3600);
    EXPECT_EQ(row.unconfirmedStakes, 1);
    EXPECT_TRUE(row.pendingStake);
    EXPECT_EQ(row.lastSequence, 2);
    // The kept body is the latest by sequence, not the last to arrive.
    const std::optional<std::string> body = c.Db().LatestBody("pub-1");
    ASSERT_TRUE(body);
    std::string error;
    EXPECT_EQ(FromJson(*body, error)->sequence, 2) << error;

    // Question counts use each cabinet's latest snapshot only. q1 is asked 10 times on pub-1 plus
    // 5 on pub-2, so 15 asked, 4 + 1 = 5 right, on 2 cabinets; early's q1 is left out.
    const std::vector<SQuestionRow> questions = c.Db().Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].id, "q1");
    EXPECT_EQ(questions[0].asked, 15);
    EXPECT_EQ(questions[0].right, 5);
    EXPECT_EQ(questions[0].cabinets, 2);
}

void SessionsExpireAndEndWhenThePasswordChanges(CStoreCase& c) {
    EXPECT_TRUE(c.Db().AddUser("ops", "hash-a", kNow));
    EXPECT_EQ(*c.Db().UserPasswordHash("ops"), "hash-a");
    // The session expires at kNow + 100: it is found at kNow and gone at exactly kNow + 100.
    c.Db().AddSession("s1", "ops", "csrf1", kNow + 100);
    EXPECT_EQ(c.Db().FindSession("s1", kNow)->csrf, "csrf1");
    EXPECT_FALSE(c.Db().FindSession("s1", kNow + 100));  // expired
    EXPECT_FALSE(c.Db().FindSession("nope", kNow));
    // The call returns false, yet the new hash is stored and s1 no longer exists.
    EXPECT_FALSE(c.Db().AddUser("ops", "hash-b", kNow));  // known: password replaced
    EXPECT_EQ(*c.Db().UserPasswordHash("ops"), "hash-b");
    EXPECT_FALSE(c.Db().FindSession("s1", kNow));
    // A cabinet id already present cannot be added again.
    EXPECT_FALSE(c.Db().AddCabinet("pub-1", "again", "h", kNow));
}

// Above the upper quartile of its difficulty's right-rates, with at least 20 asks.
TEST(QuestionFlags, RightRateAboveTheDifficultysUpperQuartile) {
    std::vector<SQuestionRow> rows;
    auto add = [&](const char* id, int32_t difficulty, int64_t asked, int64_t right) {
        SQuestionRow q;
        q.id = id;
        q.difficulty = difficulty;
        q.asked = asked;
        q.right = right;
        rows.push_back(q);
    };
    // Easy rates are 0.50, 0.55, 0.60 and 0.975; hard rates are 0.10, 0.13, 0.17 and 0.70. Only
    // the top rate of each difficulty lies above its group's upper quartile. easy-thin is always
    // right but has 19 asks, one short of the 20 needed.
    add("easy-a", 1, 40, 20);
    add("easy-b", 1, 40, 22);
    add("easy-c", 1, 40, 24);
    add("easy-d", 1, 40, 39);     // far above the others of its difficulty
    add("easy-thin", 1, 19, 19);  // too few asks to judge
    add("hard-a", 3, 30, 3);
    add("hard-b", 3, 30, 4);
    add("hard-c", 3, 30, 5);
    add("hard-d", 3, 30, 21);  // well below "easy" rates, yet far above its own difficulty's
    FlagQuestions(rows);
    std::vector<std::string> flagged;
    for (const SQuestionRow& q : rows) {
        if (q.flagged) {
            flagged.push_back(q.id);
        }
    }
    EXPECT_EQ(flagged, (std::vector<std::string>{"easy-d", "hard-d"}));
}

struct SStorageCase {
    const char* name;
    void (*run)(CStoreCase&);
};
const SStorageCase kCases[] = {
    {"MigrationsAreNumberedAndAppliedOnce", MigrationsAreNumberedAndAppliedOnce},
    {"SnapshotSentTwiceIsStoredOnce", SnapshotSentTwiceIsStoredOnce},
    {"OutOfOrderSnapshotsArePlacedByCabinetTimeAndSequence",
     OutOfOrderSnapshotsArePlacedByCabinetTimeAndSequence},
    {"CounterThatWentBackIsFlaggedNeverSubtracted", CounterThatWentBackIsFlaggedNeverSubtracted},
    {"LatestSnapshotCarriesPrizesStakesAndQuestions",
     LatestSnapshotCarriesPrizesStakesAndQuestions},
    {"SessionsExpireAndEndWhenThePasswordChanges", SessionsExpireAndEndWhenThePasswordChanges}};

// Lets gtest print a parameter by its case name.
void PrintTo(const SStorageCase& storageCase, std::ostream* out) {
    *out << storageCase.name;
}

class StoreOnSqlite : public ::testing::TestWithParam<SStorageCase> {};

// Each parameterised case gets its own SQLite file, removed when the case ends.
TEST_P(StoreOnSqlite, Case) {
    CSqliteDatabase database;
    CStoreCase c(database);
    GetParam().run(c);
}

// Names each instance after its case, so each shows separately in the output.
INSTANTIATE_TEST_SUITE_P(Storage, StoreOnSqlite, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same cases on a PostgreSQL server started here: one server for them all (starting one
// takes seconds), a fresh schema for each case.
TEST(StoreOnPostgres, EveryStorageCase) {
    if (const std::string why = fleettest::CPostgresServer::Unavailable(); !why.empty()) {
        GTEST_SKIP() << "no PostgreSQL server can be started here: " << why;
    }
    CPostgresDatabase database;
    ASSERT_TRUE(database.Start()) << "initdb or pg_ctl failed";
    // A failed ASSERT inside a case returns only from that case's function, so later cases still
    // run; SCOPED_TRACE tags each failure with the case's name.
    for (const SStorageCase& storageCase : kCases) {
        SCOPED_TRACE(storageCase.name);
        CStoreCase c(database);
        storageCase.run(c);
    }
}

}  // namespace
