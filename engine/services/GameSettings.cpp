// CGameSettings: stake groups, payout handles and GameSettings.dat.
#include "engine/services/GameSettings.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "engine/core/AtomicFile.h"

// The engine-wide instance, built from BuiltInGroups.
CGameSettings g_GameSettings;

namespace {

// This is the module name passed to LoadRecordFile.
constexpr const char* kModule = "CGameSettings";

void NoReset(const char*) {}

// Passes the group's percentage through unchanged, so handles after "Main" are charged with it as
// is.
float MainPayout(const char*, float payoutPercentage, float) {
    return payoutPercentage;
}

int32_t MainLevel(const char*, int32_t level) {
    return level;
}

// The check text as stored: the fixed text, zero-padded.
void CheckTextBytes(uint8_t (&out)[CGameSettings::kCheckTextSize]) {
    // Zeroing first makes the bytes after the text's end part of what Decode compares; the text
    // itself is copied without its terminator.
    memset(out, 0, sizeof out);
    memcpy(out, CGameSettings::kCheckText, strlen(CGameSettings::kCheckText));
}

}  // namespace

// "Main" takes 85 and "Slush" 15 percent of the payout, so together they receive the group's whole
// 30 percent. "Slush" has no thresholds, so its level is always 0.
std::vector<SStakeGroup> CGameSettings::BuiltInGroups() {
    SHandleDefinition main;
    main.name = "Main";
    main.resetHook = NoReset;
    main.share = 85.0f;
    main.payoutHook = MainPayout;
    main.thresholds = {1000.0f, 500.0f, 0.0f, -750.0f, -1500.0f};
    main.levelHook = MainLevel;

    SHandleDefinition slush;
    slush.name = "Slush";
    slush.resetHook = NoReset;
    slush.share = 15.0f;

    SStakeGroup group0;
    group0.priceOfPlay = 50;
    group0.maximumPrize = 1000;
    group0.payoutPercentage = 30.0f;
    group0.handles = {main, slush};
    return {group0};
}

CGameSettings::CGameSettings() : CGameSettings(BuiltInGroups()) {}

CGameSettings::CGameSettings(std::vector<SStakeGroup> groups) : m_Groups(std::move(groups)) {
    // Resizing to kGroupCount empties missing groups and drops extra ones. Cutting each table at
    // its first unnamed handle (for example, {Main, unnamed, Slush} keeps only Main) means Find
    // never meets a null name. The caps keep every slot inside m_Values.
    m_Groups.resize(kGroupCount);
    for (SStakeGroup& group : m_Groups) {
        // The table of definitions ends at its first empty slot.
        for (size_t i = 0; i < group.handles.size(); ++i) {
            if (group.handles[i].name == nullptr || group.handles[i].name[0] == '\0') {
                group.handles.resize(i);
                break;
            }
        }
        if (group.handles.size() > static_cast<size_t>(kMaxHandles)) {
            group.handles.resize(kMaxHandles);
        }
        for (SHandleDefinition& handle : group.handles) {
            if (handle.thresholds.size() > static_cast<size_t>(kMaxThresholds)) {
                handle.thresholds.resize(kMaxThresholds);
            }
        }
    }
}

int32_t CGameSettings::GetPriceOfPlay(int32_t group) const {
    return IsValidGroup(group) ? m_Groups[group].priceOfPlay : 0;
}

void CGameSettings::SetPriceOfPlay(int32_t group, int32_t pence) {
    if (IsValidGroup(group)) {
        m_Groups[group].priceOfPlay = pence;
    }
}

int32_t CGameSettings::GetMaximumPrize(int32_t group) const {
    return IsValidGroup(group) ? m_Groups[group].maximumPrize : 0;
}

void CGameSettings::SetMaximumPrize(int32_t group, int32_t pence) {
    if (IsValidGroup(group)) {
        m_Groups[group].maximumPrize = pence;
    }
}

float CGameSettings::GetPayoutPercentage(int32_t group) const {
    return IsValidGroup(group) ? m_Groups[group].payoutPercentage : 0.0f;
}

void CGameSettings::SetPayoutPercentage(int32_t group, float percent) {
    if (IsValidGroup(group)) {
        m_Groups[group].payoutPercentage = percent;
    }
}

