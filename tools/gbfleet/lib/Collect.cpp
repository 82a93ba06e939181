/*
 * Builds one snapshot of a cabinet from the record files in its data folder, without writing
 * anything. CollectSnapshot reads the journal, game settings, owed payments, pending stake and
 * high scores in that order. Each goes through ReadOnce into one shared byte buffer and then
 * through its own decoder, and Checked turns each decoder's status into a pass or a problem text.
 * Any failure on the first four files stops the whole snapshot. A damaged high-score table only
 * adds a note, which is placed after the last lines of the error log.
 */
#include "tools/gbfleet/lib/Collect.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/AtomicFile.h"
#include "engine/core/RecordBytes.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "game/flow/PendingStake.h"

namespace fleet {

namespace {

// Record texts are Latin-1; the snapshot carries UTF-8.
std::string Utf8(const std::string& latin1) {
    // Each byte 0x80 and above becomes two UTF-8 bytes, so the output is at most twice the input's
    // length.
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Latin-1 maps straight onto the first 256 code points: for 0xE9, 0xC0|(0xE9>>6) gives
            // 0xC3 and 0x80|(0xE9&0x3f) gives 0xA9.
            out += static_cast<char>(0xc0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return out;
}

// The file's bytes, read once; false with `problem` set when it cannot be used. A missing file
// leaves `bytes` empty and `present` false.
bool ReadOnce(const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool& present,
              std::string& problem) {
    // Cleared first because the same flag and buffer are reused for every file in turn, so a
    // previous file's result must not carry over.
    present = false;
    switch (AtomicFile::ReadWholeFile(path.string(), bytes)) {
        case AtomicFile::EReadResult::Read:
            present = true;
            return true;
        case AtomicFile::EReadResult::Missing:
            return true;
        case AtomicFile::EReadResult::TooLarge:
            problem = path.string() + ": far too large for a record file";
            return false;
        case AtomicFile::EReadResult::Failed:
            // Falls out of the switch so that a failed read, and any result value not listed, gets
            // the generic message below.
            break;
    }
    problem = path.string() + ": cannot be read";
    return false;
}

// Only ERecordStatus::Loaded passes; every other status puts the path and the status's name into
// `problem`.
bool Checked(ERecordStatus status, const std::filesystem::path& path, std::string& problem) {
    if (status == ERecordStatus::Loaded) {
        return true;
    }
    problem = path.string() + ": " + RecordStatusName(status);
    return false;
}

// Returns the value of the first entry in `category` whose subName matches exactly, and 0 when the
// category or entry is absent. The default "" selects the entry with an empty subName. A stored
// value whose 32-bit pattern is that of -1 comes back as 4294967295.
int64_t Counter(const CJournal& journal, const char* category, const char* subName = "") {
    const std::vector<SJournalEntry>* entries = journal.GetEntries(category);
    if (entries == nullptr) {
        return 0;
    }
    for (const SJournalEntry& entry : *entries) {
        if (entry.subName == subName) {
            // The journal keeps 32-bit values: read as unsigned they count on to 4 billion.
            return static_cast<int64_t>(static_cast<uint32_t>(entry.value));
        }
    }
    return 0;
}

// Maps each payment state to the word that the snapshot carries.
const char* StateName(EOwedState state) {
    switch (state) {
        case EOwedState::Sending:
            return "sending";
        case EOwedState::Owed:
            return "owed";
        case EOwedState::Unconfirmed:
            return "unconfirmed";
        case EOwedState::Decided:
            return "decided";
        case EOwedState::Resending:
            return "resending";
    }
    // A value outside the enum is reported as the least settled state.
    return "unconfirmed";
}

// The last lines of the error log, read from its tail only.
std::vector<std::string> LastLines(const std::filesystem::path& path, size_t count) {
    // A log that cannot be opened, including one that does not exist yet, gives no lines.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Reads at most the last 64 KiB whatever the log's size: for a 100 KiB file, the read starts
    // 65536 bytes before the end.
    const std::streamoff tail = std::min<std::streamoff>(size, 64 * 1024);
    in.seekg(size - tail);
    std::string text(static_cast<size_t>(tail), '\0');
    in.read(text.data(), tail);
    // Shrinks to what was actually read, in case the read came up short.
    text.resize(static_cast<size_t>(in.gcount()));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Trailing carriage returns and NUL bytes are dropped, so CRLF lines and zero-padded tails
        // leave no marks.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) {
            line.pop_back();
        }
        if (!line.empty()) {
            // Cut to half the limit before conversion: each Latin-1 byte grows to at most two
            // UTF-8 bytes, so the result fits within kMaxErrorLineLength.
            lines.push_back(Utf8(line.substr(0, kMaxErrorLineLength / 2)));
        }
        start = end + 1;
    }
    // Only when the read began after the file's start can the first line be a fragment, and only
    // then is it dropped.
    if (tail < size && !lines.empty()) {
        lines.erase(lines.begin());  // cut in the middle
    }
    // Keeps the newest `count` lines, the ones nearest the end.
    if (lines.size() > count) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    }
    return lines;
}

}  // namespace

