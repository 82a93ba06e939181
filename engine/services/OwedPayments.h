// COwedPayments: prizes that the money platform has not confirmed, kept in a small crash-safe
// record file beside Journal.dat ("OwedPayments.dat" under the data folder).
//
// A prize is written here before the payment goes out, and leaves only when the platform has
// confirmed it or an operator has settled it. Each entry says what is known of it:
//   Decided     the game decided the prize and has not sent it yet (its cash out comes next).
//   Sending     the payment may be on its way: written just before the command goes out.
//   Owed        the platform surely did not pay (it refused, was not connected, or the game
//               stopped before sending it): paid again automatically at the next chance.
//   Resending   an owed prize being paid again: written just before the command goes out.
//   Unconfirmed the command went out and no answer came: the platform may or may not have paid.
//               Never paid again automatically; an operator settles it by hand (`Settle`).
// When the file is loaded, an entry found Sending or Resending belongs to a run that stopped in
// the middle of a payment, so its outcome is unknown: it becomes Unconfirmed. One found Decided
// belongs to a game that stopped before its cash out: nothing went out, so it becomes Owed. No
// path pays a prize twice, and no decided prize is lost without a record.
//
// The record also keeps the counts of what happened to prizes that were not paid at once
// (`EOwedCount`), changed in the same save as the entries they describe, so a stop can never
// separate the two. The journal's "Prize Payments" lines are brought to these counts
// (`SyncOwedJournal`), which makes them reconcile with the record at every moment it is at rest:
//   Unpaid + Settled Unpaid - Paid Late - Late Unanswered   = the entries Owed (count and cash)
//   Unconfirmed - Settled Paid - Settled Unpaid              = the entries Unconfirmed
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RecordBytes.h"

class CJournal;
class CPlatformCommunicationProtocols;

// The stored numbers are kept: 0..2 are those of the first version of the file.
enum class EOwedState : int32_t {
    Sending = 0,
    Owed = 1,
    Unconfirmed = 2,
    Decided = 3,
    Resending = 4
};

struct SOwedPayment {
    int32_t id = 0;
    int32_t amount = 0;  // pence
    int32_t game = 0;    // the journal's game count when the prize was decided
    int64_t time = 0;    // seconds since 1970 when the prize was decided
    EOwedState state = EOwedState::Sending;
};

// What a payment attempt came to, as the platform link can tell it.
enum class EPaymentOutcome {
    Paid,     // the platform confirmed it
    NotPaid,  // surely not paid: refused, or no link to send it on
    Unknown,  // sent, and no answer: it may have been paid
};

// The counts of prizes not paid at once, by what happened to them (each a number and the cash).
enum class EOwedCount : int32_t {
    Unpaid,          // became Owed: refused or unsent at its cash out, or its game stopped first
    PaidLate,        // an Owed prize paid at a money poll or boot
    Unconfirmed,     // became Unconfirmed, whenever that was
    LateUnanswered,  // an Owed prize sent again with no answer (also counted as Unconfirmed)
    SettledPaid,     // an Unconfirmed prize the operator found paid: off the record
    SettledUnpaid,   // an Unconfirmed prize the operator found unpaid: Owed again
};
inline constexpr int32_t kOwedCountKinds = 6;

struct SOwedTally {
    int32_t count = 0;
    int32_t cash = 0;  // pence; wraps like the journal's 32-bit values
};

class COwedPayments {
public:
    static constexpr const char* kModule = "COwedPayments";
    static constexpr const char* kFileName = "OwedPayments.dat";
    static constexpr const char* kCheckText = "Gravebeat Owed Payments";
    // Version 1 had no counts; it is still read (its counts are taken from the journal).
    static constexpr int32_t kVersion = 2;
    static constexpr int32_t kMaxEntries = 10000;