int32_t CGameSettings::GetGroupCount() const {
    int32_t count = 0;
    // Counting stops at the first empty group: if groups 0 and 2 have handles but group 1 is
    // empty, the count is 1.
    while (count < kGroupCount && !m_Groups[count].handles.empty()) {
        ++count;
    }
    return count;
}

// Groups are scanned in order and slots within them, so a name repeated in a later group is never
// found.
CGameSettings::SHandleRef CGameSettings::Find(const char* name) const {
    if (name == nullptr) {
        return {};
    }
    for (int32_t g = 0; g < kGroupCount; ++g) {
        const std::vector<SHandleDefinition>& handles = m_Groups[g].handles;
        for (size_t s = 0; s < handles.size(); ++s) {
            if (strcasecmp(handles[s].name, name) == 0) {
                return {g, static_cast<int32_t>(s)};
            }
        }
    }
    return {};
}

float CGameSettings::GetHandle(const char* name) const {
    const SHandleRef ref = Find(name);
    // An unknown name reads as 0, the same as a handle holding 0.
    return ref.Found() ? m_Values[ref.group][ref.slot] : 0.0f;
}

bool CGameSettings::SetHandle(const char* name, float value) {
    const SHandleRef ref = Find(name);
    if (!ref.Found()) {
        return false;
    }
    m_Values[ref.group][ref.slot] = value;
    // Limits are applied to every handle after the change, so the stored value may be clamped
    // while the call still returns true.
    ApplyLimits();
    return true;
}

bool CGameSettings::AddToHandle(const char* name, float delta) {
    const SHandleRef ref = Find(name);
    if (!ref.Found()) {
        return false;
    }
    m_Values[ref.group][ref.slot] += delta;
    ApplyLimits();
    return true;
}

// Thresholds are descending, so the level is the index of the first one the value reaches. With
// "Main" at 600, 1000 fails and 500 passes, giving level 1. At -2000 none passes, giving the last
// index, 4. No thresholds give level 0, and the level hook may then remap the result.
int32_t CGameSettings::GetHandleLevel(const char* name) const {
    const SHandleRef ref = Find(name);
    if (!ref.Found()) {
        return 0;
    }
    const SHandleDefinition& handle = m_Groups[ref.group].handles[ref.slot];
    const float value = m_Values[ref.group][ref.slot];
    int32_t level = 0;
    if (!handle.thresholds.empty()) {
        const int32_t count = static_cast<int32_t>(handle.thresholds.size());
        level = count - 1;
        for (int32_t i = 0; i < count; ++i) {
            if (value >= handle.thresholds[i]) {
                level = i;
                break;
            }
        }
    }
    return handle.levelHook != nullptr ? handle.levelHook(handle.name, level) : level;
}

// The charge is the absolute value of amount/100 × percentage/100 × share, always subtracted. For
// a 50p stake in group 0: 0.5 × 0.30 × 85 = 12.75 comes off "Main" and 0.5 × 0.30 × 15 = 2.25 off
// "Slush", 15p in all. Each charge goes through AddToHandle by name, which applies limits each
// time.
void CGameSettings::ChargeStake(int32_t group, float amount) {
    int32_t first = group;
    int32_t last = group;
    if (group == kAllGroups) {
        first = 0;
        last = kGroupCount - 1;
    } else if (!IsValidGroup(group)) {
        return;
    }
    for (int32_t g = first; g <= last; ++g) {
        float percentage = m_Groups[g].payoutPercentage;
        for (const SHandleDefinition& handle : m_Groups[g].handles) {
            // A payout hook's percentage carries on to the handles after it.
            if (handle.payoutHook != nullptr) {
                percentage = handle.payoutHook(handle.name, percentage, handle.share);
            }
            const double charge = std::fabs(
                static_cast<double>(amount) / 100.0 *
                (static_cast<double>(percentage) / 100.0 * static_cast<double>(handle.share)));
            AddToHandle(handle.name, static_cast<float>(-charge));
        }
    }
}

void CGameSettings::ApplyLimits() {
    for (int32_t g = 0; g < kGroupCount; ++g) {
        const std::vector<SHandleDefinition>& handles = m_Groups[g].handles;
        for (size_t s = 0; s < handles.size(); ++s) {
            float& value = m_Values[g][s];
            // A limit of 0 means none, so exactly 0 can never be a limit. The minimum is applied
            // before the maximum, so when the minimum exceeds the maximum, the maximum wins.
            if (handles[s].minimum != 0.0f && value < handles[s].minimum) {
                value = handles[s].minimum;
            }
            if (handles[s].maximum != 0.0f && value > handles[s].maximum) {
                value = handles[s].maximum;
            }
        }
    }
}

