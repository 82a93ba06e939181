// The pending-stake record and the charge of a game's price around it.
#include "game/flow/PendingStake.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Eng.h"
#include "engine/core/RecordBytes.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "game/flow/StartGame.h"

namespace {

// Named to ReportError as the module in every report this file makes.
constexpr const char* kModule = "CPendingStake";
// The record's first text; a file that starts with any other text counts as Foreign and is left on
// disk rather than treated as a damaged record.
constexpr const char* kCheckText = "Gravebeat Pending Stake";
constexpr int32_t kVersion = 1;
constexpr const char* kMainHandle = "Main";
constexpr const char* kUnconfirmedCount = "Unconfirmed Count";
constexpr const char* kUnconfirmedCash = "Unconfirmed Cash";

// Empty unless a hook is set, so ReachStakePoint does nothing in a normal run.
std::function<void(EStakePoint)> g_StakePointHook;

std::string PathIn(const std::string& folder) {
    return folder + "/" + kPendingStakeFileName;
}

// The first entry under a journal name holds its total; an absent name or an empty list gives 0.
int32_t Total(const CJournal& journal, const char* name) {
    const std::vector<SJournalEntry>* entries = journal.GetEntries(name);
    return entries != nullptr && !entries->empty() ? entries->front().value : 0;
}

// Sub-lines follow the total, so the search starts at index 1 and matches the sub-name ignoring
// case; no match gives 0.
int32_t Sub(const CJournal& journal, const char* name, const char* subName) {
    const std::vector<SJournalEntry>* entries = journal.GetEntries(name);
    for (size_t i = 1; entries != nullptr && i < entries->size(); ++i) {
        if (strcasecmp((*entries)[i].subName.c_str(), subName) == 0) {
            return (*entries)[i].value;
        }
    }
    return 0;
}

// An out-of-range level still counts the play and the cash, only the per-level count is skipped.
void WriteStakeLines(CJournal& journal, int32_t price, int32_t level) {
    journal.Count("Total Game Plays");
    journal.Add("CashIn", price);
    if (level >= 0 && level < kLevelCount) {
        journal.CountSub("Game Plays", kLevelLabels[level]);
    }
}

void CountUnconfirmed(CJournal& journal, int32_t price) {
    journal.CountSub(kStakeCategory, kUnconfirmedCount);
    journal.AddSub(kStakeCategory, kUnconfirmedCash, price);
}

// Whether the platform may have taken a price it did not confirm: the command went out to a
// TCP platform and no usable answer came back.
bool MayHaveTaken(const CPlatformCommunicationProtocols& platform) {
    using Exchange = CPlatformCommunicationProtocols::Exchange;
    const Exchange exchange = platform.LastExchange();
    return exchange == Exchange::TimedOut || exchange == Exchange::NothingReceived;
}

}  // namespace

void SetStakePointHook(std::function<void(EStakePoint)> hook) {
    g_StakePointHook = std::move(hook);
}

void ReachStakePoint(EStakePoint point) {
    if (g_StakePointHook) {
        g_StakePointHook(point);
    }
}

// Hashes the raw bytes of each float, so any bit change in any slot of any group changes the
// digest; SettlePendingStake compares it with handlesBefore to tell whether the charge reached the
// saved handles.
uint64_t HandlesDigest(const CGameSettings& settings) {
    // FNV-1a over the bytes of every slot's value.
    uint64_t digest = 14695981039346656037ull;
    for (int32_t g = 0; g < CGameSettings::kGroupCount; ++g) {
        for (int32_t s = 0; s < CGameSettings::kMaxHandles; ++s) {
            const float value = settings.Value(g, s);
            unsigned char bytes[sizeof value];
            std::memcpy(bytes, &value, sizeof value);
            for (unsigned char b : bytes) {
                digest = (digest ^ b) * 1099511628211ull;
            }
        }
    }
    return digest;
}

