// Load figures for the back office (make fleet-bench):
//   fleet_load push WHERE CABINETS PUSHES CLIENTS   simulated cabinets pushing on loopback:
//                                                   pushes per second, median and 99th percentile
//   fleet_load page WHERE CABINETS DAYS             the fleet page over that many cabinets with
//                                                   DAYS of history: its time to render
// WHERE is a SQLite file or a postgresql:// address; it is emptied first.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "tools/gbfleet/lib/Secrets.h"
#include "tools/gbfleet/lib/Server.h"

using namespace fleet;
using Clock = std::chrono::steady_clock;

namespace {

// Base epoch second for every time the bench makes; Realistic steps 900 s (15 minutes) per
// sequence from here.
constexpr int64_t kStart = 1800000000;

// Any address not starting with "postgres" is taken as a SQLite file. Its file and WAL/shm
// companions are deleted before it is opened. A PostgreSQL database has its public schema dropped
// and remade instead. Migrate then creates the tables on the empty database.
std::unique_ptr<CStore> FreshStore(const std::string& where) {
    if (where.rfind("postgres", 0) != 0) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(where + suffix);
        }
    }
    auto sql = OpenDatabase(where);
    if (where.rfind("postgres", 0) == 0) {
        sql->ExecScript("DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
    }
    auto store = std::make_unique<CStore>(std::move(sql));
    store->Migrate();
    return store;
}

std::string Id(int i) {
    char id[16];
    snprintf(id, sizeof id, "cab-%05d", i);
    return id;
}

// A snapshot as a cabinet sends it: handles, a few high scores and error lines.
SSnapshot Realistic(int cabinet, int64_t sequence) {
    SSnapshot s;
    s.cabinet = Id(cabinet);
    s.sequence = sequence;
    // Counters grow linearly with the sequence, so each later push reports larger totals; sequence
    // 1 is kStart + 900 with 3 games.
    s.time = kStart + sequence * 900;
    s.games = sequence * 3;
    s.cashIn = sequence * 150;
    s.cashOut = sequence * 120;
    s.level = 4;
    s.payoutSetting = 8000;
    s.handles = {{"Main", 1500, 4}, {"Slush", 300, 2}, {"Bonus", 50, 1}};
    for (int i = 0; i < 10; ++i) {
        s.highScores.push_back({"Player " + std::to_string(i), 5000 - i * 100});
    }
    for (int i = 0; i < 5; ++i) {
        s.errors.push_back("12:00:0" + std::to_string(i) + " CPlatform: no answer to GetCredit");
    }
    return s;
}

