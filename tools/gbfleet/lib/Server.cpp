/*
 * Serves the fleet's web pages, CSV exports and the cabinets' snapshot upload over cpp-httplib.
 * Every request of every method goes to Dispatch. Dispatch leases a store connection from a
 * blocking pool, finds the route in kRoutes and applies that route's access rule before calling
 * its handler. The access rules are a cabinet bearer token, an operator session cookie, or a
 * session plus a form CSRF token. Handlers return an SReply, which Dispatch turns into a response
 * with fixed security headers. Exceptions from handlers become 503 for database errors and 500 for
 * anything else.
 */
#include "tools/gbfleet/lib/Server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

#include "tools/gbfleet/lib/Html.h"
#include "tools/gbfleet/lib/Secrets.h"
#include "tools/gbfleet/lib/Snapshot.h"

namespace fleet {

namespace {

constexpr const char* kSessionCookie = "gbfleet_session";
constexpr const char* kLoginCookie = "gbfleet_login";
// A form field longer than this is treated as empty, not cut down.
constexpr size_t kMaxFormField = 256;
// The most days shown on a cabinet's charts.
constexpr int kChartDays = 60;

// The value of one cookie of the request, or empty.
std::string CookieValue(const httplib::Request& request, const std::string& name) {
    // Splits the header at ';', strips leading spaces and matches the name followed by '='. For
    // "a=1; gbfleet_session=abc" with the session name, this yields "abc".
    const std::string header = request.get_header_value("Cookie");
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos) {
            end = header.size();
        }
        std::string pair = header.substr(at, end - at);
        const size_t start = pair.find_first_not_of(' ');
        pair = start == std::string::npos ? "" : pair.substr(start);
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
            pair[name.size()] == '=') {
            // At most 128 characters of the value are returned.
            return pair.substr(name.size() + 1, 128);
        }
        at = end + 1;
    }
    return {};
}

std::string Field(const httplib::Request& request, const char* name) {
    if (!request.has_param(name)) {
        return {};
    }
    std::string value = request.get_param_value(name);
    // An oversized value, a long password for example, becomes empty, so it fails checks instead
    // of being matched in part.
    return value.size() > kMaxFormField ? std::string() : value;
}

// An empty value with maxAge 0 makes the browser delete the cookie.
std::string CookieText(const std::string& name, const std::string& value, int64_t maxAge,
                       bool secure) {
    return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAge) +
           "; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

std::string Hidden(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(csrf) + "\">";
}

CFleetServer::SReply Text(int status, const std::string& text) {
    CFleetServer::SReply reply;
    reply.status = status;
    reply.type = "text/plain; charset=utf-8";
    reply.body = text + "\n";
    return reply;
}

// A 303 makes the browser follow up with a GET, so a posted form is not resent on reload.
CFleetServer::SReply Redirect(const std::string& where) {
    CFleetServer::SReply reply;
    reply.status = 303;
    reply.location = where;
    return reply;
}

const char* const kStyle =
    R"(body{font-family:"DejaVu Sans",sans-serif;margin:0;color:#222;background:#f6f6f4}
