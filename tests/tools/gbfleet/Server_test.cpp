// The server as cabinets and operators meet it over HTTP, and the cabinet's agent: what is
// stored, what is refused whole, what a page shows and to whom.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "engine/core/AtomicFile.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "game/flow/PendingStake.h"
#include "tools/gbfleet/FleetSupport.h"
#include "tools/gbfleet/lib/Agent.h"
#include "tools/gbfleet/lib/Collect.h"
#include "tools/gbfleet/lib/Secrets.h"
#include "tools/gbfleet/lib/Server.h"

using namespace fleet;
namespace fs = std::filesystem;

namespace {

// This is the fixed clock handed to every server below, so the day of each snapshot and session
// expiry do not depend on when the test runs.
constexpr int64_t kNow = 1800000000;
constexpr const char* kPassword = "correct horse battery";

// A scratch folder, removed at the end.
class CScratch {
public:
    // mkdtemp fills in the XXXXXX in place, so the buffer must be a writable array rather than a
    // literal.
    CScratch() {
        char folder[] = "/tmp/gbfleet-test-XXXXXX";
        m_Path = mkdtemp(folder);
    }
    // The error_code overload is used so a failed removal cannot throw from a destructor.
    ~CScratch() {
        std::error_code error;
        fs::remove_all(m_Path, error);
    }
    fs::path operator/(const std::string& name) const { return m_Path / name; }

private:
    fs::path m_Path;
};

// A server on a free loopback port over a database of its own, with two cabinets and one operator.
class CRunningServer {
public:
    // Builds a migrated store with cabinets pub-1 and pub-2, each with a fresh token whose digest
    // is stored, and the operator ops. The cabinet names carry markup for the escaping test to
    // catch. Port 0 is passed unless a test needs a known port; Bind's result is the port in use
    // and must be positive.
    explicit CRunningServer(std::unique_ptr<ISqlConnection> sql, SServerOptions options = {},
                            int port = 0) {
        EXPECT_TRUE(InitSecrets());
        auto store = std::make_unique<CStore>(std::move(sql));
        store->Migrate();
        for (const char* id : {"pub-1", "pub-2"}) {
            m_Tokens[id] = NewToken();
            store->AddCabinet(id, std::string("The <b>") + id + "</b>", TokenDigest(m_Tokens[id]),
                              kNow);
        }
        store->AddUser("ops", HashPassword(kPassword), kNow);
        // Every request sees kNow as the time and logging is off, whatever options the caller
        // passed.
        options.clock = [] { return kNow; };
        options.log = false;
        m_Server = std::make_unique<CFleetServer>(std::move(store), options);
        m_Port = m_Server->Bind("127.0.0.1", port);
        EXPECT_GT(m_Port, 0);
        // Run is started on its own thread so the constructor returns with the server answering;
        // the destructor must call Stop before joining, or join would wait forever.
        m_Thread = std::thread([this] { m_Server->Run(); });
    }
    ~CRunningServer() {
        m_Server->Stop();
        m_Thread.join();
    }
    int Port() const { return m_Port; }
    CFleetServer& Get() { return *m_Server; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    // This uses operator[], so an id that was never added yields an empty token and is inserted
    // into the map.
    std::string Token(const std::string& id) { return m_Tokens[id]; }

private:
    std::unique_ptr<CFleetServer> m_Server;
    std::map<std::string, std::string> m_Tokens;
    int m_Port = -1;
    std::thread m_Thread;
};

std::unique_ptr<ISqlConnection> FreshSqlite(const CScratch& scratch) {
    return OpenSqlite((scratch / "fleet.db").string());
}

// Password hashing is slow by design, and slower still under the sanitizers on a busy machine.
httplib::Client Client(const std::string& url) {
    httplib::Client client(url);
    client.set_read_timeout(60, 0);
    return client;
}

// Sends the body as a cabinet would, with a bearer token and the X-Cabinet header naming the
// cabinet. -1 means no HTTP answer at all, distinct from every status.
int Push(const std::string& url, const std::string& cabinet, const std::string& token,
         const std::string& body) {
    httplib::Client client = Client(url);
    const httplib::Result result = client.Post(
        "/api/snapshots", {{"Authorization", "Bearer " + token}, {"X-Cabinet", cabinet}}, body,
        "application/json");
    return result ? result->status : -1;
}

// Signs in as the operator; the session cookie and the form token, or empty ones.
struct SSignedIn {
    std::string cookie;
    std::string csrf;
};

// Returns the whole first Set-Cookie header whose value starts with name=, attributes included, or
// an empty string. Callers cut it at the first ';' to get the pair to send back.
std::string SetCookie(const httplib::Result& result, const std::string& name) {
    for (const auto& [key, value] : result->headers) {
        if (key == "Set-Cookie" && value.rfind(name + "=", 0) == 0) {
            return value;
        }
    }
    return {};
}

// Pulls the hex value of the hidden csrf field out of a page; it is empty when the page has no
// such field.
std::string HiddenToken(const std::string& page) {
    std::smatch match;
    std::regex_search(page, match, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""));
    return match.size() > 1 ? match[1].str() : "";
}

// Follows a browser's path: fetch the form for its login cookie and hidden token, then post both
// with the credentials. Only a 303 to / that sets gbfleet_session counts as signed in. The
// session's form token is then read from the front page. Any other answer leaves both fields
// empty.
SSignedIn SignIn(const std::string& url, const std::string& password = kPassword) {
    httplib::Client client = Client(url);
    const httplib::Result form = client.Get("/login");
    const std::string loginCookie = SetCookie(form, "gbfleet_login");
    const std::string token = HiddenToken(form->body);
    const httplib::Result result =
        client.Post("/login", {{"Cookie", loginCookie.substr(0, loginCookie.find(';'))}},
                    httplib::Params{{"user", "ops"}, {"password", password}, {"csrf", token}});
    SSignedIn signedIn;
    if (!result) {
        ADD_FAILURE() << "no answer to the sign-in";
        return signedIn;
    }
    const std::string session = SetCookie(result, "gbfleet_session");
    if (result->status == 303 && result->get_header_value("Location") == "/" && !session.empty()) {
        signedIn.cookie = session.substr(0, session.find(';'));
        signedIn.csrf = HiddenToken(client.Get("/", {{"Cookie", signedIn.cookie}})->body);
    }
    return signedIn;
}

httplib::Result Get(const std::string& url, const std::string& path, const SSignedIn& who) {
    httplib::Client client = Client(url);
    return client.Get(path.c_str(), {{"Cookie", who.cookie}});
}

// --- Snapshot intake --------------------------------------------------------------------------

TEST(FleetServer, RefusesWrongAndHostileSnapshotsAndStoresNothingOfThem) {
    CScratch scratch;
    CRunningServer server(FreshSqlite(scratch));
    // good is pub-1's snapshot 1; every other case below tries to get something stored beside it.
    const std::string good = ToJson(fleettest::MakeSnapshot("pub-1", 1, kNow - 60, 3, 300, 120));
    const std::string pub1 = server.Token("pub-1");
    SSnapshot many = fleettest::MakeSnapshot("pub-1", 5, kNow, 9, 900, 0);
    many.errors.assign(kMaxErrorLines + 1, "line");
    SSnapshot negative = fleettest::MakeSnapshot("pub-1", 6, kNow, 9, 900, 0);
    std::string negativeText = ToJson(negative);
    // Edits the JSON text so cash_in is negative (below, a string) while the rest stays valid. It
    // relies on ToJson writing the key and 900 with no space, 13 characters; otherwise find gives
    // npos and replace throws.
    negativeText.replace(negativeText.find("\"cash_in\":900"), 13, "\"cash_in\":-900");
    std::string wrongType = ToJson(fleettest::MakeSnapshot("pub-1", 7, kNow, 9, 900, 0));
    wrongType.replace(wrongType.find("\"cash_in\":900"), 13, "\"cash_in\":\"900\"");
    // This has the same cabinet and sequence as good but a different cash_in, so it must clash
    // with the stored snapshot instead of counting as a repeat.
    SSnapshot sameNumber = fleettest::MakeSnapshot("pub-1", 1, kNow - 60, 3, 999, 120);
    const std::string huge(3 * 1024 * 1024, '[');

    struct SCase {
        const char* what;
        std::string cabinet, token, body;
        int status;
    };
    // Order matters: the first push stores good, the second repeats it and gets 200, and the last
    // case depends on good already being stored. A valid pub-2 token sent as pub-2 with a pub-1
    // body is 403, not 401.
    const std::vector<SCase> cases = {
        {"a good snapshot", "pub-1", pub1, good, 201},
        {"the same again", "pub-1", pub1, good, 200},
        {"a wrong token", "pub-1", NewToken(), good, 401},
        {"another cabinet's token", "pub-1", server.Token("pub-2"), good, 401},
        {"no token", "pub-1", "", good, 401},
        {"an unknown cabinet", "pub-9", pub1, good, 401},
        {"another cabinet's id in the snapshot", "pub-2", server.Token("pub-2"), good, 403},
        {"truncated JSON", "pub-1", pub1, good.substr(0, good.size() / 2), 400},
        {"garbage", "pub-1", pub1, std::string("\x00\xff\xfe garbage", 12), 400},
        {"JSON that is not an object", "pub-1", pub1, "[1,2,3]", 400},
        {"a negative amount", "pub-1", pub1, negativeText, 400},
        {"money as text", "pub-1", pub1, wrongType, 400},
        {"too many error lines", "pub-1", pub1, ToJson(many), 400},
        {"an oversized body", "pub-1", pub1, huge, 413},
        {"a taken sequence with other figures", "pub-1", pub1, ToJson(sameNumber), 409},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Push(server.Url(), c.cabinet, c.token, c.body), c.status) << c.what;
    }
    // The export holds exactly one row: good's figures on the day of kNow - 60. This shows that no
    // refused body, the conflicting one included, left anything behind.
    const std::string csv = Get(server.Url(), "/export.csv", SignIn(server.Url()))->body;
    EXPECT_EQ(csv,
              "cabinet,date,games,cash_in_pence,cash_out_pence,interrupted,main_pence,slush_pence\n"
              "pub-1,2027-01-15,3,300,120,0,12345,678\n");
}

