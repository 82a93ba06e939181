/*
 * Keeps a persistent record of prizes that have not yet been confirmed as paid, so that no prize
 * is lost and none is sent twice. COwedPayments holds the entries and running tallies of unusual
 * outcomes; it is decoded from and saved to one file, and the free functions save it before and
 * after each attempt to pay. A payment moves through the states Decided, Sending or Resending, and
 * Owed or Unconfirmed, and is removed once paid. PayBank callbacks built on the platform link turn
 * each send into Paid, NotPaid or Unknown. The tallies are copied into the journal's lines, and
 * FormatOwedPayments renders the record as text.
 */
#include "engine/services/OwedPayments.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <utility>

#include "engine/core/AtomicFile.h"
#include "engine/core/Eng.h"
#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"

namespace {

// Bytes Save writes per entry: id, amount and game at 4 each, time as two 32-bit halves (8), and
// state (4), for 24 in all.
constexpr size_t kEntrySize = 4 + 4 + 4 + 8 + 4;

// Reads the two halves in the order WriteInt64 writes them, low word first; for example, low 2 and
// high 1 give 0x100000002.
bool ReadInt64(CRecordReader& reader, int64_t& value) {
    int32_t low = 0;
    int32_t high = 0;
    if (!reader.ReadInt32(low) || !reader.ReadInt32(high)) {
        return false;
    }
    // Each half goes through uint32_t before widening, so a negative low word cannot sign-extend
    // into the high bits.
    value = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                 static_cast<uint32_t>(low));
    return true;
}

void WriteInt64(CRecordWriter& writer, int64_t value) {
    const uint64_t v = static_cast<uint64_t>(value);
    writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(v)));
    writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

// The states a file of `version` may hold.
bool ValidState(int32_t version, int32_t state) {
    // Version 1 files stop at Unconfirmed, while current files may also hold Decided and
    // Resending. The check relies on the enum's numeric order, running from Sending to the last
    // allowed state.
    const EOwedState last = version == 1 ? EOwedState::Unconfirmed : EOwedState::Resending;
    return state >= static_cast<int32_t>(EOwedState::Sending) &&
           state <= static_cast<int32_t>(last);
}

// The sum is done in unsigned arithmetic, so an overflow wraps instead of being undefined; for
// example, INT32_MAX + 1 gives INT32_MIN. The tallies therefore just wrap when they grow large.
int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// An empty journal callback is allowed and makes this do nothing.
void Note(const OwedJournal& journal, const char* event, int32_t amount) {
    if (journal) {
        journal(event, amount);
    }
}

// A failed save is reported and returned but not retried. Each caller decides whether to go on or
// to roll back.
bool SaveOrReport(const COwedPayments& owed, const std::string& path) {
    if (owed.Save(path)) {
        return true;
    }
    CEng::ReportError(COwedPayments::kModule, "Cannot write the owed payments to %s", path.c_str());
    return false;
}

// Sends one payment that is on record as Sending (a first payment) or Resending (an owed one)
// and records what came of it, with its count, in one save.
EPaymentOutcome Send(COwedPayments& owed, const std::string& path, int32_t id, int32_t amount,
                     const PayBank& pay) {
    // Whether the entry was already Resending is read before paying, because Paid removes the
    // entry and the other cases overwrite its state.
    const SOwedPayment* entry = owed.Find(id);
    const bool late = entry != nullptr && entry->state == EOwedState::Resending;
    // With no PayBank, nothing is sent, and the payment is treated as refused.
    const EPaymentOutcome outcome = pay ? pay(amount) : EPaymentOutcome::NotPaid;
    switch (outcome) {
        case EPaymentOutcome::Paid:
            owed.Remove(id);
            if (late) {
                owed.CountEvent(EOwedCount::PaidLate, amount);
            }
            break;
        case EPaymentOutcome::NotPaid:
            // A refused first payment is counted as Unpaid once. A refused resend goes back to
            // Owed without a second count, since that amount was already counted as unpaid.
            owed.SetState(id, EOwedState::Owed);
            if (!late) {
                owed.CountEvent(EOwedCount::Unpaid, amount);
            }
            CEng::ReportError(COwedPayments::kModule,
                              "Prize of %dp not paid by the platform: kept as owed (entry %d)",
                              amount, id);
            break;
        case EPaymentOutcome::Unknown:
            // An unanswered resend is counted both as Unconfirmed and as LateUnanswered. The
            // FormatOwedPayments balances subtract LateUnanswered from the owed total, which moves
            // that amount from owed to unconfirmed.
            owed.SetState(id, EOwedState::Unconfirmed);
            owed.CountEvent(EOwedCount::Unconfirmed, amount);
            if (late) {
                owed.CountEvent(EOwedCount::LateUnanswered, amount);
            }
            CEng::ReportError(COwedPayments::kModule,
                              "Prize of %dp sent without an answer: the platform may have paid "
                              "it; kept as unconfirmed for the operator (entry %d)",
                              amount, id);
            break;
    }
    // The state change and its count go to disk in one save, so the file never holds one without
    // the other.
    SaveOrReport(owed, path);
    return outcome;
}

}  // namespace

