// Shared pieces of the back office's tests: a private PostgreSQL server, free loopback ports,
// snapshots to send.
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/gbfleet/lib/Snapshot.h"

namespace fleettest {

// A loopback port nobody listens on at the moment of asking.
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

inline int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A PostgreSQL server of its own in a temporary folder, on a private port, run as the
// "postgres" user (initdb refuses root); stopped and removed at the end.
class CPostgresServer {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

    // Why this machine cannot run one, or empty.
    static std::string Unavailable() {
        if (!std::filesystem::exists(std::string(kBin) + "/initdb")) {
            return "postgresql-15 is not installed";
        }
        if (getpwnam("postgres") == nullptr) {
            return "there is no postgres user";
        }
        if (geteuid() != 0) {
            return "starting a server as the postgres user needs root";
        }
        return {};
    }

    bool Start() {
        char folder[] = "/tmp/gbfleet-pg-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return false;
        }
        m_Folder = folder;
        m_Port = FreePort();
        const std::string as = "runuser -u postgres -- ";
        const std::string data = m_Folder + "/data";
        if (Shell("chown postgres " + m_Folder) != 0 ||
            Shell(as + kBin + "/initdb -D " + data + " -A trust -U postgres --no-sync >" +
                  m_Folder + "/initdb.log 2>&1") != 0) {
            return false;
        }
        return Restart();
    }
    bool Stop() {
        return Shell("runuser -u postgres -- " + std::string(kBin) + "/pg_ctl -D " + m_Folder +
                     "/data -m fast -w stop >/dev/null 2>&1") == 0;
    }
    bool Restart() {
        return Shell("runuser -u postgres -- " + std::string(kBin) + "/pg_ctl -D " + m_Folder +
                     "/data -w -l " + m_Folder + "/server.log -o \"-p " + std::to_string(m_Port) +
                     " -k " + m_Folder +
                     " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off\" start "
                     ">/dev/null 2>&1") == 0;
    }
    ~CPostgresServer() {
        if (!m_Folder.empty()) {
            Stop();
            std::error_code error;
            std::filesystem::remove_all(m_Folder, error);
        }
    }
    std::string Url() const {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(m_Port) + "/postgres";
    }

private:
    std::string m_Folder;
    int m_Port = 0;
};

// A plausible snapshot of cabinet `id`.
inline fleet::SSnapshot MakeSnapshot(const std::string& id, int64_t sequence, int64_t time,
                                     int64_t games, int64_t cashIn, int64_t cashOut) {
    fleet::SSnapshot s;
    s.cabinet = id;
    s.sequence = sequence;
    s.time = time;
    s.games = games;
    s.cashIn = cashIn;
    s.cashOut = cashOut;
    s.level = 3;
    s.payoutSetting = 8000;
    s.handles = {{"Main", 12345, 3}, {"Slush", 678, 1}};
    s.highScores = {{"ANNA", 1200}, {"BOB", 900}};
    s.errors = {"12:00:01 CPlatform: no answer"};
    return s;
}

}  // namespace fleettest