// --- Operators --------------------------------------------------------------------------------

TEST(FleetServer, EveryPageButTheSignInNeedsASession) {
    CScratch scratch;
    CRunningServer server(FreshSqlite(scratch));
    httplib::Client client = Client(server.Url());
    // Each protected path must redirect to /login both with no cookie and with a random session id
    // that was never issued.
    for (const char* path :
         {"/", "/cabinet?id=pub-1", "/questions", "/questions.csv", "/export.csv"}) {
        const httplib::Result result = client.Get(path);
        EXPECT_EQ(result->status, 303) << path;
        EXPECT_EQ(result->get_header_value("Location"), "/login") << path;
        EXPECT_EQ(client.Get(path, {{"Cookie", "gbfleet_session=" + NewToken()}})->status, 303)
            << path << " with a made-up session";
    }
    EXPECT_EQ(client.Get("/login")->status, 200);
    EXPECT_EQ(client.Get("/nowhere")->status, 404);
    // A known path with a method it does not serve gives 405, unlike an unknown path, which gives
    // 404.
    EXPECT_EQ(client.Delete("/")->status, 405);

    // A wrong password, and a sign-in form posted without its cookie (from another site).
    EXPECT_TRUE(SignIn(server.Url(), "wrong password").cookie.empty());
    // A login post that carries a token but no gbfleet_login cookie is refused with 403, as a post
    // from another site would be.
    EXPECT_EQ(
        client
            .Post("/login",
                  httplib::Params{{"user", "ops"}, {"password", kPassword}, {"csrf", NewToken()}})
            ->status,
        403);

    const SSignedIn ops = SignIn(server.Url());
    ASSERT_FALSE(ops.cookie.empty());
    ASSERT_FALSE(ops.csrf.empty());
    EXPECT_EQ(Get(server.Url(), "/", ops)->status, 200);
    // The sign-out form needs the session's form token.
    EXPECT_EQ(client.Post("/logout", {{"Cookie", ops.cookie}}, httplib::Params{})->status, 403);
    EXPECT_EQ(
        client.Post("/logout", {{"Cookie", ops.cookie}}, httplib::Params{{"csrf", NewToken()}})
            ->status,
        403);
    EXPECT_EQ(Get(server.Url(), "/", ops)->status, 200) << "a refused sign-out ended the session";
    // Only the token read from the signed-in page ends the session; both refusals above must have
    // left it working.
    EXPECT_EQ(client.Post("/logout", {{"Cookie", ops.cookie}}, httplib::Params{{"csrf", ops.csrf}})
                  ->status,
              303);
    EXPECT_EQ(Get(server.Url(), "/", ops)->status, 303) << "the session outlived its sign-out";
}