const char* OwedStateName(EOwedState state) {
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
    return "unknown";
}

// The record is reset first, so on any failure the caller gets an empty record, never a partial
// one. Text that is not the check text marks the file as Foreign, not Damaged. A damaged or
// truncated file is reported as Damaged.
ERecordStatus COwedPayments::Decode(const std::vector<uint8_t>& bytes, COwedPayments& record) {
    record = COwedPayments();
    CRecordReader reader(bytes);
    std::string check;
    int32_t version = 0;
    int32_t count = 0;
    if (!reader.ReadText(check, 64)) {
        return ERecordStatus::Damaged;
    }
    if (check != kCheckText) {
        return ERecordStatus::Foreign;
    }
    if (!reader.ReadInt32(version) || (version != 1 && version != kVersion) ||
        !reader.ReadInt32(record.m_NextId)) {
        return ERecordStatus::Damaged;
    }
    // Version 1 files have no counts block, so the record keeps the tallies and known flag of a
    // fresh COwedPayments.
    if (version >= 2) {
        int32_t known = 0;
        if (!reader.ReadInt32(known) || (known != 0 && known != 1)) {
            return ERecordStatus::Damaged;
        }
        record.m_CountsKnown = known == 1;
        for (SOwedTally& tally : record.m_Counts) {
            if (!reader.ReadInt32(tally.count) || !reader.ReadInt32(tally.cash)) {
                return ERecordStatus::Damaged;
            }
        }
    }
    // Count is read with the 24-byte entry size and capped at kMaxEntries before any entry is
    // read.
    if (!reader.ReadCount(count, kEntrySize) || count > kMaxEntries) {
        return ERecordStatus::Damaged;
    }
    for (int32_t i = 0; i < count; ++i) {
        SOwedPayment entry;
        int32_t state = 0;
        if (!reader.ReadInt32(entry.id) || !reader.ReadInt32(entry.amount) ||
            !reader.ReadInt32(entry.game) || !ReadInt64(reader, entry.time) ||
            !reader.ReadInt32(state) || !ValidState(version, state) || entry.amount < 0) {
            return ERecordStatus::Damaged;
        }
        entry.state = static_cast<EOwedState>(state);
        record.m_Entries.push_back(entry);
    }
    // Bytes left over after the last entry also mark the file as Damaged, so only an exact layout
    // loads.
    return reader.Remaining() == 0 ? ERecordStatus::Loaded : ERecordStatus::Damaged;
}

