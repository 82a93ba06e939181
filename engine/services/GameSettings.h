// CGameSettings: the cabinet's commercial settings and its payout handles.
//
// Sixteen stake groups each hold a price of play, a maximum prize, a payout percentage and up to
// 64 handles: named money counters (in pence, as floats) that every play charges with the payout
// share of its stake and every prize adds back to. The level of the handle "Main" decides how
// generous the next game may be. The handle values survive restarts in "GameSettings.dat" under
// the data folder, scrambled with the engine's keystream; the commercial settings do not (the
// boot applies them from configuration at every start).
//
// One engine-wide instance, g_GameSettings. Other instances (tests, tools) may be built with
// their own handle table and load or save any path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/RecordBytes.h"

struct SHandleDefinition {
    using ResetHook = void (*)(const char* name);
    using PayoutHook = float (*)(const char* name, float payoutPercentage, float share);
    using LevelHook = int32_t (*)(const char* name, int32_t level);

    const char* name = nullptr;
    ResetHook resetHook = nullptr;  // called when no saved values could be loaded
    float share = 0.0f;             // percentage of the payout owed to this handle
    PayoutHook payoutHook = nullptr;
    std::vector<float> thresholds;  // descending; at most kMaxThresholds
    LevelHook levelHook = nullptr;
    float minimum = 0.0f;  // 0: no limit
    float maximum = 0.0f;  // 0: no limit
};

struct SStakeGroup {
    int32_t priceOfPlay = 0;
    int32_t maximumPrize = 0;  // stored from configuration; nothing reads it
    float payoutPercentage = 0.0f;
    std::vector<SHandleDefinition> handles;  // at most kMaxHandles
};

class CGameSettings {
public:
    static constexpr int32_t kGroupCount = 16;
    static constexpr int32_t kMaxHandles = 64;
    static constexpr int32_t kMaxThresholds = 64;
    static constexpr int32_t kAllGroups = 16;  // ChargeStake's group for every group at once
    static constexpr int32_t kMaxKeyLength = 256;
    static constexpr size_t kCheckTextSize = 32;
    static constexpr size_t kTableSize = kGroupCount * kMaxHandles * sizeof(float);
    static constexpr const char* kFileName = "GameSettings.dat";
    // Identifies the product's settings files. Stored files depend on it: never change it.
    static constexpr const char* kCheckText = "Gravebeat Game Settings";

    // The built-in table: group 0 at 50p, 1000p maximum prize and 30 percent, with "Main" and
    // "Slush"; groups 1 to 15 empty.
    CGameSettings();
    // Any other table of up to 16 groups (missing groups are empty).
    explicit CGameSettings(std::vector<SStakeGroup> groups);

    static std::vector<SStakeGroup> BuiltInGroups();

    // "<data folder>/GameSettings.dat". Load: true when the saved handle values were read; a
    // missing, foreign or damaged file leaves every handle at 0 (a damaged one is reported and
    // kept aside as "GameSettings.dat.damaged"). Save: false when the file cannot be written,
    // in which case the previous file stays as it was.
    bool Load();
    bool Save();
    ERecordStatus LoadFrom(const std::string& path);
    bool SaveTo(const std::string& path);

    // Loads a file image as Load does, without touching any file or reporting anything.
    ERecordStatus LoadImage(const std::vector<uint8_t>& bytes);
    // Reads a file image into a handle values table without touching any instance or file.
    static ERecordStatus Decode(const std::vector<uint8_t>& bytes,
                                float (&values)[kGroupCount][kMaxHandles]);
    // The file image of the current values, with a fresh random key (applies the limits first).
    std::vector<uint8_t> Encode();

    // Commercial settings; a group outside 0..15 reads as 0 and is not set.
    int32_t GetPriceOfPlay(int32_t group) const;
    void SetPriceOfPlay(int32_t group, int32_t pence);
    int32_t GetMaximumPrize(int32_t group) const;
    void SetMaximumPrize(int32_t group, int32_t pence);
    float GetPayoutPercentage(int32_t group) const;
    void SetPayoutPercentage(int32_t group, float percent);

    // The number of leading groups that have at least one handle.
    int32_t GetGroupCount() const;

    // Handles by name, ignoring case; the first match in group order wins.
    float GetHandle(const char* name) const;
    bool SetHandle(const char* name, float value);
    bool AddToHandle(const char* name, float delta);
    int32_t GetHandleLevel(const char* name) const;

    // Charges every handle of `group` (of all groups when it is 16) with its share of the payout
    // of a stake of `amount` pence.
    void ChargeStake(int32_t group, float amount);

    // Raises or lowers every handle with a limit to it.
    void ApplyLimits();

    const SStakeGroup& Group(int32_t group) const { return m_Groups[group]; }
    float Value(int32_t group, int32_t slot) const { return m_Values[group][slot]; }

private:
    struct SHandleRef {
        int32_t group = -1;
        int32_t slot = -1;
        bool Found() const { return group >= 0; }
    };
    SHandleRef Find(const char* name) const;
    static bool IsValidGroup(int32_t group) { return group >= 0 && group < kGroupCount; }
    void CallResetHooks();

    std::vector<SStakeGroup> m_Groups;  // always kGroupCount entries
    float m_Values[kGroupCount][kMaxHandles] = {};
};

extern CGameSettings g_GameSettings;
