// COwedPayments: prizes that the money platform has not confirmed, kept in a small crash-safe
// record file beside Journal.dat ("OwedPayments.dat" under the data folder).
//
// A prize is written here before the payment goes out, and leaves only when the platform has
// confirmed it. Each entry says what is known of it:
//   Sending     the payment may be on its way: written just before the command goes out.
//   Owed        the platform surely did not pay (it refused, or was not connected): paid again
//               automatically at the next chance.
//   Unconfirmed the command went out and no answer came: the platform may or may not have paid.
//               Never paid again automatically; an operator settles it by hand.
// An entry found as Sending when the file is loaded belongs to a run that stopped in the middle
// of a payment, so its outcome is unknown: it becomes Unconfirmed. No path pays a prize twice,
// and no decided prize is lost without a record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RecordBytes.h"

class CJournal;
class CPlatformCommunicationProtocols;

enum class EOwedState : int32_t { Sending = 0, Owed = 1, Unconfirmed = 2 };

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

class COwedPayments {
public:
    static constexpr const char* kModule = "COwedPayments";
    static constexpr const char* kFileName = "OwedPayments.dat";
    static constexpr const char* kCheckText = "Gravebeat Owed Payments";
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kMaxEntries = 10000;

    // Loads the file; a missing file is an empty record. Entries found as Sending become
    // Unconfirmed (and are reported). A damaged file is reported and kept aside as
    // "<file>.damaged", and leaves the record empty.
    ERecordStatus Load(const std::string& path);
    // Reads a file image without touching any file or reporting anything (entries keep their
    // stored states): for tools that only show a record.
    static ERecordStatus Decode(const std::vector<uint8_t>& bytes,
                                std::vector<SOwedPayment>& entries, int32_t& nextId);
    // Writes the file atomically; false leaves the old file as it was.
    bool Save(const std::string& path) const;

    const std::vector<SOwedPayment>& Entries() const { return m_Entries; }
    // The entries the last Load found as Sending (now Unconfirmed).
    const std::vector<SOwedPayment>& Interrupted() const { return m_Interrupted; }
    const SOwedPayment* Find(int32_t id) const;
    int32_t Count(EOwedState state) const;
    int32_t Total(EOwedState state) const;

    // Adds a prize as Sending; returns its id.
    int32_t Add(int32_t amount, int32_t game, int64_t time);
    bool SetState(int32_t id, EOwedState state);
    // Removes an entry: its payment was confirmed, or an operator settled it.
    bool Remove(int32_t id);

private:
    std::vector<SOwedPayment> m_Entries;
    std::vector<SOwedPayment> m_Interrupted;
    int32_t m_NextId = 1;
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

// A prize decided and not yet cashed out goes on record as Owed at the moment of the decision
// (saved to `path`): nothing has gone out, so a stop before the cash out leaves it to be paid
// once at the next boot or money poll. Returns its id (0 for an amount of 0 or less).
int32_t RecordDecidedPayment(COwedPayments& owed, const std::string& path, int32_t amount,
                             int32_t game, int64_t time);
// The cash out takes over a decided prize's entry: Owed becomes Sending on disk, and then
// SendPayment sends it. False when the entry is no longer owed (a money poll paid it, or an
// operator settled it) or the in-flight mark could not be saved: nothing may be sent then.
bool TakeDecidedPayment(COwedPayments& owed, const std::string& path, int32_t id);

// Pays a decided prize: records it before the payment goes out (saved to `path`), pays it, and
// keeps the record until the platform confirms. Journal events: "Owed" when the platform surely
// did not pay, "Unconfirmed" when the outcome is unknown.
EPaymentOutcome PayPrize(COwedPayments& owed, const std::string& path, int32_t amount, int32_t game,
                         int64_t time, const PayBank& pay, const OwedJournal& journal);

// Pays again every entry that is surely owed, oldest first; entries of unknown outcome are left
// for the operator. Journal events: "Paid Late" for each confirmed, "Unconfirmed" for each that
// got no answer. Returns the number paid.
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
// The journal's counts of prizes the platform did not pay at once, under kOwedCategory.
OwedJournal JournalOwedCounts(CJournal& journal);

// The journal category and its sub-names (none begins with another: the journal matches
// sub-names by their beginning).
inline constexpr const char* kOwedCategory = "Prize Payments";
struct SOwedJournalNames {
    const char* event;
    const char* count;
    const char* cash;
};
inline constexpr SOwedJournalNames kOwedJournalNames[] = {
    {"Owed", "Unpaid Count", "Unpaid Cash"},
    {"Paid Late", "Paid Late Count", "Paid Late Cash"},
    {"Unconfirmed", "Unconfirmed Count", "Unconfirmed Cash"},
};

// The operator's view of the record: one line per entry (id, amount, state, game, time) and the
// totals by state; "No owed payments." when it is empty.
std::string FormatOwedPayments(const COwedPayments& owed);
std::string FormatOwedPayments(const std::vector<SOwedPayment>& entries);

// The engine's record of owed payments, kept in the data folder.
extern COwedPayments g_OwedPayments;
std::string OwedPaymentsPath();
// Loads g_OwedPayments from the data folder (at boot).
void LoadOwedPayments();
// Pays what is surely owed through the engine's platform link (the front end's money poll and the
// boot); the journal counts go to g_Journal. Returns the number paid.
int32_t PayOwedPrizesNow();
// Adds the record's view to the journal's text export in `outputFolder`.
bool AppendOwedPaymentsToExport(const std::string& outputFolder);