// Decoding goes into a separate object, and *this is emptied whatever the status. Only a Loaded
// file replaces it. The changes made below stay in memory; LoadOwedPayments saves them.
ERecordStatus COwedPayments::Load(const std::string& path) {
    COwedPayments stored;
    const ERecordStatus status = LoadRecordFile(
        kModule, path, [&](const std::vector<uint8_t>& bytes) { return Decode(bytes, stored); },
        [] {});
    *this = COwedPayments();
    if (status == ERecordStatus::Foreign) {
        CEng::ReportError(kModule, "%s is not an owed-payments file; it is left as it is",
                          path.c_str());
    }
    if (status != ERecordStatus::Loaded) {
        return status;
    }
    *this = std::move(stored);
    for (SOwedPayment& entry : m_Entries) {
        // m_NextId is raised past every stored id, so new entries never reuse an id even if the
        // stored counter is lower. For example, ids 4 and 9 with a counter of 5 give 10.
        m_NextId = std::max(m_NextId, entry.id + 1);
        // Sending or Resending at load means the game stopped during a send whose result is
        // unknown. Such an entry becomes Unconfirmed, is counted, and is kept in m_Interrupted; it
        // is never sent again automatically.
        if (entry.state == EOwedState::Sending || entry.state == EOwedState::Resending) {
            if (entry.state == EOwedState::Resending) {
                CountEvent(EOwedCount::LateUnanswered, entry.amount);
            }
            CountEvent(EOwedCount::Unconfirmed, entry.amount);
            entry.state = EOwedState::Unconfirmed;
            m_Interrupted.push_back(entry);
            CEng::ReportError(kModule,
                              "Prize of %dp (entry %d) was being paid when the game stopped: the "
                              "platform may have paid it; kept as unconfirmed for the operator",
                              entry.amount, entry.id);
        } else if (entry.state == EOwedState::Decided) {
            // Its game stopped before the cash out sent anything: surely unpaid.
            CountEvent(EOwedCount::Unpaid, entry.amount);
            // Once Owed, the entry is picked up by PayOwedPrizes like any other refused prize.
            entry.state = EOwedState::Owed;
            CEng::ReportError(kModule,
                              "Prize of %dp (entry %d) was decided and not yet sent when the game "
                              "stopped: kept as owed",
                              entry.amount, entry.id);
        }
    }
    return status;
}

// Always writes the current version with its counts block, so a version 1 file is upgraded by its
// first save. The field order must match Decode exactly.
bool COwedPayments::Save(const std::string& path) const {
    CRecordWriter writer;
    writer.WriteText(kCheckText);
    writer.WriteInt32(kVersion);
    writer.WriteInt32(m_NextId);
    writer.WriteInt32(m_CountsKnown ? 1 : 0);
    for (const SOwedTally& tally : m_Counts) {
        writer.WriteInt32(tally.count);
        writer.WriteInt32(tally.cash);
    }
    writer.WriteInt32(static_cast<int32_t>(m_Entries.size()));
    for (const SOwedPayment& entry : m_Entries) {
        writer.WriteInt32(entry.id);
        writer.WriteInt32(entry.amount);
        writer.WriteInt32(entry.game);
        WriteInt64(writer, entry.time);
        writer.WriteInt32(static_cast<int32_t>(entry.state));
    }
    // The bytes go through AtomicFile::WriteWholeFile, whose result is the return value.
    return AtomicFile::WriteWholeFile(path, writer.Bytes());
}

// Returns a pointer into m_Entries. Add or Remove can invalidate it, so callers copy what they
// need before changing the record.
const SOwedPayment* COwedPayments::Find(int32_t id) const {
    for (const SOwedPayment& entry : m_Entries) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

int32_t COwedPayments::Count(EOwedState state) const {
    return static_cast<int32_t>(
        std::count_if(m_Entries.begin(), m_Entries.end(),
                      [&](const SOwedPayment& e) { return e.state == state; }));
}

int32_t COwedPayments::Total(EOwedState state) const {
    int32_t total = 0;
    for (const SOwedPayment& entry : m_Entries) {
        if (entry.state == state) {
            total += entry.amount;
        }
    }
    return total;
}

// Adds the entry as Sending in memory only, without saving. Ids come from m_NextId, one after
// another.
int32_t COwedPayments::Add(int32_t amount, int32_t game, int64_t time) {
    SOwedPayment entry;
    entry.id = m_NextId++;
    entry.amount = amount;
    entry.game = game;
    entry.time = time;
    entry.state = EOwedState::Sending;
    m_Entries.push_back(entry);
    return entry.id;
}

bool COwedPayments::SetState(int32_t id, EOwedState state) {
    for (SOwedPayment& entry : m_Entries) {
        if (entry.id == id) {
            entry.state = state;
            return true;
        }
    }
    return false;
}

bool COwedPayments::Remove(int32_t id) {
    const auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                                 [&](const SOwedPayment& e) { return e.id == id; });
    if (it == m_Entries.end()) {
        return false;
    }
    m_Entries.erase(it);
    return true;
}

