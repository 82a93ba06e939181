// CHighScores: the table of best scores shown between games.
//
// Kept sorted (highest first; a new entry goes below those with an equal score), holding at most
// its capacity, and never empty: missing places are filled with invented entries under built-in
// first names. Entries may carry a lifetime in seconds of running time, counted down at every
// save, after which they are removed and their place refilled. Kept in "HighScores.dat" under
// the data folder, plain little-endian.
//
// One engine-wide instance, g_HighScores, created with capacity 100.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/RecordBytes.h"

// Local date and time as eight unsigned 16-bit fields.
struct SDateTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;

    static SDateTime Now();
};

struct SHighScoreEntry {
    std::string name;
    SDateTime dateTime;
    int32_t score = 0;
    std::vector<int32_t> extraValues;  // stored with the entry; nothing in the game fills it
    int32_t lifetime = 0;              // seconds of running time left; 0: never expires
};

class CHighScores {
public:
    using DefaultEntryHook = void (*)(SHighScoreEntry* entry);

    static constexpr int32_t kInitialCapacity = 100;
    static constexpr const char* kFileName = "HighScores.dat";
    static constexpr const char* kUnknownName = "Unknown";
    static constexpr size_t kDefaultNameCount = 20;

    explicit CHighScores(int32_t capacity = kInitialCapacity);

    static const char* const* DefaultNames();  // the twenty built-in first names

    // "<data folder>/<file>" ("HighScores.dat" when null). Load is always true: a missing or
    // unreadable file yields a generated table, a damaged one the entries before the damage (it
    // is reported and kept aside as "<file>.damaged"). Save is false for an empty
    // table or when the file cannot be written; the previous file then stays as it was.
    bool Load(const char* fileName = nullptr);
    bool Save(const char* fileName = nullptr);
    ERecordStatus LoadFrom(const std::string& path);
    bool SaveTo(const std::string& path);
    // Replaces the table by the entries of a file image (up to any damage), without touching any
    // file and without filling an empty table.
    ERecordStatus LoadImage(const std::vector<uint8_t>& bytes);
    // The file image of the table as it stands.
    std::vector<uint8_t> Encode() const;

    // Adds an entry dated now; a null, empty or refused name is stored as "Unknown". Returns the
    // entry, or null when it did not make the table.
    SHighScoreEntry* Add(const char* name, int32_t score, int32_t lifetime);
    void SetCapacity(int32_t capacity);
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t Count() const { return static_cast<int32_t>(m_Entries.size()); }

    SHighScoreEntry* GetEntry(int32_t index) const;
    int32_t IndexOf(const SHighScoreEntry* entry) const;
    // The position a new score would take, or -1 when it would not enter the table.
    int32_t GetRankForScore(int32_t score);

    static const char* GetName(const SHighScoreEntry* entry);
    static int32_t GetScore(const SHighScoreEntry* entry);
    static const SDateTime* GetDateTime(const SHighScoreEntry* entry);
    static int32_t GetLifetime(const SHighScoreEntry* entry);
    static void SetLifetime(SHighScoreEntry* entry, int32_t seconds);

    void SetDefaultEntryHook(DefaultEntryHook hook) { m_Hook = hook; }
    void Clear() { m_Entries.clear(); }

private:
    void Sort();
    void TrimToCapacity();
    void GenerateDefaults();
    void AgeAndRefill();
    const char* DrawName(const char* avoid, std::vector<const char*>& pool) const;

    std::vector<std::unique_ptr<SHighScoreEntry>> m_Entries;
    int32_t m_Capacity;
    uint32_t m_LastSaveTick;
    DefaultEntryHook m_Hook = nullptr;
};

extern CHighScores g_HighScores;
