// gbrecords owed and settle ID: prizes the platform has not confirmed, their counts against the
// journal beside them, and the operator's settlement of an unconfirmed one.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "tools/gbrecords/Records.h"

namespace gbrecords {

namespace {

std::string FormatOwed(const COwedPayments& owed) {
    return FormatOwedPayments(owed, Pence);
}

// The record's counts against the journal's "Prize Payments" lines beside it.
std::string ReconcileOwed(const COwedPayments& owed, const CJournal& journal,
                          const std::string& journalPath) {
    std::string differences;
    // Each kind of owed count is compared on both its count and its cash. JournalSub yields 0 for
    // a missing line, so a journal lacking a kind's lines disagrees with any nonzero tally.
    for (int32_t i = 0; i < kOwedCountKinds; ++i) {
        const SOwedTally& tally = owed.Tally(static_cast<EOwedCount>(i));
        const SOwedJournalNames& names = kOwedJournalNames[i];
        const int32_t count = JournalSub(journal, kOwedCategory, names.count);
        const int32_t cash = JournalSub(journal, kOwedCategory, names.cash);
        if (count != tally.count || cash != tally.cash) {
            differences += std::string("  ") + names.event + ": journal " + std::to_string(count) +
                           ", " + Pence(cash) + "; record " + std::to_string(tally.count) + ", " +
                           Pence(tally.cash) + "\n";
        }
    }
    std::string text = "Journal (" + journalPath + "), \"" + kOwedCategory + "\":\n";
    if (differences.empty()) {
        return text + "  agrees with the record's counts\n";
    }
    // Which explanation is given depends only on the record: until CountsKnown is true the record
    // has not taken over the journal's counts, and otherwise the journal is the one behind.
    if (!owed.CountsKnown()) {
        return text + differences +
               "  the record has not yet taken over the journal's earlier counts: the game's "
               "next boot does\n";
    }
    return text + differences +
           "  the journal lags behind the record (a stop between their saves): the game's next "
           "boot brings it to the record's counts\n";
}

}  // namespace

int ShowOwed(const char* path) {
    std::vector<uint8_t> bytes;
    COwedPayments owed;
    if (!ReadRecordFile(path, bytes) ||
        !Explain(path, COwedPayments::Decode(bytes, owed), "owed payments")) {
        return kExitBadFile;
    }
    // The record is shown even when the journal beside it cannot be read (said on stderr).
    CJournal journal;
    bool present = false;
    // An absent journal is not a failure, since JournalBeside returns true with present false.
    // Only a journal that exists but cannot be read or loaded makes journalRead false, after its
    // reason has gone to stderr.
    const bool journalRead = JournalBeside(path, journal, present);
    std::string text = FormatOwed(owed);
    const std::string journalPath = (FolderOf(path) / CJournal::kFileName).string();
    if (!journalRead) {
        text += "Journal (" + journalPath + ") cannot be read: nothing reconciled\n";
    } else if (present) {
        text += ReconcileOwed(owed, journal, journalPath);
    } else {
        text += "No journal beside the record (" + journalPath + "): nothing to reconcile\n";
    }
    fputs(text.c_str(), stdout);
    // The exit code is kExitBadFile when the journal could not be read, even though the record
    // itself was printed.
    return journalRead ? 0 : kExitBadFile;
}

int SettlePrize(const char* path, int32_t id, bool paid) {
    const std::filesystem::path folder = FolderOf(path);
    // The running check comes before anything is read, so while a game holds the records in memory
    // the files are left untouched.
    if (GameRunsBeside(path)) {
        return kExitBadFile;
    }
    std::vector<uint8_t> bytes;
    COwedPayments owed;
    if (!ReadRecordFile(path, bytes) ||
        !Explain(path, COwedPayments::Decode(bytes, owed), "owed payments")) {
        return kExitBadFile;
    }
    // The journal beside the record, when there is one, to carry the counts.
    const std::string journalPath = (folder / CJournal::kFileName).string();
    CJournal journal;
    bool withJournal = false;
    std::error_code error;
    // The journal is read and loaded before settling, so a bad journal stops the command while the
    // record is still unchanged; an error from exists counts as no journal.
    if (std::filesystem::exists(journalPath, error)) {
        std::vector<uint8_t> journalBytes;
        if (!ReadRecordFile(journalPath.c_str(), journalBytes) ||
            !Explain(journalPath.c_str(), journal.LoadImage(journalBytes), "journal")) {
            fprintf(stderr, "gbrecords: %s: nothing changed\n", path);
            return kExitBadFile;
        }
        withJournal = true;
    }
    const SOwedPayment* entry = owed.Find(id);
    // Amount and state are copied before the settlement so the messages below use the entry as it
    // was. With no entry they default to 0 and Owed, values only the NoSuchEntry branch could
    // meet, and that branch prints neither.
    const int32_t amount = entry != nullptr ? entry->amount : 0;
    const EOwedState state = entry != nullptr ? entry->state : EOwedState::Owed;
    switch (SettleUnconfirmed(owed, path, id, paid)) {
        case ESettleResult::Settled:
            break;
        case ESettleResult::NoSuchEntry:
            fprintf(stderr, "gbrecords: %s: no entry #%d; nothing changed\n", path, id);
            return kExitBadFile;
        case ESettleResult::NotUnconfirmed:
            fprintf(stderr,
                    "gbrecords: %s: entry #%d is %s, not unconfirmed: only an unconfirmed prize "
                    "is settled by hand; nothing changed\n",
                    path, id, OwedStateName(state));
            return kExitBadFile;
        case ESettleResult::NotSaved:
            fprintf(stderr, "gbrecords: %s: cannot be written; nothing changed\n", path);
            return kExitBadFile;
    }
    printf("Entry #%d (%s) settled as %s: %s\n", id, Pence(amount).c_str(),
           paid ? "paid" : "unpaid",
           paid ? "off the record" : "owed again, paid by the game at its next money poll or boot");
    if (withJournal) {
        // By now the record is already saved, so a journal that cannot be synced or written leaves
        // the two apart, and the exit code reports failure although the settlement stands.
        if (!SyncOwedJournal(owed, path, journal) || !journal.SaveTo(journalPath)) {
            fprintf(stderr,
                    "gbrecords: %s: the journal's counts could not be written; the game's next "
                    "boot brings them up to date\n",
                    journalPath.c_str());
            return kExitBadFile;
        }
        printf("Journal counts brought up to date in %s\n", journalPath.c_str());
    }
    return 0;
}

}  // namespace gbrecords