// The kind indexes m_Counts directly, so it must be below kOwedCountKinds.
void COwedPayments::CountEvent(EOwedCount kind, int32_t amount) {
    SOwedTally& tally = m_Counts[static_cast<size_t>(kind)];
    tally.count = WrappingAdd(tally.count, 1);
    tally.cash = WrappingAdd(tally.cash, amount);
}

// Adds the earlier counts to the current ones, so counts made since the record started are kept,
// and marks the counts as known. The known flag keeps SyncOwedJournal from adopting them again.
void COwedPayments::AdoptCounts(const std::array<SOwedTally, kOwedCountKinds>& earlier) {
    for (size_t i = 0; i < m_Counts.size(); ++i) {
        m_Counts[i].count = WrappingAdd(m_Counts[i].count, earlier[i].count);
        m_Counts[i].cash = WrappingAdd(m_Counts[i].cash, earlier[i].cash);
    }
    m_CountsKnown = true;
}

// Returns 0 for an amount of 0 or less, and SendPayment treats id 0 as paid. The send goes ahead
// even if the save fails, which is reported.
int32_t BeginPayment(COwedPayments& owed, const std::string& path, int32_t amount, int32_t game,
                     int64_t time) {
    if (amount <= 0) {
        return 0;
    }
    // On record before anything goes out: whatever happens next, the prize is not lost.
    const int32_t id = owed.Add(amount, game, time);
    SaveOrReport(owed, path);
    return id;
}

// Sends only entries still in Sending. The journal callback hears only the NotPaid and Unknown
// outcomes.
EPaymentOutcome SendPayment(COwedPayments& owed, const std::string& path, int32_t id,
                            const PayBank& pay, const OwedJournal& journal) {
    const SOwedPayment* entry = owed.Find(id);
    if (entry == nullptr || entry->state != EOwedState::Sending) {
        // Nothing on record to send (an amount of 0), or already settled: never sent twice.
        return id == 0 ? EPaymentOutcome::Paid : EPaymentOutcome::Unknown;
    }
    const int32_t amount = entry->amount;
    const EPaymentOutcome outcome = Send(owed, path, id, amount, pay);
    if (outcome == EPaymentOutcome::NotPaid) {
        Note(journal, "Owed", amount);
    } else if (outcome == EPaymentOutcome::Unknown) {
        Note(journal, "Unconfirmed", amount);
    }
    return outcome;
}

// The prize is saved as Decided before its game's cash out. The expected order is
// RecordDecidedPayment, then TakeDecidedPayment when the cash out starts, then SendPayment with
// the same id.
int32_t RecordDecidedPayment(COwedPayments& owed, const std::string& path, int32_t amount,
                             int32_t game, int64_t time) {
    if (amount <= 0) {
        return 0;
    }
    const int32_t id = owed.Add(amount, game, time);
    owed.SetState(id, EOwedState::Decided);
    SaveOrReport(owed, path);
    return id;
}

// Returns true only when the entry is Decided and its Sending mark reached the disk. The caller
// may send only then.
bool TakeDecidedPayment(COwedPayments& owed, const std::string& path, int32_t id) {
    const SOwedPayment* entry = owed.Find(id);
    if (entry == nullptr || entry->state != EOwedState::Decided) {
        return false;
    }
    owed.SetState(id, EOwedState::Sending);
    if (!SaveOrReport(owed, path)) {
        // Without the in-flight mark on disk a stop now could pay it twice: it stays decided,
        // and the next money poll or boot pays it as owed.
        owed.SetState(id, EOwedState::Decided);
        return false;
    }
    return true;
}

// An amount of 0 or less counts as paid with nothing recorded. Otherwise the prize is saved as
// Sending, then sent, and the outcome is saved.
EPaymentOutcome PayPrize(COwedPayments& owed, const std::string& path, int32_t amount, int32_t game,
                         int64_t time, const PayBank& pay, const OwedJournal& journal) {
    if (amount <= 0) {
        return EPaymentOutcome::Paid;
    }
    const int32_t id = BeginPayment(owed, path, amount, game, time);
    return SendPayment(owed, path, id, pay, journal);
}