TEST(FleetServer, SessionCookieIsHttpOnlyAndSameSite) {
    CScratch scratch;
    CRunningServer server(FreshSqlite(scratch));
    httplib::Client client = Client(server.Url());
    const httplib::Result form = client.Get("/login");
    const std::string loginCookie = SetCookie(form, "gbfleet_login");
    const httplib::Result result = client.Post(
        "/login", {{"Cookie", loginCookie.substr(0, loginCookie.find(';'))}},
        httplib::Params{
            {"user", "ops"}, {"password", kPassword}, {"csrf", HiddenToken(form->body)}});
    const std::string cookie = SetCookie(result, "gbfleet_session");
    // Checks the cookie's own attributes, and that the sign-in answer carries a policy whose
    // default source is none.
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_NE(result->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
}

// Text that cabinets send (and the operator's cabinet names) reaches pages and CSV only escaped.
TEST(FleetServer, EveryTextFromACabinetIsEscaped) {
    CScratch scratch;
    CRunningServer server(FreshSqlite(scratch));
    // Markup, both quote kinds and an ampersand in one string, placed in each free-text field used
    // below: handle name, high score, error line and question id.
    const std::string attack = "<script>alert(1)</script>\"'&";
    SSnapshot s = fleettest::MakeSnapshot("pub-1", 1, kNow - 60, 1, 100, 0);
    s.handles.push_back({attack, 5, 1});
    s.highScores = {{attack, 10}};
    s.errors = {attack};
    s.owed = {{1, 500, 1, kNow - 100, "owed"}};
    // This id starts with =, so in the CSV it must come out with an apostrophe in front, quoted,
    // and with its inner quotes doubled.
    s.questions = std::vector<SQuestionCount>{{attack, 1, 30, 29, 1, 0, 0, 0},
                                              {"=HYPERLINK(\"http://x\")", 1, 30, 3, 27, 0, 0, 0}};
    ASSERT_EQ(Push(server.Url(), "pub-1", server.Token("pub-1"), ToJson(s)), 201);
    const SSignedIn ops = SignIn(server.Url());
    // No page may contain a raw script tag, the <b> from the cabinet names set by CRunningServer,
    // or the cabinet's token.
    for (const char* path : {"/", "/cabinet?id=pub-1", "/questions"}) {
        const std::string page = Get(server.Url(), path, ops)->body;
        EXPECT_EQ(page.find("<script>"), std::string::npos) << path;
        EXPECT_EQ(page.find("<b>"), std::string::npos) << path << ": the cabinet's name";
        EXPECT_EQ(page.find(server.Token("pub-1")), std::string::npos) << path;
    }
    const std::string cabinet = Get(server.Url(), "/cabinet?id=pub-1", ops)->body;
    EXPECT_NE(cabinet.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;"),
              std::string::npos);
    const std::string csv = Get(server.Url(), "/questions.csv", ops)->body;
    EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"http://x\"\")\""), std::string::npos) << csv;
    // An id that matches no cabinet gives 404.
    EXPECT_EQ(Get(server.Url(), "/cabinet?id=%3Cscript%3E", ops)->status, 404);
}

