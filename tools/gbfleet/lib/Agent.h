// The cabinet's side: takes a snapshot, keeps it in the spool folder, and sends the spool to the
// server in order. A snapshot leaves the spool only when the server has answered that it holds
// it (stored now or before); without the server the spool simply grows and empties later.
#pragma once

#include <functional>
#include <string>

namespace fleet {

struct SAgentOptions {
    std::string server;  // http://host:port or https://host:port
    std::string cabinet;
    std::string token;
    std::string dataFolder;
    std::string spoolFolder;
    std::string caFile;  // for a server whose certificate no system authority signed
    int timeoutSeconds = 10;
};

enum class ESendResult { Held, Refused, Unreachable };

struct SPushReport {
    bool taken = false;   // a new snapshot went into the spool
    int sent = 0;         // snapshots the server now holds, taken from the spool
    int refused = 0;      // snapshots the server refused, moved to spool/refused/
    int waiting = 0;      // left in the spool for the next time
    std::string problem;  // why nothing was taken, or why sending stopped
};

// Sends one snapshot's text; what the server said.
using SendFunction = std::function<ESendResult(const std::string& body, std::string& detail)>;
SendFunction HttpSender(const SAgentOptions& options);

// Takes a snapshot into the spool (unless `take` is false), then sends the spool in order.
SPushReport PushOnce(const SAgentOptions& options, int64_t now, bool take,
                     const SendFunction& send);

}  // namespace fleet
