#include "engine/services/OwedPayments.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "engine/core/AtomicFile.h"
#include "engine/core/Eng.h"
#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"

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

ERecordStatus COwedPayments::Decode(const std::vector<uint8_t>& bytes,
                                    std::vector<SOwedPayment>& entries, int32_t& nextId) {
    entries.clear();
    nextId = 1;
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
}

ERecordStatus COwedPayments::Load(const std::string& path) {
    std::vector<SOwedPayment> entries;
    int32_t nextId = 1;
    const ERecordStatus status = LoadRecordFile(
        kModule, path,
        [&](const std::vector<uint8_t>& bytes) { return Decode(bytes, entries, nextId); }, [] {});
    m_Entries.clear();
    m_Interrupted.clear();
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
            m_Interrupted.push_back(entry);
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

int32_t RecordDecidedPayment(COwedPayments& owed, const std::string& path, int32_t amount,
                             int32_t game, int64_t time) {
    if (amount <= 0) {
        return 0;
    }
    const int32_t id = owed.Add(amount, game, time);
    owed.SetState(id, EOwedState::Owed);
    SaveOrReport(owed, path);
    return id;
}

bool TakeDecidedPayment(COwedPayments& owed, const std::string& path, int32_t id) {
    const SOwedPayment* entry = owed.Find(id);
    if (entry == nullptr || entry->state != EOwedState::Owed) {
        return false;
    }
    owed.SetState(id, EOwedState::Sending);
    if (!SaveOrReport(owed, path)) {
        // Without the in-flight mark on disk a stop now could pay it twice: it stays owed.
        owed.SetState(id, EOwedState::Owed);
        return false;
    }
    return true;
}

EPaymentOutcome PayPrize(COwedPayments& owed, const std::string& path, int32_t amount, int32_t game,
                         int64_t time, const PayBank& pay, const OwedJournal& journal) {
    if (amount <= 0) {
        return EPaymentOutcome::Paid;
    }
    const int32_t id = BeginPayment(owed, path, amount, game, time);
    return SendPayment(owed, path, id, pay, journal);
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

namespace {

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
    if (Confirmed(protocol, answer, link)) {
        return EPaymentOutcome::Paid;
    }
    if (Refused(protocol, answer)) {
        return EPaymentOutcome::NotPaid;
    }
    // Garbage, or an answer to some other command: the platform may have acted on ours.
    return EPaymentOutcome::Unknown;
}

PayBank PlatformPayBank(CPlatformCommunicationProtocols& link) {
    return [&link](int32_t amount) {
        link.AddBank(amount);
        return LastBankPaymentOutcome(link);
    };
}

OwedJournal JournalOwedCounts(CJournal& journal) {
    return [&journal](const char* event, int32_t amount) {
        for (const SOwedJournalNames& names : kOwedJournalNames) {
            if (std::strcmp(event, names.event) == 0) {
                journal.CountSub(kOwedCategory, names.count);
                journal.AddSub(kOwedCategory, names.cash, amount);
            }
        }
    };
}

std::string FormatOwedPayments(const COwedPayments& owed) {
    return FormatOwedPayments(owed.Entries());
}

std::string FormatOwedPayments(const std::vector<SOwedPayment>& entries) {
    std::string text = "Owed payments\n";
    if (entries.empty()) {
        return text + "No owed payments.\n";
    }
    char line[256];
    for (const SOwedPayment& entry : entries) {
        const std::time_t when = static_cast<std::time_t>(entry.time);
        std::tm utc{};
        char date[32] = "?";
        if (gmtime_r(&when, &utc) != nullptr) {
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
        }
        std::snprintf(line, sizeof line, "  #%d  %d.%02d  %s  game %d  %s\n", entry.id,
                      entry.amount / 100, entry.amount % 100, OwedStateName(entry.state),
                      entry.game, date);
        text += line;
    }
    bool unknown = false;
    for (EOwedState state : {EOwedState::Owed, EOwedState::Unconfirmed, EOwedState::Sending}) {
        int32_t count = 0;
        int64_t total = 0;
        for (const SOwedPayment& entry : entries) {
            if (entry.state == state) {
                ++count;
                total += entry.amount;
            }
        }
        unknown = unknown || (count > 0 && state != EOwedState::Owed);
        std::snprintf(line, sizeof line, "  %s: %d, %lld.%02lld\n", OwedStateName(state), count,
                      static_cast<long long>(total / 100), static_cast<long long>(total % 100));
        text += line;
    }
    if (unknown) {
        text +=
            "  Unconfirmed prizes may have been paid: check the platform's bank record and "
            "settle each by hand.\n";
    }
    return text;
}

COwedPayments g_OwedPayments;

std::string OwedPaymentsPath() {
    return std::string(CEng::DataFolder()) + "/" + COwedPayments::kFileName;
}

void LoadOwedPayments() {
    const ERecordStatus status = g_OwedPayments.Load(OwedPaymentsPath());
    if (status == ERecordStatus::Loaded && !g_OwedPayments.Interrupted().empty()) {
        // What a stop in the middle of a payment left is on record for the operator from now on.
        const OwedJournal journal = JournalOwedCounts(g_Journal);
        for (const SOwedPayment& entry : g_OwedPayments.Interrupted()) {
            journal("Unconfirmed", entry.amount);
        }
        SaveOrReport(g_OwedPayments, OwedPaymentsPath());
    }
}

int32_t PayOwedPrizesNow() {
    if (g_OwedPayments.Count(EOwedState::Owed) == 0) {
        return 0;
    }
    return PayOwedPrizes(g_OwedPayments, OwedPaymentsPath(),
                         PlatformPayBank(g_PlatformCommunicationProtocols),
                         JournalOwedCounts(g_Journal));
}

bool AppendOwedPaymentsToExport(const std::string& outputFolder) {
    std::ofstream out(outputFolder + "/" + CJournal::kTextExportName, std::ios::app);
    if (!out) {
        return false;
    }
    out << "\n" << FormatOwedPayments(g_OwedPayments);
    return static_cast<bool>(out);
}