TEST(FleetServer, ServesHttpsWithTheOperatorsCertificate) {
    CScratch scratch;
    const std::string key = (scratch / "key.pem").string();
    const std::string cert = (scratch / "cert.pem").string();
    ASSERT_EQ(fleettest::Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                               "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                               key + " -out " + cert + " >/dev/null 2>&1"),
              0);
    SServerOptions options;
    options.certFile = cert;
    options.keyFile = key;
    CRunningServer server(FreshSqlite(scratch), options);
    SAgentOptions agent;
    agent.server = "https://127.0.0.1:" + std::to_string(server.Port());
    agent.cabinet = "pub-1";
    agent.token = server.Token("pub-1");
    agent.caFile = cert;
    std::string detail;
    // With the certificate as its CA file the agent's send must end Held; with no CA file the same
    // server is Unreachable.
    EXPECT_EQ(
        HttpSender(agent)(ToJson(fleettest::MakeSnapshot("pub-1", 1, kNow, 1, 100, 0)), detail),
        ESendResult::Held)
        << detail;
    agent.caFile.clear();  // a certificate nobody vouches for is not trusted
    EXPECT_EQ(
        HttpSender(agent)(ToJson(fleettest::MakeSnapshot("pub-1", 2, kNow, 1, 100, 0)), detail),
        ESendResult::Unreachable);
}