// Fields are read in exactly WritePendingStake's order; a wrong version, a state other than 0 or
// 1, a negative price or any trailing byte makes the whole record Damaged.
ERecordStatus DecodePendingStake(const std::vector<uint8_t>& bytes, SPendingStake& stake) {
    CRecordReader reader(bytes);
    std::string check;
    int32_t version = 0;
    int32_t state = 0;
    int32_t low = 0;
    int32_t high = 0;
    if (!reader.ReadText(check, 64)) {
        return ERecordStatus::Damaged;
    }
    if (check != kCheckText) {
        return ERecordStatus::Foreign;
    }
    if (!reader.ReadInt32(version) || version != kVersion || !reader.ReadInt32(state) ||
        (state != 0 && state != 1) || !reader.ReadInt32(stake.price) || stake.price < 0 ||
        !reader.ReadInt32(stake.level) || !reader.ReadInt32(stake.playsBefore) ||
        !reader.ReadInt32(stake.unconfirmedBefore) || !reader.ReadInt32(low) ||
        !reader.ReadInt32(high) || reader.Remaining() != 0) {
        return ERecordStatus::Damaged;
    }
    stake.state = static_cast<EStakeState>(state);
    // Rebuilt from the two halves written low first: low 2 and high 1 give 0x0000000100000002.
    stake.handlesBefore =
        (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
    return ERecordStatus::Loaded;
}

// Any status other than Loaded gives no record; only Foreign is reported here.
std::optional<SPendingStake> ReadPendingStake(const std::string& folder) {
    SPendingStake stake;
    const ERecordStatus status = LoadRecordFile(
        kModule, PathIn(folder),
        [&](const std::vector<uint8_t>& bytes) { return DecodePendingStake(bytes, stake); }, [] {});
    if (status == ERecordStatus::Foreign) {
        CEng::ReportError(kModule, "%s is not a pending-stake file; it is left as it is",
                          PathIn(folder).c_str());
    }
    if (status != ERecordStatus::Loaded) {
        return std::nullopt;
    }
    return stake;
}

// The same field order DecodePendingStake expects, with handlesBefore split into low then high 32
// bits.
bool WritePendingStake(const std::string& folder, const SPendingStake& stake) {
    CRecordWriter writer;
    writer.WriteText(kCheckText);
    writer.WriteInt32(kVersion);
    writer.WriteInt32(static_cast<int32_t>(stake.state));
    writer.WriteInt32(stake.price);
    writer.WriteInt32(stake.level);
    writer.WriteInt32(stake.playsBefore);
    writer.WriteInt32(stake.unconfirmedBefore);
    writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(stake.handlesBefore)));
    writer.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(stake.handlesBefore >> 32)));
    return AtomicFile::WriteWholeFile(PathIn(folder), writer.Bytes());
}

void RemovePendingStake(const std::string& folder) {
    // The result is ignored, so removing an absent record is harmless.
    std::remove(PathIn(folder).c_str());
}

// On entry a leftover record is settled first; on exit a true result leaves a Charged record (or a
// Charging one if the mark failed) for RecordStake to remove.
bool ChargeForGame(CPlatformCommunicationProtocols& platform, int32_t price) {
    const std::string folder = CEng::DataFolder();
    // A record the start of the run could not settle is settled first; while it stays, no new
    // stake may take its place.
    if (ReadPendingStake(folder)) {
        SettlePendingStakeNow();
        // Still present means the settle could not save its records, and a new record would
        // overwrite the only trace of that stake.
        if (ReadPendingStake(folder)) {
            CEng::ReportError(kModule, "An earlier stake is still unsettled in %s: no game is sold",
                              folder.c_str());
            return false;
        }
    }
    // What is on disk must be what the record describes: both saved first.
    SPendingStake stake;
    stake.price = price;
    // Snapshots of the records as they are about to be saved, so the record describes exactly what
    // is on disk.
    stake.level = g_GameSettings.GetHandleLevel(kMainHandle);
    stake.playsBefore = Total(g_Journal, "Total Game Plays");
    stake.unconfirmedBefore = Sub(g_Journal, kStakeCategory, kUnconfirmedCount);
    stake.handlesBefore = HandlesDigest(g_GameSettings);
    // The journal and settings are saved before the record; if any of the three saves fails,
    // nothing is charged.
    if (!g_Journal.Save(CJournal::kFileName) || !g_GameSettings.Save() ||
        !WritePendingStake(folder, stake)) {
        CEng::ReportError(kModule,
                          "Cannot write the records before taking %dp in %s: no game is sold",
                          price, folder.c_str());
        // A partly written record would make the next run count a charge that was never asked for.
        RemovePendingStake(folder);
        return false;
    }
    ReachStakePoint(EStakePoint::Written);
    if (!platform.UseCredit(price)) {
        // A refusal with a clear answer takes nothing; only a lost answer is counted, and it is
        // saved at once because the record is removed next.
        if (MayHaveTaken(platform)) {
            CEng::ReportError(kModule,
                              "No answer to the use of %dp of credit: the platform may have taken "
                              "it; counted as unconfirmed for the operator",
                              price);
            CountUnconfirmed(g_Journal, price);
            g_Journal.Save(CJournal::kFileName);
        }
        // Removed in both cases, so the next run does not count this attempt again.
        RemovePendingStake(folder);
        return false;
    }
    ReachStakePoint(EStakePoint::Taken);
    stake.state = EStakeState::Charged;
    // A failed mark still returns true: the price was taken and the game is given.
    if (!WritePendingStake(folder, stake)) {
        // Left as Charging, a stop before the game's records are saved counts it unconfirmed:
        // never lost. The main cycle records it at once.
        CEng::ReportError(kModule, "Cannot mark the stake of %dp as taken in %s", price,
                          folder.c_str());
    }
    ReachStakePoint(EStakePoint::Marked);
    return true;
}

