// CHighScores: sorting, capacity, lifetimes, generated entries and HighScores.dat.
#include "engine/services/HighScores.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>

#include "engine/core/AtomicFile.h"
#include "engine/core/EngineClock.h"
#include "engine/core/NameFilter.h"

CHighScores g_HighScores;

namespace {

constexpr const char* kModule = "CHighScores";

constexpr const char* kDefaultNames[CHighScores::kDefaultNameCount] = {
    "Anna", "Ben", "Carla", "Dylan", "Eve",   "Fergus", "Greta", "Hugo", "Iris", "Jack",
    "Kim",  "Leo", "Mabel", "Nina",  "Oscar", "Pippa",  "Quinn", "Rosa", "Sam",  "Tom"};

}  // namespace

// Fills every field from one gettimeofday reading, so the millisecond belongs to the same moment
// as the rest.
SDateTime SDateTime::Now() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    const time_t seconds = tv.tv_sec;
    struct tm local {};
    // localtime_r writes into the local struct instead of shared static storage; tm_year counts
    // from 1900 and tm_mon from 0, hence the offsets below, and tm_wday is 0 for Sunday.
    localtime_r(&seconds, &local);
    SDateTime now;
    now.year = static_cast<uint16_t>(local.tm_year + 1900);
    now.month = static_cast<uint16_t>(local.tm_mon + 1);
    now.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    now.day = static_cast<uint16_t>(local.tm_mday);
    now.hour = static_cast<uint16_t>(local.tm_hour);
    now.minute = static_cast<uint16_t>(local.tm_min);
    now.second = static_cast<uint16_t>(local.tm_sec);
    // Microseconds divided by 1000 give 0 to 999.
    now.millisecond = static_cast<uint16_t>(tv.tv_usec / 1000);
    return now;
}

// A negative capacity is clamped to 0. The save tick starts at construction, so the first save
// ages lifetimes by the running time since then.
CHighScores::CHighScores(int32_t capacity)
    : m_Capacity(std::max(capacity, 0)), m_LastSaveTick(EngineClock::TickCount()) {}

const char* const* CHighScores::DefaultNames() {
    return kDefaultNames;
}

void CHighScores::Sort() {
    // Stable: entries of equal score keep their order, so a new entry stays below older ones.
    std::stable_sort(m_Entries.begin(), m_Entries.end(),
                     [](const auto& a, const auto& b) { return a->score > b->score; });
}

// Removes from the end, which after Sort holds the lowest scores, the newest of equal ones last.
void CHighScores::TrimToCapacity() {
    while (static_cast<int32_t>(m_Entries.size()) > m_Capacity) {
        m_Entries.pop_back();
    }
}

SHighScoreEntry* CHighScores::Add(const char* name, int32_t score, int32_t lifetime) {
    auto entry = std::make_unique<SHighScoreEntry>();
    // Null, empty and names refused by IsOffensiveName all become kUnknownName; the filter only
    // sees non-empty text.
    const bool refused = name == nullptr || name[0] == '\0' || IsOffensiveName(name);
    entry->name = refused ? kUnknownName : name;
    entry->dateTime = SDateTime::Now();
    entry->score = score;
    entry->lifetime = lifetime;
    SHighScoreEntry* added = entry.get();
    m_Entries.push_back(std::move(entry));
    // After the stable sort the new entry sits below every older entry of the same score. Example:
    // in a full table of 100 whose lowest score is 50, a new 50 lands at index 100, TrimToCapacity
    // drops it and Add returns null, while a 51 enters above the old 50s.
    Sort();
    TrimToCapacity();
    // The raw pointer kept before the move is the only handle left, since the unique_ptr now
    // belongs to the vector.
    return IndexOf(added) >= 0 ? added : nullptr;
}

void CHighScores::SetCapacity(int32_t capacity) {
    // Sorting first makes the trim drop the lowest scores rather than whatever happens to be last;
    // capacity 0 empties the table.
    Sort();
    m_Capacity = std::max(capacity, 0);
    TrimToCapacity();
}

SHighScoreEntry* CHighScores::GetEntry(int32_t index) const {
    // Indices at or past the capacity give null even when more entries are held, as after
    // LoadImage of a longer file.
    if (index < 0 || index >= m_Capacity || index >= Count()) {
        return nullptr;
    }
    return m_Entries[static_cast<size_t>(index)].get();
}

