// The fleet's HTTP server: the cabinets' snapshot intake and the operators' dashboard.
//
// Every request goes through one dispatch over one route table (method, path, who may call it,
// handler): the check of the session, the form's CSRF token or the cabinet's token happens there
// once, never in a handler. Handlers parse, validate, make one storage call and render.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/gbfleet/lib/Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fleet {

struct SServerOptions {
    std::string certFile, keyFile;        // both given: HTTPS
    int64_t staleSeconds = 3600;          // a cabinet silent this long is marked
    int64_t owedAlertSeconds = 4 * 3600;  // a prize owed or unconfirmed this long raises an alert
    int64_t rtpLowHundredths = 5000;      // return to player (last 7 days) outside this band
    int64_t rtpHighHundredths = 10000;    //   raises an alert, once it has taken any money
    int64_t sessionSeconds = 12 * 3600;
    std::function<int64_t()> clock;  // seconds since 1970; the system's when empty
    bool log = true;
};

class CFleetServer {
public:
    CFleetServer(std::unique_ptr<CStore> store, SServerOptions options);
    ~CFleetServer();
    // Another store on its own connection to the same database: requests then run side by side,
    // each on a free one.
    void AddStore(std::unique_ptr<CStore> store);
    // Binds (port 0: any free one) and returns the port, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop.
    bool Run();
    void Stop();
    bool Secure() const;

    enum class EAccess { Anyone, Operator, OperatorForm, Cabinet };
    struct SContext;
    struct SReply {
        int status = 200;
        std::string type = "text/html; charset=utf-8";
        std::string body;
        std::string location;              // a redirect
        std::vector<std::string> cookies;  // Set-Cookie values
    };
    using Handler = SReply (CFleetServer::*)(const SContext&);
    struct SRoute {
        const char* method;
        const char* path;
        EAccess access;
        Handler handler;
    };

private:
    void Dispatch(const httplib::Request& request, httplib::Response& response);
    int64_t Now() const;

    SReply LoginPage(const SContext& c);
    SReply Login(const SContext& c);
    SReply Logout(const SContext& c);
    SReply FleetPage(const SContext& c);
    SReply CabinetPage(const SContext& c);
    SReply QuestionsPage(const SContext& c);
    SReply QuestionsCsv(const SContext& c);
    SReply ExportCsv(const SContext& c);
    SReply Style(const SContext& c);
    SReply Health(const SContext& c);
    SReply PushSnapshot(const SContext& c);

    std::string Page(const SContext& c, const std::string& title, const std::string& body) const;
    std::vector<std::string> Alerts(const SCabinetRow& row, int64_t now) const;

    CStore* Acquire();
    void Release(CStore* store);

    static const SRoute kRoutes[];
    std::vector<std::unique_ptr<CStore>> m_Stores;
    std::vector<CStore*> m_Free;
    std::mutex m_FreeLock;
    std::condition_variable m_FreeChanged;
    SServerOptions m_Options;
    std::string m_DummyHash;  // checked against for an unknown name
    std::unique_ptr<httplib::Server> m_Http;
};

// The meters by cabinet and day as CSV (also `gbfleet export`).
std::string MetersCsv(CStore& store);

}  // namespace fleet