    // Loads the file; a missing file is an empty record. Entries found Sending or Resending
    // become Unconfirmed (and are reported), entries found Decided become Owed, each counted.
    // A damaged file is reported and kept aside as "<file>.damaged", and leaves the record empty.
    ERecordStatus Load(const std::string& path);
    // Reads a file image without touching any file or reporting anything (entries keep their
    // stored states): for tools.
    static ERecordStatus Decode(const std::vector<uint8_t>& bytes, COwedPayments& record);
    // Writes the file atomically; false leaves the old file as it was.
    bool Save(const std::string& path) const;

    const std::vector<SOwedPayment>& Entries() const { return m_Entries; }
    // The entries the last Load found in the middle of a payment (now Unconfirmed).
    const std::vector<SOwedPayment>& Interrupted() const { return m_Interrupted; }
    const SOwedPayment* Find(int32_t id) const;
    int32_t Count(EOwedState state) const;
    int32_t Total(EOwedState state) const;

    // Adds a prize as Sending; returns its id.
    int32_t Add(int32_t amount, int32_t game, int64_t time);
    bool SetState(int32_t id, EOwedState state);
    // Removes an entry: its payment was confirmed, or an operator settled it.
    bool Remove(int32_t id);

    // The counts, and whether they are complete: false for a record that has not yet been
    // brought together with a journal (a first boot, or a file of the first version), whose
    // counts so far are only those since it was read.
    const SOwedTally& Tally(EOwedCount kind) const { return m_Counts[static_cast<size_t>(kind)]; }
    void CountEvent(EOwedCount kind, int32_t amount);
    bool CountsKnown() const { return m_CountsKnown; }
    // Takes the counts kept before this record had any (the journal's) as its starting point.
    void AdoptCounts(const std::array<SOwedTally, kOwedCountKinds>& earlier);

private:
    std::vector<SOwedPayment> m_Entries;
    std::vector<SOwedPayment> m_Interrupted;
    int32_t m_NextId = 1;
    std::array<SOwedTally, kOwedCountKinds> m_Counts{};
    bool m_CountsKnown = false;
};

const char* OwedStateName(EOwedState state);

// The platform's side of a payment: pays `amount` into the bank and says what came of it.
using PayBank = std::function<EPaymentOutcome(int32_t amount)>;
// Counts for the operator's journal: what was left owed, what was paid late, what is unknown.
using OwedJournal = std::function<void(const char* event, int32_t amount)>;

// A payment in two halves, for a caller that has its own records to write between them: the
// prize goes on record as Sending (saved to `path`) and gets an id (0 for an amount of 0 or
// less, which is never paid); then it is sent and the record follows what came of it.
int32_t BeginPayment(COwedPayments& owed, const std::string& path, int32_t amount, int32_t game,
                     int64_t time);
EPaymentOutcome SendPayment(COwedPayments& owed, const std::string& path, int32_t id,
                            const PayBank& pay, const OwedJournal& journal);

// A prize decided and not yet cashed out goes on record as Decided at the moment of the decision
// (saved to `path`): nothing has gone out, so a stop before the cash out leaves it to be paid
// once at the next boot or money poll. Returns its id (0 for an amount of 0 or less).
int32_t RecordDecidedPayment(COwedPayments& owed, const std::string& path, int32_t amount,
                             int32_t game, int64_t time);
// The cash out takes over a decided prize's entry: Decided becomes Sending on disk, and then
// SendPayment sends it. False when the entry is no longer Decided (a money poll took it over)
// or the in-flight mark could not be saved: nothing may be sent then.
bool TakeDecidedPayment(COwedPayments& owed, const std::string& path, int32_t id);

// Pays a decided prize: records it before the payment goes out (saved to `path`), pays it, and
// keeps the record until the platform confirms. Events: "Owed" when the platform surely did not
// pay, "Unconfirmed" when the outcome is unknown (each also counted in the record).
EPaymentOutcome PayPrize(COwedPayments& owed, const std::string& path, int32_t amount, int32_t game,
                         int64_t time, const PayBank& pay, const OwedJournal& journal);

