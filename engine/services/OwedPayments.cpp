#include "engine/services/OwedPayments.h"

#include <algorithm>
#include <cstring>

#include "engine/core/AtomicFile.h"
#include "engine/core/Eng.h"

namespace {

constexpr size_t kEntrySize = 4 + 4 + 4 + 8 + 4;

bool ReadInt64(CRecordReader& reader, int64_t& value) {
    int32_t low = 0;
    int32_t high = 0;
    if (!reader.ReadInt32(low) || !reader.ReadInt32(high)) {
        return false;
    }
    value = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                 static_cast<uint32_t>(low));
    return true;
}

void WriteInt64(CRecordWriter& writer, int64_t value) {
    const uint64_t v = static_cast<uint64_t>(value);
    writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(v)));
    writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

bool ValidState(int32_t state) {
    return state >= static_cast<int32_t>(EOwedState::Sending) &&
           state <= static_cast<int32_t>(EOwedState::Unconfirmed);
}

void Note(const OwedJournal& journal, const char* event, int32_t amount) {
    if (journal) {
        journal(event, amount);
    }
}

bool SaveOrReport(const COwedPayments& owed, const std::string& path) {
    if (owed.Save(path)) {
        return true;
    }
    CEng::ReportError(COwedPayments::kModule, "Cannot write the owed payments to %s", path.c_str());
    return false;
}

// Sends one payment that is on record as Sending and records what came of it.
EPaymentOutcome Send(COwedPayments& owed, const std::string& path, int32_t id, int32_t amount,
                     const PayBank& pay) {
    const EPaymentOutcome outcome = pay ? pay(amount) : EPaymentOutcome::NotPaid;
    switch (outcome) {
        case EPaymentOutcome::Paid:
            owed.Remove(id);
            break;
        case EPaymentOutcome::NotPaid:
            owed.SetState(id, EOwedState::Owed);
            CEng::ReportError(COwedPayments::kModule,
                              "Prize of %dp not paid by the platform: kept as owed (entry %d)",
                              amount, id);
            break;
        case EPaymentOutcome::Unknown:
            owed.SetState(id, EOwedState::Unconfirmed);
            CEng::ReportError(COwedPayments::kModule,
                              "Prize of %dp sent without an answer: the platform may have paid "
                              "it; kept as unconfirmed for the operator (entry %d)",
                              amount, id);
            break;
    }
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
    }
    return "unknown";
}

ERecordStatus COwedPayments::Load(const std::string& path) {
    std::vector<SOwedPayment> entries;
    int32_t nextId = 1;
    const ERecordStatus status = LoadRecordFile(
        kModule, path,
        [&](const std::vector<uint8_t>& bytes) {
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
            if (!reader.ReadInt32(version) || version != kVersion || !reader.ReadInt32(nextId) ||
                !reader.ReadCount(count, kEntrySize) || count > kMaxEntries) {
                return ERecordStatus::Damaged;
            }
            for (int32_t i = 0; i < count; ++i) {
                SOwedPayment entry;
                int32_t state = 0;
                if (!reader.ReadInt32(entry.id) || !reader.ReadInt32(entry.amount) ||
                    !reader.ReadInt32(entry.game) || !ReadInt64(reader, entry.time) ||
                    !reader.ReadInt32(state) || !ValidState(state) || entry.amount < 0) {
                    return ERecordStatus::Damaged;
                }
                entry.state = static_cast<EOwedState>(state);
                entries.push_back(entry);
            }
            return reader.Remaining() == 0 ? ERecordStatus::Loaded : ERecordStatus::Damaged;
        },
        [] {});
    m_Entries.clear();
    m_NextId = 1;
    if (status == ERecordStatus::Foreign) {
        CEng::ReportError(kModule, "%s is not an owed-payments file; it is left as it is",
                          path.c_str());
    }
    if (status != ERecordStatus::Loaded) {
        return status;
    }
    m_Entries = std::move(entries);
    m_NextId = nextId;
    for (SOwedPayment& entry : m_Entries) {
        m_NextId = std::max(m_NextId, entry.id + 1);
        if (entry.state == EOwedState::Sending) {
            entry.state = EOwedState::Unconfirmed;
            CEng::ReportError(kModule,
                              "Prize of %dp (entry %d) was being paid when the game stopped: the "
                              "platform may have paid it; kept as unconfirmed for the operator",
                              entry.amount, entry.id);
        }
    }
    return status;
}

bool COwedPayments::Save(const std::string& path) const {
    CRecordWriter writer;
    writer.WriteText(kCheckText);
    writer.WriteInt32(kVersion);
    writer.WriteInt32(m_NextId);
    writer.WriteInt32(static_cast<int32_t>(m_Entries.size()));
    for (const SOwedPayment& entry : m_Entries) {
        writer.WriteInt32(entry.id);
        writer.WriteInt32(entry.amount);
        writer.WriteInt32(entry.game);
        WriteInt64(writer, entry.time);
        writer.WriteInt32(static_cast<int32_t>(entry.state));
    }
    return AtomicFile::WriteWholeFile(path, writer.Bytes());
}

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

EPaymentOutcome PayPrize(COwedPayments& owed, const std::string& path, int32_t amount, int32_t game,
                         int64_t time, const PayBank& pay, const OwedJournal& journal) {
    if (amount <= 0) {
        return EPaymentOutcome::Paid;
    }
    // On record before anything goes out: whatever happens next, the prize is not lost.
    const int32_t id = owed.Add(amount, game, time);
    SaveOrReport(owed, path);
    const EPaymentOutcome outcome = Send(owed, path, id, amount, pay);
    if (outcome == EPaymentOutcome::NotPaid) {
        Note(journal, "Owed", amount);
    } else if (outcome == EPaymentOutcome::Unknown) {
        Note(journal, "Unconfirmed", amount);
    }
    return outcome;
}

int32_t PayOwedPrizes(COwedPayments& owed, const std::string& path, const PayBank& pay,
                      const OwedJournal& journal) {
    std::vector<SOwedPayment> due;
    for (const SOwedPayment& entry : owed.Entries()) {
        if (entry.state == EOwedState::Owed) {
            due.push_back(entry);
        }
    }
    int32_t paid = 0;
    for (const SOwedPayment& entry : due) {
        owed.SetState(entry.id, EOwedState::Sending);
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
            Note(journal, "Unconfirmed", entry.amount);
        } else {
            break;  // the platform still refuses: try again at the next chance
        }
    }
    return paid;
}