// --- The cabinet's agent ----------------------------------------------------------------------

// A data folder with records written by the engine's own writers.
void WriteRecords(const fs::path& folder, int32_t cashIn, int32_t cashOut) {
    // The engine's own writers are used, so the files have the formats the agent reads on a
    // cabinet. Games are cashIn / 100 (1500 gives 15). The records also hold an interrupted game,
    // one unconfirmed stake of 100, one owed prize of 2500 and a charged pending stake.
    fs::create_directories(folder / "output");
    CJournal journal;
    journal.Add("CashIn", cashIn);
    journal.Add("CashOut", cashOut);
    journal.Record(CJournal::RECORD_SET, "Total Game Plays", nullptr, cashIn / 100);
    journal.Record(CJournal::RECORD_SET, "Game Interrupted", nullptr, 1);
    journal.AddSub(kStakeCategory, "Unconfirmed Count", 1);
    journal.AddSub(kStakeCategory, "Unconfirmed Cash", 100);
    ASSERT_TRUE(journal.SaveTo((folder / CJournal::kFileName).string()));
    CGameSettings settings;
    ASSERT_TRUE(settings.SaveTo((folder / CGameSettings::kFileName).string()));
    COwedPayments owed;
    owed.SetState(owed.Add(2500, 3, kNow - 7200), EOwedState::Owed);
    ASSERT_TRUE(owed.Save((folder / COwedPayments::kFileName).string()));
    CHighScores scores(10);
    scores.Add("Zo\xeb", 4200, 0);  // Latin-1
    ASSERT_TRUE(scores.SaveTo((folder / CHighScores::kFileName).string()));
    SPendingStake stake;
    stake.state = EStakeState::Charged;
    stake.price = 100;
    ASSERT_TRUE(WritePendingStake(folder.string(), stake));
    // The error file is written with a plain stream; its two lines must come back as two entries.
    std::ofstream(folder / "output" / "error.txt") << "first line\nCPlatform: no answer\n";
}