// Pays again every entry that is surely owed, oldest first; entries of unknown outcome are left
// for the operator. A Decided entry found here belongs to a game that ended without its cash
// out: it is counted unpaid ("Owed") and paid with the others. Events: "Paid Late" for each
// confirmed, "Late Unanswered" and "Unconfirmed" for each that got no answer. Returns the number
// paid.
int32_t PayOwedPrizes(COwedPayments& owed, const std::string& path, const PayBank& pay,
                      const OwedJournal& journal);

// What the platform link's last AddBank came to, from how its exchange ended and what the
// platform answered: a confirmation (the new bank, "OK") is Paid; a refusal, a kill response
// (the platform carries nothing out with it), a command that could not be sent, or no link at
// all is NotPaid; a command that went out without a usable answer is Unknown. The local
// platform pays unless the add would have taken its bank past its limit (NotPaid). The shell object
// and the vendor library report their own failures and cannot be asked: Paid.
EPaymentOutcome LastBankPaymentOutcome(const CPlatformCommunicationProtocols& link);
// The platform's side of a payment through `link`'s AddBank.
PayBank PlatformPayBank(CPlatformCommunicationProtocols& link);

// The operator's settlement of an Unconfirmed entry, after checking the platform's own record:
// paid takes it off the record, unpaid makes it Owed again (paid at the next money poll or
// boot). Saved to `path` before it returns.
enum class ESettleResult { Settled, NoSuchEntry, NotUnconfirmed, NotSaved };
ESettleResult SettleUnconfirmed(COwedPayments& owed, const std::string& path, int32_t id,
                                bool paid);

// The journal category and the sub-names of each count, in EOwedCount order (none begins with
// another, for programs that still match sub-names by their beginning).
inline constexpr const char* kOwedCategory = "Prize Payments";
struct SOwedJournalNames {
    const char* event;
    const char* count;
    const char* cash;
};
inline constexpr SOwedJournalNames kOwedJournalNames[kOwedCountKinds] = {
    {"Owed", "Unpaid Count", "Unpaid Cash"},
    {"Paid Late", "Paid Late Count", "Paid Late Cash"},
    {"Unconfirmed", "Unconfirmed Count", "Unconfirmed Cash"},
    {"Late Unanswered", "Late Unanswered Count", "Late Unanswered Cash"},
    {"Settled Paid", "Settled Paid Count", "Settled Paid Cash"},
    {"Settled Unpaid", "Settled Unpaid Count", "Settled Unpaid Cash"},
};

// Brings the journal's "Prize Payments" lines to the record's counts (adding the difference,
// so the category's total stays their sum). A record whose counts are not yet known first takes
// the journal's lines as its starting point and is saved to `path` with them; false (the
// journal untouched) when that save fails. The caller saves the journal: a stop before that
// leaves its lines behind, and the next call brings them up again.
bool SyncOwedJournal(COwedPayments& owed, const std::string& path, CJournal& journal);

// The operator's view of the record: one line per entry (id, amount, state, game, time), the
// totals by state, and the counts with their reconciliation; "No owed payments." when there
// are no entries.
// Amounts are pounds and pence ("12.50") unless `amountText` formats them another way.
std::string FormatOwedPayments(const COwedPayments& owed,
                               std::string (*amountText)(int64_t) = nullptr);

// The engine's record of owed payments, kept in the data folder.
extern COwedPayments g_OwedPayments;
std::string OwedPaymentsPath();
// Loads g_OwedPayments from the data folder (at boot), saves what the load settled, and brings
// g_Journal's counts to it (the journal is saved).
void LoadOwedPayments();
// Pays what is surely owed through the engine's platform link (the front end's money poll and the
// boot); g_Journal follows the counts and is saved. Returns the number paid.
int32_t PayOwedPrizesNow();
// Brings g_Journal to g_OwedPayments' counts and saves it.
void SyncOwedJournalNow();
// Adds the record's view to the journal's text export in `outputFolder`.
bool AppendOwedPaymentsToExport(const std::string& outputFolder);