// Linear search by address; null, or an entry no longer in the table (such as one just trimmed),
// gives -1.
int32_t CHighScores::IndexOf(const SHighScoreEntry* entry) const {
    for (size_t i = 0; entry != nullptr && i < m_Entries.size(); ++i) {
        if (m_Entries[i].get() == entry) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t CHighScores::GetRankForScore(int32_t score) {
    Sort();
    // Only the first capacity places are examined; the first strictly lower score gives the rank,
    // so a tie ranks below the entries it ties with, as Add places it. Example: a full table whose
    // lowest score is 50 gives -1 for 50 and the index of the first 50 for 51.
    for (int32_t i = 0; i < Count() && i < m_Capacity; ++i) {
        if (m_Entries[static_cast<size_t>(i)]->score < score) {
            return i;
        }
    }
    // A table that is not full takes any score at its end.
    return Count() < m_Capacity ? Count() : -1;
}

// These accessors accept null: a null entry gives null or 0, and SetLifetime ignores it.
const char* CHighScores::GetName(const SHighScoreEntry* entry) {
    return entry != nullptr ? entry->name.c_str() : nullptr;
}

int32_t CHighScores::GetScore(const SHighScoreEntry* entry) {
    return entry != nullptr ? entry->score : 0;
}

const SDateTime* CHighScores::GetDateTime(const SHighScoreEntry* entry) {
    return entry != nullptr ? &entry->dateTime : nullptr;
}

int32_t CHighScores::GetLifetime(const SHighScoreEntry* entry) {
    return entry != nullptr ? entry->lifetime : 0;
}

void CHighScores::SetLifetime(SHighScoreEntry* entry, int32_t seconds) {
    if (entry != nullptr) {
        entry->lifetime = seconds;
    }
}

const char* CHighScores::DrawName(const char* avoid, std::vector<const char*>& pool) const {
    // Draws from the pool without putting back, refilling it with every name once it is empty.
    if (pool.empty()) {
        pool.assign(kDefaultNames, kDefaultNames + kDefaultNameCount);
    }
    size_t index = CEng::Random(static_cast<uint32_t>(pool.size()));
    // The comparison is by pointer, which works because pools are filled from kDefaultNames only;
    // with one name left the avoided name may still come.
    if (avoid != nullptr && pool.size() > 1 && pool[index] == avoid) {
        // Moves on by one plus a random offset, wrapping round the pool, to step off the avoided
        // name.
        index = (index + 1 + CEng::Random(static_cast<uint32_t>(pool.size() - 1))) % pool.size();
    }
    const char* name = pool[index];
    // Erasing leaves the remaining names for the caller's next draws from the same pool.
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
    return name;
}

void CHighScores::GenerateDefaults() {
    // Discards every entry, player scores included.
    m_Entries.clear();
    // At least twenty are made, so a small table still draws from the full set of names; the
    // surplus is trimmed as it goes.
    const int32_t count = std::max<int32_t>(m_Capacity, kDefaultNameCount);
    // Scores count down by one from the capacity rounded down to tens plus 10: capacity 100 gives
    // 110 down to 11, capacity 5 gives 10 down to -9, of which 10 to 6 remain. With capacity 0
    // each entry is trimmed at once and the table stays empty.
    int32_t score = (m_Capacity / 10) * 10 + 10;
    // One pool per block of twenty entries, so no name repeats within a block.
    std::vector<const char*> pool;
    for (int32_t i = 0; i < count; ++i, --score) {
        if (i % kDefaultNameCount == 0) {
            pool.assign(kDefaultNames, kDefaultNames + kDefaultNameCount);
        }
        const char* name = DrawName(nullptr, pool);
        auto entry = std::make_unique<SHighScoreEntry>();
        entry->name = name;
        entry->dateTime = SDateTime::Now();
        entry->score = score;
        SHighScoreEntry* added = entry.get();
        m_Entries.push_back(std::move(entry));
        Sort();
        TrimToCapacity();
        // The hook sees only entries that stayed in the table.
        if (m_Hook != nullptr && IndexOf(added) >= 0) {
            m_Hook(added);
        }
    }
}

void CHighScores::AgeAndRefill() {
    const uint32_t now = EngineClock::TickCount();
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
    // Example: last save at 5000 and now 12750 give 7 seconds, and the saved tick moves to 12000
    // so the 750 ms count next time.
    const uint32_t seconds = (now - m_LastSaveTick) / 1000u;
    // Only whole seconds are taken off; the rest carries over to the next save.
    m_LastSaveTick += seconds * 1000u;
    std::erase_if(m_Entries, [seconds](const std::unique_ptr<SHighScoreEntry>& entry) {
        if (entry->lifetime == 0) {
            return false;
        }
        // Computed in 64 bits so the subtraction cannot overflow; an entry reaching 0 or below is
        // removed, a negative lifetime at the first save.
        const int64_t left = static_cast<int64_t>(entry->lifetime) - seconds;
        entry->lifetime = static_cast<int32_t>(std::max<int64_t>(left, 0));
        return left <= 0;
    });
    Sort();
    // Refill below the last entry; a table that emptied completely starts at the default top.
    int32_t score = m_Entries.empty() ? (m_Capacity / 10) * 10 + 11 : m_Entries.back()->score;
    const char* previous = nullptr;
    std::vector<const char*> pool;
    // Refills to exactly the capacity, so no trim is needed; with capacity 0 nothing is added.
    while (Count() < m_Capacity) {
        // Each refill scores one below the previous, never under 1.
        score = std::max(score - 1, 1);
        auto entry = std::make_unique<SHighScoreEntry>();
        // Passing the previous name keeps two consecutive refills from sharing a name; one pool
        // serves the whole refill.
        previous = DrawName(previous, pool);
        entry->name = previous;
        entry->dateTime = SDateTime::Now();
        entry->score = score;
        SHighScoreEntry* added = entry.get();
        m_Entries.push_back(std::move(entry));
        // Unlike GenerateDefaults, the hook sees every refill, since none of them can be trimmed.
        if (m_Hook != nullptr) {
            m_Hook(added);
        }
    }
    Sort();
}

// Layout: entry count, then per entry the name, the eight date fields in declaration order, score,
// the extra count and values, and lifetime; LoadImage reads them in the same order.
std::vector<uint8_t> CHighScores::Encode() const {
    CRecordWriter writer;
    writer.WriteInt32(Count());
    for (const auto& entry : m_Entries) {
        writer.WriteText(entry->name);
        const SDateTime& d = entry->dateTime;
        for (uint16_t field :
             {d.year, d.month, d.dayOfWeek, d.day, d.hour, d.minute, d.second, d.millisecond}) {
            writer.WriteUInt16(field);
        }
        writer.WriteInt32(entry->score);
        writer.WriteInt32(static_cast<int32_t>(entry->extraValues.size()));
        for (int32_t value : entry->extraValues) {
            writer.WriteInt32(value);
        }
        writer.WriteInt32(entry->lifetime);
    }
    return writer.Bytes();
}

ERecordStatus CHighScores::LoadImage(const std::vector<uint8_t>& bytes) {
    // Cleared first, so a file damaged at its count leaves the table empty.
    m_Entries.clear();
    CRecordReader reader(bytes);
    int32_t count = 0;
    ERecordStatus status = ERecordStatus::Loaded;
    // A missing or negative count is damage and no entry is read.
    if (!reader.ReadInt32(count) || count < 0) {
        status = ERecordStatus::Damaged;
        count = 0;
    }
    // Entries are read one by one up to any damage; a count larger than the file is damage
    // found when the entries run out.
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<SHighScoreEntry>();
        SDateTime& d = entry->dateTime;
        int32_t extraCount = 0;
        bool ok = reader.ReadText(entry->name, INT32_MAX);
        for (uint16_t* field : {&d.year, &d.month, &d.dayOfWeek, &d.day, &d.hour, &d.minute,
                                &d.second, &d.millisecond}) {
            ok = ok && reader.ReadUInt16(*field);
        }
        // The 4 is the fewest bytes each extra value takes, one 32-bit integer.
        ok = ok && reader.ReadInt32(entry->score) && reader.ReadCount(extraCount, 4);
        if (ok) {
            entry->extraValues.resize(static_cast<size_t>(extraCount));
            for (int32_t& value : entry->extraValues) {
                ok = ok && reader.ReadInt32(value);
            }
        }
        ok = ok && reader.ReadInt32(entry->lifetime);
        // A partly read entry is dropped; the entries before it stay.
        if (!ok) {
            status = ERecordStatus::Damaged;
            break;
        }
        m_Entries.push_back(std::move(entry));
    }
    // The file may be in any order; the table is sorted but not trimmed, so a file longer than the
    // capacity keeps every entry.
    Sort();
    return status;
}

ERecordStatus CHighScores::LoadFrom(const std::string& path) {
    const ERecordStatus status = LoadRecordFile(
        kModule, path, [this](const std::vector<uint8_t>& bytes) { return LoadImage(bytes); },
        [this] { GenerateDefaults(); });
    // The table is never empty: a file that gave no entry at all counts as missing.
    if (m_Entries.empty()) {
        GenerateDefaults();
    }
    return status;
}

bool CHighScores::SaveTo(const std::string& path) {
    // An empty table is neither aged nor written.
    if (m_Entries.empty()) {
        return false;
    }
    // Aging before encoding stores the remaining lifetimes together with the refilled entries.
    AgeAndRefill();
    return AtomicFile::WriteWholeFile(path, Encode());
}

bool CHighScores::Load(const char* fileName) {
    // The load status is ignored, so Load returns true for missing and damaged files alike.
    LoadFrom(std::string(CEng::DataFolder()) + "/" + (fileName != nullptr ? fileName : kFileName));
    return true;
}

bool CHighScores::Save(const char* fileName) {
    return SaveTo(std::string(CEng::DataFolder()) + "/" +
                  (fileName != nullptr ? fileName : kFileName));
}