// Returns how many owed prizes the platform confirmed this time. Unconfirmed entries are left for
// SettleUnconfirmed.
int32_t PayOwedPrizes(COwedPayments& owed, const std::string& path, const PayBank& pay,
                      const OwedJournal& journal) {
    // A decided prize whose game ended without its cash out: nothing went out, so it is unpaid
    // from now on and paid with the others.
    std::vector<SOwedPayment> abandoned;
    // The ids are collected into a copy first, because Send removes paid entries from the vector
    // that Entries returns.
    for (const SOwedPayment& entry : owed.Entries()) {
        if (entry.state == EOwedState::Decided) {
            abandoned.push_back(entry);
        }
    }
    for (const SOwedPayment& entry : abandoned) {
        owed.SetState(entry.id, EOwedState::Owed);
        owed.CountEvent(EOwedCount::Unpaid, entry.amount);
        Note(journal, "Owed", entry.amount);
    }
    // The save is only needed when a Decided prize was turned into Owed here.
    if (!abandoned.empty() && !SaveOrReport(owed, path)) {
        return 0;  // the next chance tries again; nothing was sent
    }
    std::vector<SOwedPayment> due;
    for (const SOwedPayment& entry : owed.Entries()) {
        if (entry.state == EOwedState::Owed) {
            due.push_back(entry);
        }
    }
    int32_t paid = 0;
    for (const SOwedPayment& entry : due) {
        // Each prize is marked Resending on disk before it is sent, so a stop during the send
        // leaves it Unconfirmed at the next Load instead of Owed and sent again.
        owed.SetState(entry.id, EOwedState::Resending);
        if (!SaveOrReport(owed, path)) {
            // Without the in-flight mark on disk a stop now could pay it twice: not this time.
            owed.SetState(entry.id, EOwedState::Owed);
            break;
        }
        const EPaymentOutcome outcome = Send(owed, path, entry.id, entry.amount, pay);
        if (outcome == EPaymentOutcome::Paid) {
            ++paid;
            Note(journal, "Paid Late", entry.amount);
        } else if (outcome == EPaymentOutcome::Unknown) {
            Note(journal, "Late Unanswered", entry.amount);
            Note(journal, "Unconfirmed", entry.amount);
        } else {
            break;  // the platform still refuses: try again at the next chance
        }
    }
    return paid;
}

// Lets the operator say how an Unconfirmed payment ended. Paid removes the entry; unpaid makes it
// Owed again, so it will be resent.
ESettleResult SettleUnconfirmed(COwedPayments& owed, const std::string& path, int32_t id,
                                bool paid) {
    const SOwedPayment* found = owed.Find(id);
    if (found == nullptr) {
        return ESettleResult::NoSuchEntry;
    }
    if (found->state != EOwedState::Unconfirmed) {
        return ESettleResult::NotUnconfirmed;
    }
    // A full copy is taken, so a failed save can restore both the entry and the tallies.
    const COwedPayments before = owed;
    const int32_t amount = found->amount;
    if (paid) {
        owed.Remove(id);
        owed.CountEvent(EOwedCount::SettledPaid, amount);
    } else {
        owed.SetState(id, EOwedState::Owed);
        owed.CountEvent(EOwedCount::SettledUnpaid, amount);
    }
    if (!owed.Save(path)) {
        owed = before;  // on disk it is still unconfirmed: so it stays in memory too
        return ESettleResult::NotSaved;
    }
    return ESettleResult::Settled;
}