// The journal is saved before the handles and the record is removed last; a stop between these
// steps is caught by the record's snapshots when the next run settles it.
void RecordStake(int32_t price, int32_t level) {
    WriteStakeLines(g_Journal, price, level);
    g_GameSettings.ChargeStake(CGameSettings::kAllGroups, static_cast<float>(price));
    g_Journal.Save(CJournal::kFileName);
    ReachStakePoint(EStakePoint::JournalSaved);
    g_GameSettings.Save();
    ReachStakePoint(EStakePoint::Recorded);
    RemovePendingStake(CEng::DataFolder());
}

std::optional<SPendingStake> SettlePendingStake(const std::string& folder, CJournal& journal,
                                                CGameSettings& settings) {
    const std::optional<SPendingStake> stake = ReadPendingStake(folder);
    if (!stake) {
        return std::nullopt;
    }
    bool journalChanged = false;
    bool settingsChanged = false;
    if (stake->state == EStakeState::Charging) {
        // The answer never reached the game: not guessed either way.
        if (Sub(journal, kStakeCategory, kUnconfirmedCount) == stake->unconfirmedBefore) {
            CountUnconfirmed(journal, stake->price);
            journalChanged = true;
        }
        CEng::ReportError(kModule,
                          "The run stopped while the platform was asked for %dp of credit: it "
                          "may have taken it; counted as unconfirmed for the operator",
                          stake->price);
    } else {
        // Taken: each record that does not carry the stake yet gets it.
        if (Total(journal, "Total Game Plays") == stake->playsBefore) {
            WriteStakeLines(journal, stake->price, stake->level);
            journalChanged = true;
        }
        // An unchanged digest means the handles were never saved with the charge.
        if (HandlesDigest(settings) == stake->handlesBefore) {
            settings.ChargeStake(CGameSettings::kAllGroups, static_cast<float>(stake->price));
            settingsChanged = true;
        }
        CEng::ReportError(kModule,
                          "The run stopped after taking %dp for a game and before recording it: "
                          "recorded now",
                          stake->price);
    }
    // Only changed records are saved; the record is removed only if every needed save succeeded,
    // so a failed save leaves it for the next settle.
    const bool saved =
        (!journalChanged || journal.SaveTo(folder + "/" + CJournal::kFileName)) &&
        (!settingsChanged || settings.SaveTo(folder + "/" + CGameSettings::kFileName));
    if (saved) {
        RemovePendingStake(folder);
    }
    // The stake found is returned whether or not its record could be removed.
    return stake;
}

void SettlePendingStakeNow() {
    // Settles into the engine's own journal and settings, the copies ChargeForGame and RecordStake
    // later save.
    SettlePendingStake(CEng::DataFolder(), g_Journal, g_GameSettings);
}
