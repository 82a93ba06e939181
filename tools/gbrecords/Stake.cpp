// gbrecords stake and settle --taken|--not-taken: a game's price whose charge a stop left
// unfinished (PendingStake.dat), read and settled through the game's own record code.
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/core/AtomicFile.h"
#include "engine/core/OutputFile.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "game/flow/PendingStake.h"
#include "tools/gbrecords/Records.h"

namespace gbrecords {

namespace {

// The stake lines of the journal as stored, every category whose name begins "Stake".
std::string StakeLines(const char* path) {
    // The journal is looked for in the record's own folder, so a stake file and its journal are
    // read as a pair; each problem becomes a line of the returned text rather than an error, and
    // ShowStake still exits 0.
    const std::string journalPath = (FolderOf(path) / CJournal::kFileName).string();
    std::vector<uint8_t> bytes;
    // Any read result but Read (missing or unreadable) gives the same one-line note.
    if (AtomicFile::ReadWholeFile(journalPath, bytes) != AtomicFile::EReadResult::Read) {
        return "No journal beside the record (" + journalPath + ")\n";
    }
    CJournal::SParsedJournal stored;
    if (CJournal::Parse(bytes, stored) != ERecordStatus::Loaded) {
        return "The journal beside the record (" + journalPath + ") cannot be read\n";
    }
    std::string text = "Journal (" + journalPath + "), stake lines:\n";
    bool any = false;
    for (const CJournal::SParsedCategory& category : stored.categories) {
        // Only the first five characters are compared, without regard to case, so "Stake Charges"
        // and "STAKES" both match.
        if (strncasecmp(category.name.c_str(), "Stake", 5) != 0) {
            continue;
        }
        // Index 0 is skipped and only the entries from index 1 on are listed; a category holding a
        // single entry adds nothing and leaves any false.
        for (size_t i = 1; i < category.entries.size(); ++i) {
            text += "  " + Utf8(category.name) + " ( " + Utf8(category.entries[i].subName) +
                    " ), " + std::to_string(category.entries[i].value) + "\n";
            any = true;
        }
    }
    // With no matching lines the heading is kept and followed by the "none" line, so the output
    // always names the journal it read.
    return any ? text : text + "  none: no stake has been left unconfirmed\n";
}

// Reads a pending-stake record with the game's own reader, on a copy; false after explaining.
bool ReadStake(const char* path, std::optional<SPendingStake>& stake, bool& present) {
    std::vector<uint8_t> bytes;
    // Set before any check so every return path leaves it defined; only the missing-file path
    // clears it.
    present = true;
    // A missing file is not an error here: it returns true with present false, and ShowStake
    // reports that no stake is pending. Every other problem is left to ReadRecordFile, which
    // explains it and fails.
    if (const std::string problem = FileCheck::InputProblem(path); problem == "no such file") {
        present = false;
        return true;
    }
    if (!ReadRecordFile(path, bytes)) {
        return false;
    }
    bool damaged = false;
    // The game's reader is run on a copy written into a scratch folder, so whatever it leaves
    // behind for a bad file lands beside the copy and the operator's file stays as it was.
    const bool ran = InScratchFolder([&](const std::string& scratch) {
        const std::string copy = scratch + "/" + kPendingStakeFileName;
        if (AtomicFile::WriteWholeFile(copy, bytes)) {
            stake = ReadPendingStake(scratch);
            // A ".damaged" file beside the copy after the read is what tells a damaged record from
            // a foreign one when no stake comes back.
            damaged = std::filesystem::exists(copy + ".damaged");
        }
    });
    // If no scratch folder could be made, stake was never set, so this is checked before stake is
    // examined.
    if (!ran) {
        fprintf(stderr, "gbrecords: %s: cannot be read (no scratch folder)\n", path);
        return false;
    }
    if (!stake) {
        fprintf(stderr, "gbrecords: %s: %s\n", path,
                damaged ? "damaged: truncated or holding a value out of range"
                        : "foreign: not a Gravebeat pending-stake file");
        return false;
    }
    return true;
}

// Maps the two states to the words the help text and the settle options use: a Charging stake is
// "unconfirmed" and a Charged one "taken".
const char* StakeStateName(EStakeState state) {
    switch (state) {
        case EStakeState::Charging:
            return "unconfirmed";
        case EStakeState::Charged:
            return "taken";
    }
    // Reached only for a value outside the two named states.
    return "?";
}

}  // namespace

// Returns kExitBadFile only when the record is foreign, damaged or unreadable; an absent record,
// or a journal that is absent or unreadable, still prints and gives 0.
int ShowStake(const char* path) {
    std::optional<SPendingStake> stake;
    bool present = false;
    if (!ReadStake(path, stake, present)) {
        return kExitBadFile;
    }
    std::string text = "Pending stake\n";
    if (!present) {
        text += "No pending stake: no game's price is being charged.\n";
    } else {
        text += "  " + Pence(stake->price) + "  " + StakeStateName(stake->state) +
                "  payout level " + std::to_string(stake->level) + "\n";
        switch (stake->state) {
            case EStakeState::Charging:
                text +=
                    "  The platform was asked for it and no answer reached the game: it may or "
                    "may not have taken it. The game's next boot counts it as unconfirmed; check "
                    "the platform's credit record and settle it by hand (gbrecords settle FILE "
                    "--taken|--not-taken).\n";
                break;
            case EStakeState::Charged:
                text +=
                    "  The platform took it and the journal does not carry it yet: the game's "
                    "next boot records it (or gbrecords settle FILE --taken now).\n";
                break;
        }
    }
    // The running-game warning is shown only when a stake is present, since with no record there
    // is no charge to be under way.
    if (present && GameRunsBeside(path, false)) {
        text += "  The game is running in this folder: the charge may still be under way.\n";
    }
    text += StakeLines(path);
    fputs(text.c_str(), stdout);
    return 0;
}

// The operator's settlement of a pending stake: the record first, then the journal and the
// handles through the game's own settling of a taken stake, so a stop anywhere leaves it to the
// next boot and it is recorded once.
int SettleStake(const char* path, bool taken) {
    // Checked before anything is read, so nothing is touched while the game may be writing the
    // same files.
    if (GameRunsBeside(path)) {
        return kExitBadFile;
    }
    std::optional<SPendingStake> stake;
    bool present = false;
    if (!ReadStake(path, stake, present)) {
        return kExitBadFile;
    }
    if (!present) {
        fprintf(stderr, "gbrecords: %s: no such file: no stake is pending; nothing changed\n",
                path);
        return kExitBadFile;
    }
    // WritePendingStake and RemovePendingStake are given only the folder, so they act on the file
    // under its standard name; a record read under another name would be left untouched while
    // another file was rewritten.
    if (std::filesystem::path(path).filename() != kPendingStakeFileName) {
        fprintf(stderr,
                "gbrecords: %s: a pending stake is settled only as %s in its data "
                "folder; nothing changed\n",
                path, kPendingStakeFileName);
        return kExitBadFile;
    }
    // A stake the platform confirmed (Charged) may only be recorded; discarding it as not taken is
    // refused before any file is read or changed.
    if (!taken && stake->state == EStakeState::Charged) {
        fprintf(stderr,
                "gbrecords: %s: the platform confirmed taking this stake (%s): it is recorded, "
                "not settled as not taken; nothing changed\n",
                path, Pence(stake->price).c_str());
        return kExitBadFile;
    }
    const std::string folder = FolderOf(path).string();
    const std::string journalPath = folder + "/" + CJournal::kFileName;
    const std::string settingsPath = folder + "/" + CGameSettings::kFileName;
    CJournal journal;
    CGameSettings settings;
    // Each record beside the stake that exists must read, or nothing is settled.
    const auto loads = [](const std::string& file, const auto& image) {
        std::vector<uint8_t> bytes;
        std::error_code error;
        // The error_code form of exists is used so that a folder that cannot be inspected gives
        // false instead of throwing.
        return !std::filesystem::exists(file, error) ||
               (ReadRecordFile(file.c_str(), bytes) &&
                Explain(file.c_str(), image(bytes), "record"));
    };
    if (!loads(journalPath, [&](const auto& bytes) { return journal.LoadImage(bytes); }) ||
        !loads(settingsPath, [&](const auto& bytes) { return settings.LoadImage(bytes); })) {
        fprintf(stderr, "gbrecords: %s: nothing changed\n", path);
        return kExitBadFile;
    }
    // Taken before the record is rewritten: only a stake still Charging needs the operator's
    // decision counted, while a Charged one is simply recorded as the game's next boot would
    // record it.
    const bool byOperator = stake->state == EStakeState::Charging;
    if (taken) {
        // The record is rewritten as Charged first, so if the settling below stops halfway the
        // game's next boot finds a taken stake and records it once.
        SPendingStake marked = *stake;
        marked.state = EStakeState::Charged;
        if (!WritePendingStake(folder, marked)) {
            fprintf(stderr, "gbrecords: %s: cannot be written; nothing changed\n", path);
            return kExitBadFile;
        }
        bool recorded = false;
        InScratchFolder([&](const std::string&) {
            SettlePendingStake(folder, journal, settings);
            // SettlePendingStake reports nothing here; success is judged by the record being gone,
            // since the record is removed only once the purchase is recorded.
            recorded = !std::filesystem::exists(path);
        });
        if (!recorded) {
            fprintf(stderr,
                    "gbrecords: %s: marked taken, but the journal or the payout handles could "
                    "not be written: the game's next boot records it\n",
                    path);
            return kExitBadFile;
        }
        printf("Stake of %s settled as taken: recorded as a bought game in %s and %s\n",
               Pence(stake->price).c_str(), journalPath.c_str(), settingsPath.c_str());
    } else {
        RemovePendingStake(folder);
        // Success is judged by the file being gone, not by a result from RemovePendingStake.
        if (std::filesystem::exists(path)) {
            fprintf(stderr, "gbrecords: %s: cannot be removed; nothing changed\n", path);
            return kExitBadFile;
        }
        printf("Stake of %s settled as not taken: nothing charged\n", Pence(stake->price).c_str());
    }
    // A Charged stake recorded as taken ends here, uncounted under the settlement lines.
    if (!byOperator) {
        return 0;
    }
    // The operator's decision, counted for the audit after the record it settles.
    CJournal counted;
    // The journal is read again from disk, since SettlePendingStake may have rewritten it after
    // the copy loaded above; with no journal on disk the count starts from an empty one.
    std::vector<uint8_t> bytes;
    std::error_code error;
    if (std::filesystem::exists(journalPath, error) &&
        (!ReadRecordFile(journalPath.c_str(), bytes) ||
         counted.LoadImage(bytes) != ERecordStatus::Loaded)) {
        fprintf(stderr, "gbrecords: %s: the settlement stands; its count could not be added\n",
                journalPath.c_str());
        return kExitBadFile;
    }
    // Adds to the "Settled Taken" or "Settled Not Taken" sub-count of kStakeCategory, then saves
    // the whole journal.
    counted.CountSub(kStakeCategory, taken ? "Settled Taken" : "Settled Not Taken");
    if (!counted.SaveTo(journalPath)) {
        fprintf(stderr, "gbrecords: %s: the settlement stands; its count could not be written\n",
                journalPath.c_str());
        return kExitBadFile;
    }
    printf("Counted under \"%s\" in %s\n", kStakeCategory, journalPath.c_str());
    return 0;
}

}  // namespace gbrecords