namespace {

// Compares only the length of the prefix, so any text starting with it matches, for example "KILL
// ALL" for "KILL".
bool Starts(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Whether the answer to an add-to-bank command is the platform's refusal of it.
bool Refused(int32_t protocol, const char* answer) {
    switch (protocol) {
        case 1:
            return Starts(answer, "NACK") || Starts(answer, "ERRR") || Starts(answer, "KILL");
        case 3:
            return Starts(answer, "ERR") || Starts(answer, "KILL");
        case 5:
            return Starts(answer, "ERROR") || Starts(answer, "NO");
        default:
            return false;
    }
}

// For protocol 1 a matching answer counts only if the link also reports a bank value.
bool Confirmed(int32_t protocol, const char* answer, const CPlatformCommunicationProtocols& link) {
    switch (protocol) {
        case 1:
            return Starts(answer, "BANK|") && link.ReportedBank().has_value();
        case 3:
            return Starts(answer, "BTEL,");
        case 5:
            return Starts(answer, "OK");
        default:
            return false;
    }
}

}  // namespace

// Protocols 2 and 4 give no answer to read, so they count as paid. Protocol 0 relies on the link's
// refusal flag. Unknown protocols mean nothing was sent.
EPaymentOutcome LastBankPaymentOutcome(const CPlatformCommunicationProtocols& link) {
    const int32_t protocol = link.GetProtocol();
    switch (protocol) {
        case 0:
            // The local platform refuses an add that would take the bank past its limit.
            return link.LastAddRefused() ? EPaymentOutcome::NotPaid : EPaymentOutcome::Paid;
        case 2:
        case 4:
            return EPaymentOutcome::Paid;
        case 1:
        case 3:
        case 5:
            break;
        default:
            return EPaymentOutcome::NotPaid;  // no link: nothing was sent
    }
    using Exchange = CPlatformCommunicationProtocols::Exchange;
    // No exchange or a failed send means the command did not go out, so the prize is surely
    // unpaid. A timeout or an empty reply might follow a payment, so the result is Unknown.
    switch (link.LastExchange()) {
        case Exchange::None:
        case Exchange::SendFailed:
            return EPaymentOutcome::NotPaid;
        case Exchange::TimedOut:
        case Exchange::NothingReceived:
            return EPaymentOutcome::Unknown;
        case Exchange::Received:
            break;
    }
    const char* answer = link.LastResponse();
    // The answer is checked against confirmation before refusal, so an answer that matches both
    // counts as paid.
    if (Confirmed(protocol, answer, link)) {
        return EPaymentOutcome::Paid;
    }
    if (Refused(protocol, answer)) {
        return EPaymentOutcome::NotPaid;
    }
    // Garbage, or an answer to some other command: the platform may have acted on ours.
    return EPaymentOutcome::Unknown;
}

// The callback holds the link by reference, so the link must outlive every copy of the returned
// PayBank.
PayBank PlatformPayBank(CPlatformCommunicationProtocols& link) {
    return [&link](int32_t amount) {
        link.AddBank(amount);
        return LastBankPaymentOutcome(link);
    };
}

// Brings each journal line named in kOwedJournalNames up to the record's tally and returns false
// only when the one-time adoption cannot be saved.
bool SyncOwedJournal(COwedPayments& owed, const std::string& path, CJournal& journal) {
    auto stored = [&journal](const char* subName) {
        const std::vector<SJournalEntry>* entries = journal.GetEntries(kOwedCategory);
        if (entries != nullptr) {
            // Searches from the second entry on, ignoring case, and treats a missing line or
            // category as 0.
            for (size_t i = 1; i < entries->size(); ++i) {
                if (strcasecmp((*entries)[i].subName.c_str(), subName) == 0) {
                    return (*entries)[i].value;
                }
            }
        }
        return 0;
    };
    if (!owed.CountsKnown()) {
        // What the journal counted before the record kept counts is where they start; on disk
        // first, so that it is taken over once only.
        std::array<SOwedTally, kOwedCountKinds> earlier{};
        for (size_t i = 0; i < earlier.size(); ++i) {
            earlier[i].count = stored(kOwedJournalNames[i].count);
            earlier[i].cash = stored(kOwedJournalNames[i].cash);
        }
        // The adoption is done and saved on a copy. If the save fails, the live record stays
        // unadopted and the next sync tries again, so earlier counts are never added twice.
        COwedPayments adopted = owed;
        adopted.AdoptCounts(earlier);
        if (!SaveOrReport(adopted, path)) {
            return false;
        }
        owed = std::move(adopted);
    }
    for (int32_t i = 0; i < kOwedCountKinds; ++i) {
        const SOwedTally& tally = owed.Tally(static_cast<EOwedCount>(i));
        const SOwedJournalNames& names = kOwedJournalNames[i];
        for (const auto& [subName, value] :
             {std::pair{names.count, tally.count}, std::pair{names.cash, tally.cash}}) {
            // The gap is taken with wrapping arithmetic and passed to AddSub. For example, a tally
            // of 5 against a stored 3 passes 2.
            const int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(value) -
                                                            static_cast<uint32_t>(stored(subName)));
            // Lines that never counted anything stay out of the journal.
            if (difference != 0) {
                journal.AddSub(kOwedCategory, subName, difference);
            }
        }
    }
    return true;
}

