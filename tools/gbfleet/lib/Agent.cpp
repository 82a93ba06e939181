/*
 * PushOnce optionally collects a new snapshot, numbers it from the spool's "sequence" file and
 * writes it into the spool as a zero-padded JSON file, then hands each spool file, oldest first,
 * to a SendFunction. HttpSender is the network SendFunction: it posts one body and maps the HTTP
 * answer onto Held, Refused or Unreachable. The spool folder is the only state kept between runs,
 * and WriteWhole's write-then-rename keeps each file in it whole. Sending stops at the first
 * Unreachable, so later snapshots never overtake an earlier one.
 */
#include "tools/gbfleet/lib/Agent.h"

#include <httplib.h>

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/gbfleet/lib/Collect.h"
#include "tools/gbfleet/lib/Snapshot.h"

namespace fleet {

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; false when it cannot be opened or the read fails.
bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// Written beside and renamed into place, flushed first: a stop leaves the old file or the new.
bool WriteWhole(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".tmp";
    FILE* out = fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    // Syncing to disk before the rename puts the content on disk before the name points to it. On
    // any failure the temporary file is removed and the target keeps its old content.
    const bool written = fwrite(text.data(), 1, text.size(), out) == text.size() &&
                         fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (fclose(out) != 0 || !written) {
        fs::remove(temporary);
        return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

// Twenty zero-padded digits plus ".json" make 25 characters, the length the spool scan looks for;
// 7 becomes "00000000000000000007.json". Padding makes name order equal sequence order.
std::string SpoolName(int64_t sequence) {
    char name[40];
    snprintf(name, sizeof name, "%020" PRId64 ".json", sequence);
    return name;
}

}  // namespace

// Captures a copy of the options and builds a new client for each send. The connection timeout is
// a fixed 3 s; the read and write timeouts come from the options.
SendFunction HttpSender(const SAgentOptions& options) {
    return [options](const std::string& body, std::string& detail) {
        httplib::Client client(options.server);
        if (!options.caFile.empty()) {
            client.set_ca_cert_path(options.caFile.c_str());
        }
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(3, 0);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(options.timeoutSeconds, 0);
        client.set_write_timeout(options.timeoutSeconds, 0);
        const httplib::Headers headers = {{"Authorization", "Bearer " + options.token},
                                          {"X-Cabinet", options.cabinet}};
        const httplib::Result result =
            client.Post("/api/snapshots", headers, body, "application/json");
        if (!result) {
            detail = "no answer from " + options.server + " (" +
                     httplib::to_string(result.error()) + ")";
            return ESendResult::Unreachable;
        }
        // The detail keeps the status and at most the first 200 characters of the answer.
        detail = std::to_string(result->status) + " " + result->body.substr(0, 200);
        if (result->status >= 200 && result->status < 300) {
            return ESendResult::Held;
        }
        // A refusal for what the snapshot is; anything else (the server's own trouble, a wrong
        // token the operator will mend) is tried again later.
        if (result->status == 400 || result->status == 409 || result->status == 413 ||
            result->status == 422) {
            return ESendResult::Refused;
        }
        return ESendResult::Unreachable;
    };
}

SPushReport PushOnce(const SAgentOptions& options, int64_t now, bool take,
                     const SendFunction& send) {
    SPushReport report;
    const fs::path spool(options.spoolFolder);
    std::error_code error;
    fs::create_directories(spool, error);
    if (!fs::is_directory(spool, error)) {
        report.problem = options.spoolFolder + ": the spool folder cannot be made";
        return report;
    }
    if (take) {
        // The number is kept before the snapshot is: after a stop between the two a number is
        // skipped, never used twice.
        std::string text;
        int64_t last = 0;
        if (ReadText(spool / "sequence", text)) {
            last = std::strtoll(text.c_str(), nullptr, 10);
        }
        // A missing file gives last = 0, so numbering starts at 1; a negative or unparsable number
        // also restarts at 1.
        const int64_t sequence = std::max<int64_t>(last, 0) + 1;
        std::string problem;
        const std::optional<SSnapshot> snapshot =
            CollectSnapshot(options.dataFolder, options.cabinet, sequence, now, problem);
        // A failed collection leaves the sequence file untouched, and the spool is still sent
        // below.
        if (!snapshot) {
            report.problem = problem;
        } else if (!WriteWhole(spool / "sequence", std::to_string(sequence) + "\n") ||
                   !WriteWhole(spool / SpoolName(sequence), ToJson(*snapshot))) {
            report.problem = options.spoolFolder + ": cannot be written";
        } else {
            report.taken = true;
        }
    }
    std::vector<fs::path> waiting;
    // With the error code, an unreadable folder simply yields no entries. The 25-character filter
    // skips "sequence", ".tmp" files and the "refused" folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(spool, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() == 25 && name.ends_with(".json")) {
            waiting.push_back(entry.path());
        }
    }
    // All paths share one folder, so sorting orders them by name, and so by sequence.
    std::sort(waiting.begin(), waiting.end());
    size_t i = 0;
    for (; i < waiting.size(); ++i) {
        std::string body;
        if (!ReadText(waiting[i], body)) {
            report.problem = waiting[i].string() + ": cannot be read";
            break;
        }
        std::string detail;
        const ESendResult result = send(body, detail);
        // This file and every later one stay for the next run; problem holds the sender's detail.
        if (result == ESendResult::Unreachable) {
            report.problem = detail;
            break;
        }
        if (result == ESendResult::Held) {
            fs::remove(waiting[i], error);
            ++report.sent;
        } else {
            // Kept for the operator to look at; it must not hold back the ones after it.
            fs::create_directories(spool / "refused", error);
            fs::rename(waiting[i], spool / "refused" / waiting[i].filename(), error);
            ++report.refused;
            report.problem = waiting[i].filename().string() + " refused: " + detail;
        }
    }
    // Counts the files not handled, including the one that stopped sending. Five files with the
    // third unreachable leave i = 2 and waiting = 3.
    report.waiting = static_cast<int>(waiting.size() - i);
    return report;
}

}  // namespace fleet