// Sorts the caller's vector in place, then takes the floored index share × size, clamped to the
// last element. For 10 values, 0.5 gives index 5 (the sixth); 1.0 gives 10, clamped to 9, the
// maximum. An empty vector gives 0.
double Percentile(std::vector<double>& values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

// Registers the cabinets with fresh tokens, storing only their digests, then starts the server on
// loopback. Client threads share one counter, and each takes the next push number n: cabinet n %
// cabinets, sequence n / cabinets + 1. With 3 cabinets, pushes 0–2 carry sequence 1 and pushes 3–5
// carry sequence 2. Returns 1 if any push failed.
int Push(const std::string& where, int cabinets, int pushes, int clients) {
    std::unique_ptr<CStore> store = FreshStore(where);
    std::vector<std::string> tokens;
    // One transaction around all the inserts, so filling many cabinets is not one commit each.
    store->Sql().Begin();
    for (int i = 0; i < cabinets; ++i) {
        tokens.push_back(NewToken());
        store->Sql().Exec(
            "INSERT INTO cabinets (id, name, token_hash, created) VALUES ($1, $1, $2, $3)",
            {Id(i), TokenDigest(tokens.back()), kStart});
    }
    store->Sql().Commit();
    SServerOptions options;
    options.log = false;
    CFleetServer server(std::move(store), options);
    if (where.rfind("postgres", 0) == 0) {
        // Seven more stores only for PostgreSQL, eight in all; SQLite keeps the single store.
        for (int i = 1; i < 8; ++i) {
            server.AddStore(std::make_unique<CStore>(OpenDatabase(where)));
        }
    }
    // Port 0 lets the system pick a free port; Bind returns the one chosen.
    const int port = server.Bind("127.0.0.1", 0);
    std::thread serving([&] { server.Run(); });
    // Every cabinet pushes in turn, each with its own rising sequence.
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    // One vector per client, so threads append timings without sharing a vector.
    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            // The atomic post-increment hands out each push number to exactly one thread; a thread
            // ends once it draws a number at or past the total.
            for (int n = next++; n < pushes; n = next++) {
                const int cabinet = n % cabinets;
                const std::string body = ToJson(Realistic(cabinet, n / cabinets + 1));
                const auto begin = Clock::now();
                const httplib::Result result = client.Post(
                    "/api/snapshots",
                    {{"Authorization", "Bearer " + tokens[static_cast<size_t>(cabinet)]},
                     {"X-Cabinet", Id(cabinet)}},
                    body, "application/json");
                // The time is recorded whether or not the push succeeded.
                times[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                if (!result || result->status != 201) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Measured once every client has finished, before the server is stopped.
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    server.Stop();
    serving.join();
    std::vector<double> all;
    for (const auto& list : times) {
        all.insert(all.end(), list.begin(), list.end());
    }
    printf(
        "push %s: %d cabinets, %d pushes by %d clients in %.1f s: %.0f pushes/s, "
        "median %.1f ms, p99 %.1f ms, %d failed\n",
        where.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite", cabinets, pushes, clients,
        seconds, pushes / seconds, Percentile(all, 0.5), Percentile(all, 0.99), failures.load());
    return failures == 0 ? 0 : 1;
}

// Writes the tables the fleet page reads directly, with no snapshots posted. lastDay is a day
// number. With days = 365: (1800000000 + 31536000) / 86400 = 21198. The day rows then run from
// 20834 to 21198. Each row's last_time is 400 s before that day ends, and its last_sequence is 96
// per day, one per quarter hour.
int Page(const std::string& where, int cabinets, int days) {
    std::unique_ptr<CStore> store = FreshStore(where);
    // A year of 15-minute snapshots leaves, per cabinet, its totals and latest snapshot in
    // "cabinets" and one row a day in "days": what the fleet page reads. The raw snapshots are
    // not read by it and are not made here (35 million rows for 1,000 cabinets).
    const int64_t lastDay = (kStart + days * 86400) / 86400;
    const std::string body = ToJson(Realistic(0, 1));
    const auto filling = Clock::now();
    store->Sql().Begin();
    for (int i = 0; i < cabinets; ++i) {
        // The cabinet totals are days times the per-day figures in the rows below (300 games,
        // 15000 in, 12000 out). Its last_sequence, days × 96, equals the last day row's d × 96 +
        // 96.
        store->Sql().Exec(
            "INSERT INTO cabinets (id, name, token_hash, created, last_time, last_sequence, "
            "last_received, last_body, games, cash_in, cash_out) VALUES ($1, $1, 'x', $2, $3, "
            "$4, $3, $5, $6, $7, $8)",
            {Id(i), kStart, lastDay * 86400, int64_t{days} * 96, body, int64_t{days} * 300,
             int64_t{days} * 15000, int64_t{days} * 12000});
        for (int d = 0; d < days; ++d) {
            store->Sql().Exec(
                "INSERT INTO days (cabinet_id, day, games, cash_in, cash_out, interrupted, "
                "last_time, last_sequence, main, slush) VALUES ($1, $2, 300, 15000, 12000, 0, "
                "$3, $4, 1500, 300)",
                {Id(i), lastDay - days + 1 + d, (lastDay - days + 1 + d) * 86400 + 86000,
                 int64_t{d} * 96 + 96});
        }
    }
    store->Sql().Commit();
    fprintf(stderr, "filled in %.1f s\n",
            std::chrono::duration<double>(Clock::now() - filling).count());
    // Added after the fill, so the printed fill time covers only the cabinets and day rows.
    store->AddUser("ops", HashPassword("bench password"), kStart);
    SServerOptions options;
    options.log = false;
    // The server's clock is fixed at noon of lastDay, so the page treats the last filled day as
    // today whatever the wall clock says.
    options.clock = [lastDay] { return lastDay * 86400 + 43200; };
    CFleetServer server(std::move(store), options);
    const int port = server.Bind("127.0.0.1", 0);
    std::thread serving([&] { server.Run(); });
    httplib::Client client("127.0.0.1", port);
    // Logging in takes three steps. The GET gives a login cookie and a CSRF token in the form. The
    // POST returns both with the credentials. The session cookie comes from its answer.
    const httplib::Result form = client.Get("/login");
    std::string loginCookie;
    for (const auto& [key, value] : form->headers) {
        if (key == "Set-Cookie" && value.rfind("gbfleet_login=", 0) == 0) {
            // Only the name=value part before the first ';' is kept, which is what a Cookie header
            // carries.
            loginCookie = value.substr(0, value.find(';'));
        }
    }
    std::smatch match;
    std::regex_search(form->body, match, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""));
    const httplib::Result login = client.Post(
        "/login", {{"Cookie", loginCookie}},
        httplib::Params{{"user", "ops"}, {"password", "bench password"}, {"csrf", match[1].str()}});
    std::string session;
    for (const auto& [key, value] : login->headers) {
        if (key == "Set-Cookie" && value.rfind("gbfleet_session=", 0) == 0) {
            session = value.substr(0, value.find(';'));
        }
    }
    std::vector<double> times;
    size_t bytes = 0;
    // Ten renders over one keep-alive client; bytes is taken from the last page.
    for (int i = 0; i < 10; ++i) {
        const auto begin = Clock::now();
        const httplib::Result page = client.Get("/", {{"Cookie", session}});
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        // The first failed render ends the run with status 1.
        if (!page || page->status != 200) {
            fprintf(stderr, "the fleet page failed\n");
            return 1;
        }
        bytes = page->body.size();
    }
    server.Stop();
    serving.join();
    // The worst time is Percentile at 1.0, the largest of the ten.
    printf("page %s: %d cabinets, %d days each: fleet page %zu KB, median %.0f ms, worst %.0f ms\n",
           where.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite", cabinets, days, bytes / 1024,
           Percentile(times, 0.5), Percentile(times, 1.0));
    return 0;
}

}  // namespace

// InitSecrets must succeed before either mode runs. "push" needs exactly five arguments after the
// program name; "page" needs at least four, and extra ones are ignored. atoi turns a non-number
// into 0. Bad usage prints the usage line and returns 2; an unknown mode returns 2 silently.
int main(int argc, char** argv) {
    if (!InitSecrets() || argc < 5) {
        fprintf(
            stderr,
            "usage: fleet_load push WHERE CABINETS PUSHES CLIENTS | page WHERE CABINETS DAYS\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "push" && argc == 6) {
        return Push(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    if (mode == "page") {
        return Page(argv[2], atoi(argv[3]), atoi(argv[4]));
    }
    return 2;
}