TEST(FleetAgent, SnapshotCarriesTheRecordsAndLeavesThemAsTheyWere) {
    CScratch scratch;
    const fs::path data = scratch / "variable";
    WriteRecords(data, 1500, 700);
    // Records every file's write time before collecting, to show that collection changes nothing
    // in the data folder.
    std::map<std::string, fs::file_time_type> before;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        before[entry.path().string()] = entry.last_write_time();
    }
    std::string problem;
    const std::optional<SSnapshot> s = CollectSnapshot(data.string(), "pub-1", 4, kNow, problem);
    ASSERT_TRUE(s) << problem;
    EXPECT_EQ(s->sequence, 4);
    EXPECT_EQ(s->cashIn, 1500);
    EXPECT_EQ(s->cashOut, 700);
    EXPECT_EQ(s->games, 15);
    EXPECT_EQ(s->interrupted, 1);
    EXPECT_EQ(s->unconfirmedStakes, 1);
    EXPECT_EQ(s->unconfirmedStakeCash, 100);
    ASSERT_EQ(s->owed.size(), 1u);
    EXPECT_EQ(s->owed[0].amount, 2500);
    EXPECT_EQ(s->owed[0].state, "owed");
    EXPECT_EQ(s->pendingStake, "charged");
    ASSERT_FALSE(s->highScores.empty());
    // The Latin-1 name written by WriteRecords comes back as UTF-8, two bytes for the one.
    EXPECT_EQ(s->highScores[0].name, "Zo\xc3\xab");
    EXPECT_EQ(s->errors, (std::vector<std::string>{"first line", "CPlatform: no answer"}));
    EXPECT_FALSE(s->questions.has_value());
    EXPECT_FALSE(s->handles.empty());
    std::string error;
    // The collected snapshot must survive a round trip through the JSON format the server reads.
    EXPECT_TRUE(FromJson(ToJson(*s), error)) << error;

    // A damaged journal: no snapshot, and the file is not moved aside or touched.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(AtomicFile::ReadWholeFile((data / CJournal::kFileName).string(), bytes),
              AtomicFile::EReadResult::Read);
    // Cuts the journal in half in place, so it can no longer be read whole.
    bytes.resize(bytes.size() / 2);
    std::ofstream((data / CJournal::kFileName), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The journal was rewritten just above, so its new time is what after must match.
    before[(data / CJournal::kFileName).string()] = fs::last_write_time(data / CJournal::kFileName);
    EXPECT_FALSE(CollectSnapshot(data.string(), "pub-1", 5, kNow, problem));
    // The failure must name the damaged file in problem.
    EXPECT_NE(problem.find("Journal.dat"), std::string::npos) << problem;
    std::map<std::string, fs::file_time_type> after;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        after[entry.path().string()] = entry.last_write_time();
    }
    EXPECT_EQ(before, after);
}

// Without the server snapshots wait in the spool; when it is back they go in order, once each.
TEST(FleetAgent, SpoolWaitsForTheServerAndEmptiesInOrder) {
    CScratch scratch;
    const fs::path data = scratch / "variable";
    WriteRecords(data, 100, 0);
    // Nothing listens on this port yet, so every push in the loop finds no server; the server is
    // started later on this same port.
    const int port = fleettest::FreePort();
    SAgentOptions agent;
    agent.server = "http://127.0.0.1:" + std::to_string(port);
    agent.cabinet = "pub-1";
    agent.dataFolder = data.string();
    agent.spoolFolder = (scratch / "spool").string();
    // Keeps each failed connection attempt short.
    agent.timeoutSeconds = 2;
    for (int i = 1; i <= 3; ++i) {
        // Rewriting the records before each push gives snapshots 1 to 3 different figures; the
        // last has 300 in, 30 out and 3 games.
        WriteRecords(data, 100 * i, 10 * i);
        // Each snapshot is taken and spooled, nothing is sent, and the waiting count grows by one.
        const SPushReport report = PushOnce(agent, kNow + i, true, HttpSender(agent));
        EXPECT_TRUE(report.taken);
        EXPECT_EQ(report.sent, 0);
        EXPECT_EQ(report.waiting, i);
    }
    // The server comes up with this cabinet's token.
    CRunningServer server(OpenSqlite((scratch / "fleet.db").string()), {}, port);
    // The agent had no token while the server was down; it gets pub-1's now, before the spool is
    // emptied.
    agent.token = server.Token("pub-1");
    std::vector<int64_t> order;
    const SendFunction http = HttpSender(agent);
    // The send is wrapped to record each body's sequence, which shows the order the spool is
    // emptied in.
    const SPushReport report =
        PushOnce(agent, kNow + 10, false, [&](const std::string& body, std::string& detail) {
            std::string error;
            order.push_back(FromJson(body, error)->sequence);
            return http(body, detail);
        });
    EXPECT_EQ(report.sent, 3);
    EXPECT_EQ(report.waiting, 0);
    EXPECT_EQ(order, (std::vector<int64_t>{1, 2, 3}));
    const std::string csv = Get(server.Url(), "/export.csv", SignIn(server.Url()))->body;
    // Only the newest snapshot's cumulative figures show: 3 games, 300 in, 30 out, interrupted.
    EXPECT_NE(csv.find("pub-1,2027-01-15,3,300,30,1,"), std::string::npos) << csv;
    // A snapshot the server refuses is put aside, and does not hold back the next.
    std::ofstream(fs::path(agent.spoolFolder) / "00000000000000000003.json") << "{broken";
    // The spool file holding non-JSON must be moved to refused/, and the fresh snapshot must still
    // be sent.
    const SPushReport next = PushOnce(agent, kNow + 20, true, http);
    EXPECT_EQ(next.refused, 1);
    EXPECT_EQ(next.sent, 1);
    EXPECT_TRUE(fs::exists(fs::path(agent.spoolFolder) / "refused" / "00000000000000000003.json"));
}