// When amountText is null, amounts are shown as pounds and pence; for example, 1234 is shown as
// 12.34. When it is given, it formats every amount.
std::string FormatOwedPayments(const COwedPayments& owed, std::string (*amountText)(int64_t)) {
    const std::vector<SOwedPayment>& entries = owed.Entries();
    std::string text = "Owed payments\n";
    char line[256];
    if (entries.empty()) {
        text += "No owed payments.\n";
    }
    for (const SOwedPayment& entry : entries) {
        const std::time_t when = static_cast<std::time_t>(entry.time);
        std::tm utc{};
        char date[32] = "?";
        // A time that gmtime_r cannot convert is shown as "?".
        if (gmtime_r(&when, &utc) != nullptr) {
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
        }
        if (amountText != nullptr) {
            std::snprintf(line, sizeof line, "  #%d  %s  %s  game %d  %s\n", entry.id,
                          amountText(entry.amount).c_str(), OwedStateName(entry.state), entry.game,
                          date);
        } else {
            std::snprintf(line, sizeof line, "  #%d  %d.%02d  %s  game %d  %s\n", entry.id,
                          entry.amount / 100, entry.amount % 100, OwedStateName(entry.state),
                          entry.game, date);
        }
        text += line;
    }
    // Formats totals and tallies, which can be negative after subtraction. The sign is written
    // separately, so -5 is shown as -0.05.
    auto pounds = [amountText](int64_t pence) {
        if (amountText != nullptr) {
            return amountText(pence);
        }
        char amount[48];
        std::snprintf(amount, sizeof amount, "%s%lld.%02lld", pence < 0 ? "-" : "",
                      static_cast<long long>(std::llabs(pence) / 100),
                      static_cast<long long>(std::llabs(pence) % 100));
        return std::string(amount);
    };
    bool unknown = false;
    if (!entries.empty()) {
        for (EOwedState state : {EOwedState::Owed, EOwedState::Unconfirmed, EOwedState::Sending,
                                 EOwedState::Resending, EOwedState::Decided}) {
            int32_t count = 0;
            int64_t total = 0;
            for (const SOwedPayment& entry : entries) {
                if (entry.state == state) {
                    ++count;
                    total += entry.amount;
                }
            }
            // Owed, Unconfirmed and Sending always get a line, even at zero. Resending and Decided
            // are shown only when present.
            if (count == 0 && (state == EOwedState::Resending || state == EOwedState::Decided)) {
                continue;  // states a record at rest never holds
            }
            // The note to the operator appears whenever any entry's payment result is unknown.
            unknown = unknown || (count > 0 &&
                                  (state == EOwedState::Unconfirmed ||
                                   state == EOwedState::Sending || state == EOwedState::Resending));
            std::snprintf(line, sizeof line, "  %s: %d, %s\n", OwedStateName(state), count,
                          pounds(total).c_str());
            text += line;
        }
    }
    // The counts, as the journal's "Prize Payments" lines carry them, and what they add up to.
    text += owed.CountsKnown() ? "Counts of prizes not paid at once:\n"
                               : "Counts of prizes not paid at once (since this record began to "
                                 "keep them; earlier ones are in the journal):\n";
    for (int32_t i = 0; i < kOwedCountKinds; ++i) {
        const SOwedTally& tally = owed.Tally(static_cast<EOwedCount>(i));
        // Named as the journal's lines are, without their " Count".
        const std::string label(kOwedJournalNames[i].count,
                                std::strlen(kOwedJournalNames[i].count) - std::strlen(" Count"));
        std::snprintf(line, sizeof line, "  %s: %d, %s\n", label.c_str(), tally.count,
                      pounds(tally.cash).c_str());
        text += line;
    }
    // Sums signed tallies into a count and cash total. The terms are widened to 64 bits, so the
    // sums do not overflow.
    auto balance = [&](std::initializer_list<std::pair<EOwedCount, int>> terms, int64_t& cash) {
        int64_t count = 0;
        cash = 0;
        for (const auto& [kind, sign] : terms) {
            count += static_cast<int64_t>(sign) * owed.Tally(kind).count;
            cash += static_cast<int64_t>(sign) * owed.Tally(kind).cash;
        }
        return count;
    };
    int64_t owedCash = 0;
    int64_t unconfirmedCash = 0;
    // For example, 3 Unpaid with 1 Paid Late and no settled or unanswered prizes gives 2 still
    // owed.
    const int64_t owedCount = balance({{EOwedCount::Unpaid, 1},
                                       {EOwedCount::SettledUnpaid, 1},
                                       {EOwedCount::PaidLate, -1},
                                       {EOwedCount::LateUnanswered, -1}},
                                      owedCash);
    const int64_t unconfirmedCount = balance({{EOwedCount::Unconfirmed, 1},
                                              {EOwedCount::SettledPaid, -1},
                                              {EOwedCount::SettledUnpaid, -1}},
                                             unconfirmedCash);
    std::snprintf(line, sizeof line,
                  "  Unpaid + Settled Unpaid - Paid Late - Late Unanswered = %lld, %s (owed)\n",
                  static_cast<long long>(owedCount), pounds(owedCash).c_str());
    text += line;
    std::snprintf(line, sizeof line,
                  "  Unconfirmed - Settled Paid - Settled Unpaid = %lld, %s (unconfirmed)\n",
                  static_cast<long long>(unconfirmedCount), pounds(unconfirmedCash).c_str());
    text += line;
    if (unknown) {
        text +=
            "  Unconfirmed prizes may have been paid: check the platform's bank record and "
            "settle each by hand (gbrecords settle).\n";
    }
    return text;
}

