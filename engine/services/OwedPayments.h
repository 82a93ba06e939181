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
    // Writes the file atomically; false leaves the old file as it was.
    bool Save(const std::string& path) const;

    const std::vector<SOwedPayment>& Entries() const { return m_Entries; }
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
    int32_t m_NextId = 1;
};

const char* OwedStateName(EOwedState state);

// The platform's side of a payment: pays `amount` into the bank and says what came of it.
using PayBank = std::function<EPaymentOutcome(int32_t amount)>;
// Counts for the operator's journal: what was left owed, what was paid late, what is unknown.
using OwedJournal = std::function<void(const char* event, int32_t amount)>;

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