header{background:#2d2a3e;color:#fff;padding:8px 16px;display:flex;gap:18px;align-items:center}
header a{color:#fff;text-decoration:none;font-weight:bold}header form{margin-left:auto}
main{padding:12px 16px}h1{font-size:20px;margin:8px 0 12px}h2{font-size:16px;margin:18px 0 6px}
table{border-collapse:collapse;background:#fff;font-size:13px}th,td{border:1px solid #ddd;padding:3px 6px;vertical-align:top}
th{background:#eceaf2;text-align:left}td.n{text-align:right;white-space:nowrap}
.stale{color:#a00;font-weight:bold}.alert{color:#fff;background:#b3261e;border-radius:3px;padding:0 4px;margin:1px;display:inline-block}
.ok{color:#1b5e20}.flag{color:#b3261e;font-weight:bold}.small{color:#666;font-size:11px}
.chart{background:#fff;border:1px solid #ddd;margin:4px 0}pre{background:#fff;border:1px solid #ddd;padding:6px;font-size:12px;white-space:pre-wrap}
.login{max-width:320px;margin:60px auto;background:#fff;padding:20px;border:1px solid #ddd}
.login input{display:block;width:100%;margin:4px 0 10px;box-sizing:border-box}.error{color:#b3261e})";

// Stacks the today, 7-day and all-time figures in one table cell, in that order.
std::string Periods(int64_t today, int64_t week, int64_t all, std::string (*format)(int64_t)) {
    return "<td class=\"n\">" + Escape(format(today)) + "<br>" + Escape(format(week)) + "<br>" +
           Escape(format(all)) + "</td>";
}

std::string Count(int64_t n) {
    return std::to_string(n);
}

}  // namespace

// Built by Dispatch for each request. The user, csrf and cabinet fields are filled only after the
// matching access check passes.
struct CFleetServer::SContext {
    const httplib::Request& request;
    CStore* store;        // this request's connection
    std::string user;     // a signed-in operator
    std::string csrf;     // their session's form token
    std::string cabinet;  // a cabinet that proved its token
};

// Dispatch matches the path exactly and then the method. A known path with another method gets
// 405. Every route's access rule is checked in Dispatch before its handler runs.
const CFleetServer::SRoute CFleetServer::kRoutes[] = {
    {"GET", "/login", EAccess::Anyone, &CFleetServer::LoginPage},
    {"POST", "/login", EAccess::Anyone, &CFleetServer::Login},
    {"GET", "/style.css", EAccess::Anyone, &CFleetServer::Style},
    {"GET", "/health", EAccess::Anyone, &CFleetServer::Health},
    {"POST", "/logout", EAccess::OperatorForm, &CFleetServer::Logout},
    {"GET", "/", EAccess::Operator, &CFleetServer::FleetPage},
    {"GET", "/cabinet", EAccess::Operator, &CFleetServer::CabinetPage},
    {"GET", "/questions", EAccess::Operator, &CFleetServer::QuestionsPage},
    {"GET", "/questions.csv", EAccess::Operator, &CFleetServer::QuestionsCsv},
    {"GET", "/export.csv", EAccess::Operator, &CFleetServer::ExportCsv},
    {"POST", "/api/snapshots", EAccess::Cabinet, &CFleetServer::PushSnapshot},
};

// The dummy hash is made once, so a sign-in with an unknown name still costs one full password
// check.
CFleetServer::CFleetServer(std::unique_ptr<CStore> store, SServerOptions options)
    : m_Options(std::move(options)), m_DummyHash(HashPassword("not anybody's password")) {
    AddStore(std::move(store));
    // TLS is used only when both a certificate and a key are given. Secure() applies the same rule
    // for the cookies' Secure flag.
    if (!m_Options.certFile.empty() && !m_Options.keyFile.empty()) {
        m_Http = std::make_unique<httplib::SSLServer>(m_Options.certFile.c_str(),
                                                      m_Options.keyFile.c_str());
    } else {
        m_Http = std::make_unique<httplib::Server>();
    }
    // Bodies larger than kMaxBodyBytes are refused by the library before a handler sees them.
    m_Http->set_payload_max_length(kMaxBodyBytes);
    // Answers are small: without this, a delayed acknowledgement holds each one back.
    m_Http->set_tcp_nodelay(true);
    m_Http->set_read_timeout(10, 0);
    m_Http->set_write_timeout(10, 0);
    // One entry point for every method and path, so 404 and 405 come from kRoutes rather than from
    // the library.
    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    m_Http->Get(".*", dispatch);
    m_Http->Post(".*", dispatch);
    m_Http->Put(".*", dispatch);
    m_Http->Delete(".*", dispatch);
    m_Http->Patch(".*", dispatch);
}

CFleetServer::~CFleetServer() = default;

// The pool owns each store through m_Stores. m_Free holds raw pointers to the ones not leased, and
// a waiting Acquire is woken.
void CFleetServer::AddStore(std::unique_ptr<CStore> store) {
    std::lock_guard<std::mutex> hold(m_FreeLock);
    m_Free.push_back(store.get());
    m_Stores.push_back(std::move(store));
    m_FreeChanged.notify_one();
}

// Blocks until some request releases a connection, so the number of stores limits how many
// requests use the database at once.
CStore* CFleetServer::Acquire() {
    std::unique_lock<std::mutex> hold(m_FreeLock);
    m_FreeChanged.wait(hold, [this] { return !m_Free.empty(); });
    CStore* store = m_Free.back();
    m_Free.pop_back();
    return store;
}

// Hands a leased store back to the pool and wakes one waiting Acquire.
void CFleetServer::Release(CStore* store) {
    std::lock_guard<std::mutex> hold(m_FreeLock);
    m_Free.push_back(store);
    m_FreeChanged.notify_one();
}

bool CFleetServer::Secure() const {
    return !m_Options.certFile.empty() && !m_Options.keyFile.empty();
}

// Returns the port in use, which is the library's choice when 0 is asked for, or -1 on failure.
int CFleetServer::Bind(const std::string& host, int port) {
    if (!m_Http->is_valid()) {
        return -1;  // the certificate or key could not be used
    }
    if (port == 0) {
        return m_Http->bind_to_any_port(host.c_str());
    }
    return m_Http->bind_to_port(host.c_str(), port) ? port : -1;
}

// Blocks serving requests until Stop is called; Bind must come first.
bool CFleetServer::Run() {
    return m_Http->listen_after_bind();
}

void CFleetServer::Stop() {
    m_Http->stop();
}

// An injected clock, when given, replaces the system time for sessions, alerts and snapshot
// receipt.
int64_t CFleetServer::Now() const {
    if (m_Options.clock) {
        return m_Options.clock();
    }
    return static_cast<int64_t>(time(nullptr));
}

// Times the request, checks access, runs the handler and writes the reply, then logs one line with
// the method, route and status.
void CFleetServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    const auto started = std::chrono::steady_clock::now();
    // A connection of its own for the whole request, given back however it ends.
    struct SLease {
        CFleetServer& server;
        CStore* store;
        ~SLease() { server.Release(store); }
    } lease{*this, Acquire()};
    SContext context{request, lease.store, {}, {}, {}};
    SReply reply;
    const SRoute* route = nullptr;
    bool pathKnown = false;
    // Keeps looking after a path match, so the route taken is the one where both the method and
    // path match.
    for (const SRoute& r : kRoutes) {
        if (request.path == r.path) {
            pathKnown = true;
            if (request.method == r.method) {
                route = &r;
            }
        }
    }
    try {
        if (route == nullptr) {
            reply = pathKnown ? Text(405, "method not allowed") : Text(404, "not found");
        } else if (route->access == EAccess::Cabinet) {
            const std::string cabinet = request.get_header_value("X-Cabinet");
            const std::string authorization = request.get_header_value("Authorization");
            const std::string token =
                authorization.rfind("Bearer ", 0) == 0 ? authorization.substr(7) : "";
            std::optional<std::string> stored;
            if (ValidCabinetId(cabinet) && !token.empty() && token.size() <= 128) {
                stored = context.store->CabinetTokenHash(cabinet);
            }
            // Whether the cabinet exists is not told apart from a wrong token.
            if (stored && SameSecret(*stored, TokenDigest(token))) {
                context.cabinet = cabinet;
                reply = (this->*route->handler)(context);
            } else {
                reply = Text(401, "unknown cabinet or wrong token");
            }
        } else if (route->access == EAccess::Anyone) {
            reply = (this->*route->handler)(context);
        } else {
            // Sessions are looked up by the digest of the cookie's token, at the current time.
            const std::string token = CookieValue(request, kSessionCookie);
            std::optional<SSession> session;
            if (!token.empty()) {
                session = context.store->FindSession(TokenDigest(token), Now());
            }
            // A GET without a session is sent to the sign-in page, while other methods get 401.
            if (!session) {
                reply = request.method == "GET" ? Redirect("/login") : Text(401, "sign in first");
            } else if (route->access == EAccess::OperatorForm &&
                       !SameSecret(Field(request, "csrf"), session->csrf)) {
                // A form route also needs the posted csrf field to equal the session's token.
                reply = Text(403, "the form has expired: open the page again");
            } else {
                // Only now are user and csrf set, so pages show the sign-out form to signed-in
                // operators alone.
                context.user = session->user;
                context.csrf = session->csrf;
                reply = (this->*route->handler)(context);
            }
        }
    } catch (const SqlError& e) {
        // The database's own words go to the log only.
        if (m_Options.log) {
            fprintf(stderr, "gbfleet: database: %s\n", e.what());
        }
        reply = Text(503, "the database is not available; try again later");
    } catch (const std::exception& e) {
        if (m_Options.log) {
            fprintf(stderr, "gbfleet: %s\n", e.what());
        }
        reply = Text(500, "internal error");
    }
    // The same security headers go on every reply, errors included. The policy allows only the
    // server's own stylesheet and form targets.
    response.status = reply.status;
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; style-src 'self'; img-src 'self'; "
                        "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    for (const std::string& cookie : reply.cookies) {
        response.set_header("Set-Cookie", cookie);
    }
    if (!reply.location.empty()) {
        response.set_header("Location", reply.location);
    }
    response.set_content(reply.body, reply.type.c_str());
    if (m_Options.log) {
        // The path only: no query, no header, no body can carry a secret into the log.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        fprintf(stderr, "gbfleet: %s %s %d%s%s %.1f ms\n", request.method.c_str(),
                route != nullptr ? route->path : "(unknown path)", reply.status,
                context.cabinet.empty() ? "" : " cabinet ", context.cabinet.c_str(), ms);
    }
}

// Wraps a body in the shared page frame with the navigation links. The sign-out form, carrying the
// session's CSRF token, appears only for a signed-in operator.
std::string CFleetServer::Page(const SContext& c, const std::string& title,
                               const std::string& body) const {
    std::string html =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Escape(title) +
        " - gbfleet</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body><header>"
        "<a href=\"/\">Fleet</a><a href=\"/questions\">Questions</a>"
        "<a href=\"/export.csv\">Meters CSV</a>";
    if (!c.user.empty()) {
        html += "<form method=\"post\" action=\"/logout\">" + Hidden(c.csrf) + "<span>" +
                Escape(c.user) + "</span> <button type=\"submit\">Sign out</button></form>";
    }
    return html + "</header><main><h1>" + Escape(title) + "</h1>" + body + "</main></body></html>";
}

CFleetServer::SReply CFleetServer::Style(const SContext&) {
    SReply reply;
    reply.type = "text/css; charset=utf-8";
    reply.body = kStyle;
    return reply;
}

// Touches the database so that health reflects it: an SqlError thrown here becomes a 503 in
// Dispatch.
CFleetServer::SReply CFleetServer::Health(const SContext& c) {
    c.store->SchemaVersion();
    return Text(200, "ok");
}

// Each view issues a fresh token, sent both as a one-hour cookie and as the form's hidden field.
// Login accepts a post only when the two match.
CFleetServer::SReply CFleetServer::LoginPage(const SContext& c) {
    // The form's token is also set as a cookie: a form posted from another site has neither.
    const std::string token = NewToken();
    SReply reply;
    reply.cookies.push_back(CookieText(kLoginCookie, token, 3600, Secure()));
    // Set by Login's redirect after a failed attempt.
    const bool failed = c.request.has_param("failed");
    reply.body =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Sign in - "
        "gbfleet</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body>"
        "<form class=\"login\" method=\"post\" action=\"/login\"><h1>Gravebeat fleet</h1>" +
        std::string(failed ? "<p class=\"error\">Wrong name or password.</p>" : "") +
        "<label>Name<input name=\"user\" autocomplete=\"username\" required></label>"
        "<label>Password<input name=\"password\" type=\"password\" "
        "autocomplete=\"current-password\" required></label>" +
        Hidden(token) + "<button type=\"submit\">Sign in</button></form></body></html>";
    return reply;
}

// Checks the form token against the login cookie, then the name and password. On success it starts
// a session and sets its cookie.
CFleetServer::SReply CFleetServer::Login(const SContext& c) {
    const std::string formToken = Field(c.request, "csrf");
    const std::string cookieToken = CookieValue(c.request, kLoginCookie);
    // An empty form token is refused outright, so a missing field cannot match a missing cookie.
    if (formToken.empty() || !SameSecret(formToken, cookieToken)) {
        return Text(403, "the form has expired: open the sign-in page again");
    }
    const std::string user = Field(c.request, "user");
    const std::string password = Field(c.request, "password");
    const std::optional<std::string> stored = c.store->UserPasswordHash(user);
    // The hash is checked even for an unknown name, so that the answer's time tells nothing.
    const bool good = CheckPassword(password, stored ? *stored : m_DummyHash) && stored;
    if (!good) {
        return Redirect("/login?failed=1");
    }
    // The browser gets this token, while the store keeps only its digest, a separate fresh CSRF
    // token and the expiry time.
    const std::string token = NewToken();
    c.store->AddSession(TokenDigest(token), user, NewToken(), Now() + m_Options.sessionSeconds);
    SReply reply = Redirect("/");
    reply.cookies.push_back(CookieText(kSessionCookie, token, m_Options.sessionSeconds, Secure()));
    // The sign-in token is cleared once used.
    reply.cookies.push_back(CookieText(kLoginCookie, "", 0, Secure()));
    return reply;
}

// Reached only through OperatorForm, so a valid session and CSRF token have already been checked.
CFleetServer::SReply CFleetServer::Logout(const SContext& c) {
    c.store->RemoveSession(TokenDigest(CookieValue(c.request, kSessionCookie)));
    SReply reply = Redirect("/login");
    reply.cookies.push_back(CookieText(kSessionCookie, "", 0, Secure()));
    return reply;
}

// Works out a cabinet's alert words from its row. A cabinet that never reported gets that one
// alert only. The owed-prize age is measured on the cabinet's own clock, lastTime, while silence
// is measured on the server's receipt time.
std::vector<std::string> CFleetServer::Alerts(const SCabinetRow& row, int64_t now) const {
    std::vector<std::string> alerts;
    if (!row.seen) {
        alerts.push_back("never reported");
        return alerts;
    }
    if (now - row.lastReceived > m_Options.staleSeconds) {
        alerts.push_back("silent");
    }
    // Any owed or unconfirmed prize older than owedAlertSeconds raises an alert. "prize
    // unconfirmed" wins when both kinds exist.
    if ((row.owedCount > 0 || row.unconfirmedCount > 0) && row.oldestOwedTime > 0 &&
        row.lastTime - row.oldestOwedTime > m_Options.owedAlertSeconds) {
        alerts.push_back(row.unconfirmedCount > 0 ? "prize unconfirmed" : "prize owed");
    }
    if (row.week.interrupted > 0) {
        alerts.push_back("interrupted run");
    }
    if (row.unconfirmedStakes > 0) {
        alerts.push_back("unconfirmed stake");
    }
    if (row.resets > 0) {
        alerts.push_back("counter went back");
    }
    if (row.week.cashIn > 0) {
        // The return is in hundredths of a percent: 8250 out in 10000 in gives 8250, that is
        // 82.50%, which is then checked against the configured band.
        const int64_t rtp = row.week.cashOut * 10000 / row.week.cashIn;
        if (rtp < m_Options.rtpLowHundredths || rtp > m_Options.rtpHighHundredths) {
            alerts.push_back("return outside band");
        }
    }
    return alerts;
}

// Builds one table row per cabinet from the store's Fleet rows, counting cabinets with any alert
// and summing all-time totals for the summary line above the table.
CFleetServer::SReply CFleetServer::FleetPage(const SContext& c) {
    const int64_t now = Now();
    const std::vector<SCabinetRow> rows = c.store->Fleet(now);
    std::string table;
    // A size estimate per row, to cut down regrowth of the string.
    table.reserve(rows.size() * 1200);
    int needAttention = 0;
    SPeriod total;
    for (const SCabinetRow& r : rows) {
        const std::vector<std::string> alerts = Alerts(r, now);
        needAttention += alerts.empty() ? 0 : 1;
        total.cashIn += r.all.cashIn;
        total.cashOut += r.all.cashOut;
        total.games += r.all.games;
        // This matches the "silent" test in Alerts, plus the never-reported case.
        const bool stale = !r.seen || now - r.lastReceived > m_Options.staleSeconds;
        table += "<tr data-cabinet=\"" + Escape(r.id) +
                 "\"><td><a href=\"/cabinet?id=" + Escape(r.id) + "\">" + Escape(r.id) +
                 "</a><br><span class=\"small\">" + Escape(r.name) + "</span></td><td" +
                 (stale ? " class=\"stale\"" : "") + ">" +
                 (r.seen ? Escape(DateTime(r.lastReceived)) : "never") +
                 (stale && r.seen ? "<br>stale" : "") + "</td>";
        table += Periods(r.today.games, r.week.games, r.all.games, Count);
        table += Periods(r.today.cashIn, r.week.cashIn, r.all.cashIn, Money);
        table += Periods(r.today.cashOut, r.week.cashOut, r.all.cashOut, Money);
        // The setting is in hundredths of a percent, so Percent against 10000 turns 9000 into
        // "90.0%".
        table += "<td class=\"n\">" + Escape(Percent(r.today.cashOut, r.today.cashIn)) + "<br>" +
                 Escape(Percent(r.week.cashOut, r.week.cashIn)) + "<br>" +
                 Escape(Percent(r.all.cashOut, r.all.cashIn)) + "</td><td class=\"n\">" +
                 Escape(Percent(r.payoutSetting, 10000)) + "</td><td class=\"n\">" +
                 std::to_string(r.level) + "</td><td class=\"n\">" + std::to_string(r.owedCount) +
                 " / " + Escape(Money(r.owedCash)) + "</td><td class=\"n\">" +
                 std::to_string(r.unconfirmedCount) + " / " + Escape(Money(r.unconfirmedCash)) +
                 "</td><td class=\"alerts\">";
        for (const std::string& alert : alerts) {
            table += "<span class=\"alert\">" + Escape(alert) + "</span> ";
        }
        table += "</td></tr>";
    }
    std::string body =
        "<p>" + std::to_string(rows.size()) + " cabinets; " + std::to_string(needAttention) +
        " need attention. All time: " + std::to_string(total.games) + " games, cash in " +
        Escape(Money(total.cashIn)) + ", cash out " + Escape(Money(total.cashOut)) + " (" +
        Escape(Percent(total.cashOut, total.cashIn)) +
        ").</p><table id=\"fleet\"><thead><tr><th>Cabinet</th><th>Last seen</th>"
        "<th>Games<br><span class=\"small\">today / 7 days / all</span></th>"
        "<th>Cash in</th><th>Cash out</th><th>Return</th><th>Setting</th>"
        "<th>Level</th><th>Owed</th><th>Unconfirmed</th><th>Alerts</th></tr>"
        "</thead><tbody>" +
        table + "</tbody></table>";
    SReply reply;
    reply.body = Page(c, "Fleet", body);
    return reply;
}

// Shows one cabinet. Facts and alerts come from its row. The charts come from its stored daily
// rows. The owed prizes, stakes, error lines and high scores come from its latest stored snapshot,
// parsed again here.
CFleetServer::SReply CFleetServer::CabinetPage(const SContext& c) {
    const std::string id = c.request.get_param_value("id");
    const int64_t now = Now();
    // An invalid id never reaches the store and gets the same 404 as an unknown one.
    const std::optional<SCabinetRow> row =
        ValidCabinetId(id) ? c.store->Cabinet(id, now) : std::nullopt;
    if (!row) {
        SReply reply = Text(404, "no such cabinet");
        return reply;
    }
    const std::vector<SDayRow> allDays = c.store->Days(id);
    std::optional<SSnapshot> latest;
    // A stored body that fails to parse leaves `latest` empty, and the sections below then show
    // "None".
    if (const std::optional<std::string> body = c.store->LatestBody(id)) {
        std::string error;
        latest = FromJson(*body, error);
    }
    // The last days, every day present (a day without snapshots shows nothing taken).
    std::vector<std::string> labels;
    SSeries cashIn{"Cash in", "#2e7d32", {}}, cashOut{"Cash out", "#c62828", {}};
    SSeries games{"Games", "#3949ab", {}};
    SSeries main{"Main", "#6a1b9a", {}}, slush{"Slush", "#ef6c00", {}};
    // The code below takes front() and back() as the earliest and latest days, and walks `at`
    // forward only, so it relies on Days returning rows in ascending order of day.
    if (!allDays.empty()) {
        const int64_t last = std::max(allDays.back().day, DayOf(now));
        // Up to 60 days ending today or at the latest stored day, whichever is later. With days
        // 100 to 200 stored and today 205, the window is days 146 to 205.
        const int64_t first = std::max(allDays.front().day, last - kChartDays + 1);
        size_t at = 0;
        // Handle values before the window seed the lines, so the first charted day shows the last
        // known value rather than 0.
        int64_t lastMain = 0, lastSlush = 0;
        for (const SDayRow& d : allDays) {
            if (d.day < first) {
                lastMain = d.main;
                lastSlush = d.slush;
            }
        }
        for (int64_t day = first; day <= last; ++day) {
            // Skips stored days before the current chart day.
            while (at < allDays.size() && allDays[at].day < day) {
                ++at;
            }
            const bool has = at < allDays.size() && allDays[at].day == day;
            // The label is the date's "MM-DD" part.
            labels.push_back(Date(day).substr(5));
            cashIn.values.push_back(has ? allDays[at].period.cashIn : 0);
            cashOut.values.push_back(has ? allDays[at].period.cashOut : 0);
            games.values.push_back(has ? allDays[at].period.games : 0);
            // Cash and games show 0 on a day without data, while handles keep their last value.
            if (has) {
                lastMain = allDays[at].main;
                lastSlush = allDays[at].slush;
            }
            main.values.push_back(lastMain);
            slush.values.push_back(lastSlush);
        }
    }
    CSvgChart money("Cash in and out per day", CSvgChart::EKind::Bars, labels);
    money.Add(cashIn);
    money.Add(cashOut);
    CSvgChart plays("Games per day", CSvgChart::EKind::Bars, labels);
    plays.Add(games);
    CSvgChart handles("Handles at the end of each day", CSvgChart::EKind::Lines, labels);
    handles.Add(main);
    handles.Add(slush);

    const SCabinetRow& r = *row;
    std::string body =
        "<p id=\"facts\">" + Escape(r.name) + ". Last seen " +
        (r.seen ? Escape(DateTime(r.lastReceived)) : "never") + " (cabinet clock " +
        (r.seen ? Escape(DateTime(r.lastTime)) : "-") + "). All time: <span id=\"games\">" +
        std::to_string(r.all.games) + "</span> games, cash in <span id=\"cash-in\">" +
        Escape(Money(r.all.cashIn)) + "</span>, cash out <span id=\"cash-out\">" +
        Escape(Money(r.all.cashOut)) + "</span>, return " +
        Escape(Percent(r.all.cashOut, r.all.cashIn)) + " (setting " +
        Escape(Percent(r.payoutSetting, 10000)) + "), level " + std::to_string(r.level) + ".</p>";
    const std::vector<std::string> alerts = Alerts(r, now);
    body += "<p>Alerts: ";
    for (const std::string& alert : alerts) {
        body += "<span class=\"alert\">" + Escape(alert) + "</span> ";
    }
    body += alerts.empty() ? "<span class=\"ok\">none</span></p>" : "</p>";
    // Handle values are shown on the axis as money.
    body += money.Render(Money) + plays.Render(Count) + handles.Render(Money);

    body += "<h2>Owed prizes</h2>";
    if (!latest || latest->owed.empty()) {
        body += "<p class=\"ok\">None.</p>";
    } else {
        body +=
            "<table id=\"owed\"><tr><th>#</th><th>Amount</th><th>State</th><th>Game</th>"
            "<th>Decided</th></tr>";
        for (const SOwedPrize& p : latest->owed) {
            body += "<tr><td>" + std::to_string(p.id) + "</td><td class=\"n\">" +
                    Escape(Money(p.amount)) + "</td><td>" + Escape(p.state) + "</td><td>" +
                    std::to_string(p.game) + "</td><td>" + Escape(DateTime(p.time)) + "</td></tr>";
        }
        body += "</table>";
    }
    body += "<h2>Interrupted runs and stakes</h2><p>Interrupted runs: " +
            std::to_string(r.all.interrupted) + " in all, " + std::to_string(r.week.interrupted) +
            " in the last 7 days. Unconfirmed stakes: " + std::to_string(r.unconfirmedStakes);
    // The snapshot's cash and pending stake are added only when a latest snapshot parsed.
    if (latest) {
        body += " (" + Escape(Money(latest->unconfirmedStakeCash)) + ")";
        if (!latest->pendingStake.empty()) {
            body += ". A price of " + Escape(Money(latest->pendingStakePrice)) + " was being " +
                    Escape(latest->pendingStake) + " at the last snapshot";
        }
    }
    body += ".</p><h2>Last error lines</h2>";
    if (!latest || latest->errors.empty()) {
        body += "<p class=\"ok\">None.</p>";
    } else {
        body += "<pre id=\"errors\">";
        for (const std::string& line : latest->errors) {
            body += Escape(line) + "\n";
        }
        body += "</pre>";
    }
    body += "<h2>High scores</h2>";
    if (!latest || latest->highScores.empty()) {
        body += "<p>None.</p>";
    } else {
        body += "<table id=\"scores\"><tr><th>#</th><th>Name</th><th>Score</th></tr>";
        // Positions follow the order of the snapshot's list.
        int position = 1;
        for (const SHighScore& h : latest->highScores) {
            body += "<tr><td>" + std::to_string(position++) + "</td><td>" + Escape(h.name) +
                    "</td><td class=\"n\">" + std::to_string(h.score) + "</td></tr>";
        }
        body += "</table>";
    }
    SReply reply;
    reply.body = Page(c, "Cabinet " + id, body);
    return reply;
}

// Lists the store's question rows, counting the flagged ones for the summary line.
CFleetServer::SReply CFleetServer::QuestionsPage(const SContext& c) {
    const std::vector<SQuestionRow> rows = c.store->Questions();
    int flagged = 0;
    std::string table;
    for (const SQuestionRow& q : rows) {
        flagged += q.flagged ? 1 : 0;
        table += std::string("<tr") + (q.flagged ? " class=\"flag\"" : "") + "><td>" +
                 Escape(q.id) + "</td><td class=\"n\">" + std::to_string(q.difficulty) +
                 "</td><td class=\"n\">" + std::to_string(q.asked) + "</td><td class=\"n\">" +
                 std::to_string(q.right) + "</td><td class=\"n\">" + std::to_string(q.wrong) +
                 "</td><td class=\"n\">" + std::to_string(q.timedOut) + "</td><td class=\"n\">" +
                 std::to_string(q.passed) + "</td><td class=\"n\">" + std::to_string(q.removed) +
                 "</td><td class=\"n\">" + Escape(Percent(q.right, q.asked)) +
                 "</td><td class=\"n\">" + std::to_string(q.cabinets) + "</td><td>" +
                 (q.flagged ? "flagged" : "") + "</td></tr>";
    }
    std::string body =
        "<p>Counts summed over every cabinet that keeps them (" + std::to_string(rows.size()) +
        " questions, " + std::to_string(flagged) +
        " flagged). A question is flagged when it has at least " +
        std::to_string(kFlagMinimumAsks) +
        " asks and is answered right more often than the upper quartile of the questions of its "
        "difficulty. <a href=\"/questions.csv\">CSV</a></p>";
    if (rows.empty()) {
        body += "<p>No cabinet has sent question counts yet.</p>";
    } else {
        body +=
            "<table id=\"questions\"><tr><th>Question</th><th>Difficulty</th><th>Asked</th>"
            "<th>Right</th><th>Wrong</th><th>Timed out</th><th>Passed</th><th>Removed</th>"
            "<th>Right rate</th><th>Cabinets</th><th></th></tr>" +
            table + "</table>";
    }
    SReply reply;
    reply.body = Page(c, "Questions", body);
    return reply;
}

// The same rows as the questions page, one CSV line each. Only the question id passes through
// CsvField, because the other fields are numbers.
CFleetServer::SReply CFleetServer::QuestionsCsv(const SContext& c) {
    SReply reply;
    reply.type = "text/csv; charset=utf-8";
    reply.body =
        "question,difficulty,asked,right,wrong,timed_out,passed,removed,cabinets,flagged\n";
    for (const SQuestionRow& q : c.store->Questions()) {
        reply.body += CsvField(q.id) + "," + std::to_string(q.difficulty) + "," +
                      std::to_string(q.asked) + "," + std::to_string(q.right) + "," +
                      std::to_string(q.wrong) + "," + std::to_string(q.timedOut) + "," +
                      std::to_string(q.passed) + "," + std::to_string(q.removed) + "," +
                      std::to_string(q.cabinets) + "," + (q.flagged ? "yes" : "no") + "\n";
    }
    return reply;
}

// Exports the stored daily rows as CSV, with pence as plain integers.
std::string MetersCsv(CStore& store) {
    std::string out =
        "cabinet,date,games,cash_in_pence,cash_out_pence,interrupted,main_pence,slush_pence\n";
    // Days is called with an empty id here, and each row carries its own cabinet, written in the
    // first column.
    for (const SDayRow& d : store.Days("")) {
        out += CsvField(d.cabinet) + "," + Date(d.day) + "," + std::to_string(d.period.games) +
               "," + std::to_string(d.period.cashIn) + "," + std::to_string(d.period.cashOut) +
               "," + std::to_string(d.period.interrupted) + "," + std::to_string(d.main) + "," +
               std::to_string(d.slush) + "\n";
    }
    return out;
}

// Sends the meters CSV built by MetersCsv from this request's store.
CFleetServer::SReply CFleetServer::ExportCsv(const SContext& c) {
    SReply reply;
    reply.type = "text/csv; charset=utf-8";
    reply.body = MetersCsv(*c.store);
    return reply;
}

// Parses the upload, checks that it comes from the authenticated cabinet, and stores it with its
// receipt time. The body stored is ToJson's output for the parsed snapshot, not the bytes that
// arrived.
CFleetServer::SReply CFleetServer::PushSnapshot(const SContext& c) {
    std::string error;
    const std::optional<SSnapshot> snapshot = FromJson(c.request.body, error);
    if (!snapshot) {
        return Text(400, "refused: " + error);
    }
    // A valid token lets a cabinet store only snapshots naming itself.
    if (snapshot->cabinet != c.cabinet) {
        return Text(403, "a cabinet sends only its own snapshots");
    }
    // A resend of the same snapshot gets 200 and a different one under the same sequence number
    // gets 409, so a cabinet can retry safely.
    switch (c.store->StoreSnapshot(*snapshot, ToJson(*snapshot), Now())) {
        case EStoreResult::Stored:
            return Text(201, "stored");
        case EStoreResult::Duplicate:
            return Text(200, "already stored");
        case EStoreResult::Conflict:
            return Text(409, "another snapshot has this sequence number");
        // Falls through to the same answer as a failed token, so this path does not reveal whether
        // the cabinet exists.
        case EStoreResult::UnknownCabinet:
            break;
    }
    return Text(401, "unknown cabinet or wrong token");
}

}  // namespace fleet