COwedPayments g_OwedPayments;

std::string OwedPaymentsPath() {
    return std::string(CEng::DataFolder()) + "/" + COwedPayments::kFileName;
}

// A record that did not load stays empty in memory and is not saved, so a Foreign or Damaged file
// on disk is not overwritten here.
void LoadOwedPayments() {
    const ERecordStatus status = g_OwedPayments.Load(OwedPaymentsPath());
    if (status == ERecordStatus::Loaded) {
        // What the load settled (payments found in flight, decided prizes never sent) is on
        // disk with its counts before anything else happens.
        SaveOrReport(g_OwedPayments, OwedPaymentsPath());
    }
    // The journal is synced even when the load failed.
    SyncOwedJournalNow();
}

void SyncOwedJournalNow() {
    if (SyncOwedJournal(g_OwedPayments, OwedPaymentsPath(), g_Journal)) {
        g_Journal.Save(CJournal::kFileName);
    }
}

// The platform is not contacted when nothing is Owed or Decided.
int32_t PayOwedPrizesNow() {
    if (g_OwedPayments.Count(EOwedState::Owed) == 0 &&
        g_OwedPayments.Count(EOwedState::Decided) == 0) {
        return 0;
    }
    const int32_t paid = PayOwedPrizes(g_OwedPayments, OwedPaymentsPath(),
                                       PlatformPayBank(g_PlatformCommunicationProtocols), {});
    SyncOwedJournalNow();
    return paid;
}

// Appends the owed-payments text after the journal's own text export. It returns false if the file
// cannot be opened or the write fails.
bool AppendOwedPaymentsToExport(const std::string& outputFolder) {
    std::ofstream out(outputFolder + "/" + CJournal::kTextExportName, std::ios::app);
    if (!out) {
        return false;
    }
    out << "\n" << FormatOwedPayments(g_OwedPayments);
    return static_cast<bool>(out);
}