// Fails, with `problem` set, as soon as any money-bearing record cannot be used. A missing file
// leaves its fields at their defaults. The last lines of output/error.txt are always added.
std::optional<SSnapshot> CollectSnapshot(const std::string& dataFolder, const std::string& cabinet,
                                         int64_t sequence, int64_t now, std::string& problem) {
    const std::filesystem::path folder(dataFolder);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable folder from throwing; it is just
    // reported.
    if (!std::filesystem::is_directory(folder, error)) {
        problem = dataFolder + ": not a folder";
        return std::nullopt;
    }
    SSnapshot s;
    s.cabinet = cabinet;
    s.sequence = sequence;
    s.time = now;
    // Reused by every ReadOnce below; each read replaces its contents.
    std::vector<uint8_t> bytes;
    bool present = false;
    std::vector<std::string> notes;

    const std::filesystem::path journalPath = folder / CJournal::kFileName;
    if (!ReadOnce(journalPath, bytes, present, problem)) {
        return std::nullopt;
    }
    if (present) {
        CJournal journal;
        if (!Checked(journal.LoadImage(bytes), journalPath, problem)) {
            return std::nullopt;
        }
        s.games = Counter(journal, "Total Game Plays");
        s.cashIn = Counter(journal, "CashIn");
        s.cashOut = Counter(journal, "CashOut");
        s.interrupted = Counter(journal, "Game Interrupted");
        // Both stake counters sit in one category, told apart by sub-name.
        s.unconfirmedStakes = Counter(journal, kStakeCategory, "Unconfirmed Count");
        s.unconfirmedStakeCash = Counter(journal, kStakeCategory, "Unconfirmed Cash");
    }

    const std::filesystem::path settingsPath = folder / CGameSettings::kFileName;
    if (!ReadOnce(settingsPath, bytes, present, problem)) {
        return std::nullopt;
    }
    // Constructed even when the file is missing, so the payout setting below always comes from
    // some settings object.
    CGameSettings settings;
    if (present && !Checked(settings.LoadImage(bytes), settingsPath, problem)) {
        return std::nullopt;
    }
    if (present) {
        for (int32_t g = 0; g < CGameSettings::kGroupCount; ++g) {
            const std::vector<SHandleDefinition>& handles = settings.Group(g).handles;
            // The cap counts handles over all groups together, so later groups lose their handles
            // first once kMaxHandles is reached.
            for (size_t slot = 0; slot < handles.size() && s.handles.size() < kMaxHandles; ++slot) {
                // A NaN or infinite value is sent as 0 rather than passed to llround.
                const float value = settings.Value(g, static_cast<int32_t>(slot));
                s.handles.push_back({handles[slot].name,
                                     std::isfinite(value) ? std::llround(value) : 0,
                                     settings.GetHandleLevel(handles[slot].name)});
            }
        }
        // A negative level is reported as 0.
        s.level = std::max(0, settings.GetHandleLevel("Main"));
    }
    // The percentage is scaled by 100 and rounded, so 90.0 becomes 9000.
    s.payoutSetting = std::llround(settings.GetPayoutPercentage(0) * 100.0f);

    const std::filesystem::path owedPath = folder / COwedPayments::kFileName;
    if (!ReadOnce(owedPath, bytes, present, problem)) {
        return std::nullopt;
    }
    if (present) {
        COwedPayments owed;
        if (!Checked(COwedPayments::Decode(bytes, owed), owedPath, problem)) {
            return std::nullopt;
        }
        // Entries past kMaxOwed are skipped, not reported.
        for (const SOwedPayment& p : owed.Entries()) {
            if (s.owed.size() < kMaxOwed) {
                s.owed.push_back({p.id, p.amount, p.game, p.time, StateName(p.state)});
            }
        }
    }

    const std::filesystem::path stakePath = folder / kPendingStakeFileName;
    if (!ReadOnce(stakePath, bytes, present, problem)) {
        return std::nullopt;
    }
    if (present) {
        SPendingStake stake;
        if (!Checked(DecodePendingStake(bytes, stake), stakePath, problem)) {
            return std::nullopt;
        }
        // Every state other than Charged is reported as "charging".
        s.pendingStake = stake.state == EStakeState::Charged ? "charged" : "charging";
        s.pendingStakePrice = stake.price;
    }

    const std::filesystem::path scoresPath = folder / CHighScores::kFileName;
    if (!ReadOnce(scoresPath, bytes, present, problem)) {
        return std::nullopt;
    }
    if (present) {
        // The high scores carry no money: a damaged table is reported, not a reason to hold
        // the meters back.
        CHighScores table(CHighScores::kInitialCapacity);
        // Kept apart from `problem` so that a failure here never becomes the reason the snapshot
        // fails.
        std::string scoresProblem;
        if (!Checked(table.LoadImage(bytes), scoresPath, scoresProblem)) {
            notes.push_back("gbfleet: " + scoresProblem);
        }
        // Whatever entries the table holds are still read after a failed load.
        for (int32_t i = 0; i < table.Count() && s.highScores.size() < kMaxHighScores; ++i) {
            const SHighScoreEntry* entry = table.GetEntry(i);
            s.highScores.push_back({Utf8(entry->name).substr(0, kMaxNameLength), entry->score});
        }
    }

    // Asks for fewer log lines when notes exist, so log lines plus notes stay within
    // kErrorLinesSent.
    s.errors = LastLines(folder / "output" / "error.txt", kErrorLinesSent - notes.size());
    // Notes go last, after the newest log line.
    s.errors.insert(s.errors.end(), notes.begin(), notes.end());
    return s;
}

}  // namespace fleet