// On PostgreSQL requests run side by side on several connections: one cabinet's snapshots sent
// at once in any order still add up. A restarted database: the server answers 503 meanwhile (the
// agent keeps its snapshot), then works again on new connections.
TEST(FleetServer, OnPostgresPushesRunSideBySideAndOutliveARestart) {
    if (const std::string why = fleettest::CPostgresServer::Unavailable(); !why.empty()) {
        GTEST_SKIP() << "no PostgreSQL server can be started here: " << why;
    }
    fleettest::CPostgresServer postgres;
    ASSERT_TRUE(postgres.Start());
    // One store from the constructor plus three more gives four connections for requests running
    // at once.
    CRunningServer server(OpenPostgres(postgres.Url()));
    for (int i = 0; i < 3; ++i) {
        server.Get().AddStore(std::make_unique<CStore>(OpenPostgres(postgres.Url())));
    }
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        // Four threads each send every fourth sequence, counting down (thread 0: 40, 36 … 4;
        // thread 3: 37 … 1). Together they send 1 to 40 once each, mostly newest first.
        senders.emplace_back([&, t] {
            for (int64_t n = 40 - t; n > 0; n -= 4) {  // each sender from the last down
                const std::string body = ToJson(
                    fleettest::MakeSnapshot("pub-2", n, kNow - 1000 + n, n, 100 * n, 10 * n));
                // Every push must be stored, although the sequences arrive concurrently and out of
                // order.
                EXPECT_EQ(Push(server.Url(), "pub-2", server.Token("pub-2"), body), 201) << n;
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    const std::string token = server.Token("pub-1");
    auto snapshot = [](int64_t n) {
        return ToJson(fleettest::MakeSnapshot("pub-1", n, kNow + n, n, 100 * n, 0));
    };
    EXPECT_EQ(Push(server.Url(), "pub-1", token, snapshot(1)), 201);
    // With the database stopped the server answers 503, which leaves the snapshot with the agent
    // to send again.
    ASSERT_TRUE(postgres.Stop());
    EXPECT_EQ(Push(server.Url(), "pub-1", token, snapshot(2)), 503);
    ASSERT_TRUE(postgres.Restart());
    int status = 0;
    // After the restart up to three tries are allowed; the test only needs one of them to store.
    for (int attempt = 0; attempt < 3 && status != 201; ++attempt) {
        status = Push(server.Url(), "pub-1", token, snapshot(2));
    }
    EXPECT_EQ(status, 201);
    EXPECT_EQ(Push(server.Url(), "pub-1", token, snapshot(3)), 201);
    const std::string csv = Get(server.Url(), "/export.csv", SignIn(server.Url()))->body;
    // pub-1 ends at its snapshot 3: 3 games, 300 in, nothing out. pub-2 shows the figures of its
    // snapshot 40, whatever order the forty pushes arrived in.
    EXPECT_NE(csv.find(",3,300,0,0,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("pub-2,2027-01-15,40,4000,400,0,"), std::string::npos) << csv;
}

}  // namespace