void CGameSettings::CallResetHooks() {
    for (const SStakeGroup& group : m_Groups) {
        for (const SHandleDefinition& handle : group.handles) {
            if (handle.resetHook != nullptr) {
                handle.resetHook(handle.name);
            }
        }
    }
}

// The layout is: position, key length (0 to 256), key bytes, then, read through the key from that
// position, the 32-byte check text and 16×64 floats row by row. The values are zeroed first and
// filled only after the whole table was read, so any failure leaves zeros. A wrong check text
// gives Foreign.
ERecordStatus CGameSettings::Decode(const std::vector<uint8_t>& bytes,
                                    float (&values)[kGroupCount][kMaxHandles]) {
    memset(values, 0, sizeof values);
    CRecordReader reader(bytes);
    int32_t position = 0;
    int32_t keyLength = 0;
    if (!reader.ReadInt32(position) || !reader.ReadInt32(keyLength)) {
        return ERecordStatus::Damaged;
    }
    if (keyLength < 0 || keyLength > kMaxKeyLength) {
        return ERecordStatus::Damaged;
    }
    std::vector<uint8_t> key(static_cast<size_t>(keyLength));
    uint8_t check[kCheckTextSize];
    if (!reader.ReadBytes(key.data(), key.size())) {
        return ERecordStatus::Damaged;
    }
    reader.SetKey(std::move(key), position);
    if (!reader.ReadBytes(check, sizeof check)) {
        return ERecordStatus::Damaged;
    }
    uint8_t expected[kCheckTextSize];
    CheckTextBytes(expected);
    if (memcmp(check, expected, sizeof check) != 0) {
        return ERecordStatus::Foreign;
    }
    float table[kGroupCount][kMaxHandles];
    for (auto& row : table) {
        for (float& value : row) {
            if (!reader.ReadFloat(value)) {
                return ERecordStatus::Damaged;
            }
        }
    }
    memcpy(values, table, sizeof table);
    return ERecordStatus::Loaded;
}

std::vector<uint8_t> CGameSettings::Encode() {
    // A new key is drawn for every image, and all 16×64 slots are written, unused ones included.
    const SRecordKey key = SRecordKey::Draw();
    CRecordWriter writer;
    writer.WriteInt32(key.position);
    writer.WriteInt32(static_cast<int32_t>(key.bytes.size()));
    writer.WriteBytes(key.bytes.data(), key.bytes.size());
    writer.SetKey(key.bytes, key.position);
    uint8_t check[kCheckTextSize];
    CheckTextBytes(check);
    writer.WriteBytes(check, sizeof check);
    ApplyLimits();
    for (const auto& row : m_Values) {
        for (float value : row) {
            writer.WriteFloat(value);
        }
    }
    return writer.Bytes();
}

// On any status but Loaded, the values are already zeros from Decode and the reset hooks run.
// Limits apply either way, so a zero may be raised to a handle's minimum.
ERecordStatus CGameSettings::LoadImage(const std::vector<uint8_t>& bytes) {
    const ERecordStatus status = Decode(bytes, m_Values);
    if (status != ERecordStatus::Loaded) {
        CallResetHooks();
    }
    ApplyLimits();
    return status;
}

// The unreadable-file callback decodes an empty image, so the values still go through LoadImage
// rather than staying as they were.
ERecordStatus CGameSettings::LoadFrom(const std::string& path) {
    // A file that cannot be read leaves the defaults.
    return LoadRecordFile(
        kModule, path, [this](const std::vector<uint8_t>& bytes) { return LoadImage(bytes); },
        [this] { LoadImage({}); });
}

bool CGameSettings::SaveTo(const std::string& path) {
    return AtomicFile::WriteWholeFile(path, Encode());
}

// Returns true only for Loaded; foreign, damaged and unreadable files all give false.
bool CGameSettings::Load() {
    return LoadFrom(std::string(CEng::DataFolder()) + "/" + kFileName) == ERecordStatus::Loaded;
}

bool CGameSettings::Save() {
    return SaveTo(std::string(CEng::DataFolder()) + "/" + kFileName);
}
