// CJournal: categories and counts, Journal.dat and the operator's exports.
#include "engine/services/Journal.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/AtomicFile.h"

// The engine-wide journal, built with the built-in categories.
CJournal g_Journal;

namespace {

constexpr const char* kModule = "CJournal";

// Counts wrap like the 32-bit integers they are stored as, instead of overflowing.
int32_t WrappingAdd(int32_t a, int32_t b) {
    // Example: INT32_MAX plus 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// True when `text` begins with `prefix`, ignoring case.
bool BeginsWith(const std::string& text, const char* prefix) {
    // A text shorter than the prefix never matches.
    const size_t length = strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first call only measures; it walks a copy because a va_list can be walked once.
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length, a format error, gives an empty string.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        // size + 1 lets vsnprintf write its terminator into the slot std::string keeps after its
        // characters.
        vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

}  // namespace

const std::vector<const char*>& CJournal::BuiltInCategories() {
    // The order here is the order of categories in journal files and exports.
    static const std::vector<const char*> names = {
        "Game Launches", "Game Exits", "Total Game Plays", "Game Plays", "Questions",
        "Game Duration", "Slush", "BonusOffered", "EndGame", "CashIn", "CashOut",
        // Runs found interrupted at the next boot (a marker file left behind).
        "Game Interrupted",
        // Prizes the platform did not pay at once: unpaid, paid late, of unknown outcome.
        "Prize Payments",
        // Prices of play the platform may or may not have taken (no answer came).
        "Stake Charges"};
    return names;
}

CJournal::CJournal() : CJournal(BuiltInCategories()) {}

CJournal::CJournal(const std::vector<const char*>& categoryNames) {
    // At most kMaxCategories names are looked at; skipped and refused ones count towards that
    // limit too.
    for (size_t i = 0; i < categoryNames.size() && i < kMaxCategories; ++i) {
        RegisterCategory(categoryNames[i]);
    }
}

bool CJournal::RegisterCategory(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    const size_t length = strlen(name);
    for (const SJournalCategory& category : m_Categories) {
        // Only the first strlen(name) characters are compared, so a new name is refused when an
        // existing one begins with it: with "Game Plays" registered, "Game" is refused while "Game
        // Plays Bonus" is accepted.
        if (strncasecmp(category.name, name, length) == 0) {
            return false;
        }
    }
    // Every category starts with one unnamed entry, the total, which Record reaches as entries[0].
    m_Categories.push_back({name, {SJournalEntry{}}});
    return true;
}

SJournalCategory* CJournal::FindCategory(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const std::string given = name;
    for (SJournalCategory& category : m_Categories) {
        // The first category in registration order whose name begins the given one wins: "Game
        // Plays (level 2)" finds "Game Plays".
        if (BeginsWith(given, category.name)) {
            return &category;
        }
    }
    return nullptr;
}

const SJournalCategory* CJournal::FindCategory(const char* name) const {
    // The const lookup calls the other one, which modifies nothing.
    return const_cast<CJournal*>(this)->FindCategory(name);
}

const std::vector<SJournalEntry>* CJournal::GetEntries(const char* name) const {
    const SJournalCategory* category = FindCategory(name);
    return category != nullptr ? &category->entries : nullptr;
}

bool CJournal::Record(int32_t mode, const char* name, const char* subName, int32_t value) {
    SJournalCategory* category = FindCategory(name);
    if (category == nullptr) {
        return false;
    }
    // A lookup only: the journal is not marked changed.
    if (mode == RECORD_GET) {
        return true;
    }
    // Set for every other mode; it makes the next Encode raise the journal number.
    m_Changed = true;
    int32_t& total = category->entries[0].value;
    const bool set = mode == RECORD_SET || mode == RECORD_SET_ALSO;
    // An empty sub-name would be stored as the total's empty name and come back as the total:
    // it counts as no sub-name.
    if (subName == nullptr || subName[0] == '\0') {
        if (set) {
            total = value;
        } else if (mode == RECORD_ADD) {
            total = WrappingAdd(total, value);
        }
        return true;
    }
    const std::string given = subName;
    for (size_t i = 1; i < category->entries.size(); ++i) {
        SJournalEntry& entry = category->entries[i];
        // The whole sub-name: a stored name that is only the beginning of the given one is
        // another count (matching by the beginning filed "OfferTakenCash" under "OfferTaken").
        if (strcasecmp(given.c_str(), entry.subName.c_str()) == 0) {
            // Example: total 5 and "A" at 2; adding 3 under "A" leaves "A" at 5 and the total at
            // 8.
            if (set) {
                entry.value = value;
            } else if (mode == RECORD_ADD) {
                entry.value = WrappingAdd(entry.value, value);
            }
            total = WrappingAdd(total, value);
            return true;
        }
    }
    // A new sub-count under RECORD_SET leaves the total alone, so LoadImage can set a stored total
    // and then its stored sub-counts without counting them twice; RECORD_SET_ALSO and RECORD_ADD
    // add the value to the total as well.
    if (mode != RECORD_SET) {
        total = WrappingAdd(total, value);
    }
    // New sub-counts go after existing ones, so files and exports list them in order of first use.
    category->entries.push_back({given, value});
    return true;
}

bool CJournal::CountFormatted(const char* name, const char* prefix, const char* format, ...) {
    char subName[kFormattedSize];
    // used is the prefix's full length; when it fills the buffer the format is skipped, snprintf
    // having already cut the prefix to 511 bytes.
    const int used = snprintf(subName, sizeof subName, "%s", prefix != nullptr ? prefix : "");
    if (format != nullptr && used >= 0 && static_cast<size_t>(used) < sizeof subName) {
        va_list args;
        va_start(args, format);
        // The formatted text is cut at the end of the buffer, keeping the sub-name within 511
        // bytes.
        vsnprintf(subName + used, sizeof subName - static_cast<size_t>(used), format, args);
        va_end(args);
    }
    // An empty result counts towards the total, as Record treats any empty sub-name.
    return Record(RECORD_ADD, name, subName, 1);
}

std::string CJournal::GetVersionText() const {
    return m_VersionText.empty() ? CEng::ApplicationVersion() : m_VersionText;
}

std::vector<uint8_t> CJournal::Encode() {
    // A new key is drawn for every image.
    const SRecordKey key = SRecordKey::Draw();
    CRecordWriter writer;
    // The key position, length and bytes go out before SetKey, unscrambled, so a reader can take
    // them before anything else.
    writer.WriteInt32(key.position);
    writer.WriteInt32(static_cast<int32_t>(key.bytes.size()));
    writer.WriteBytes(key.bytes.data(), key.bytes.size());
    // Every byte written after this is scrambled with the key.
    writer.SetKey(key.bytes, key.position);
    // The constant notice and the running program's version are written, not the ones last read
    // from a file.
    writer.WriteText(kNoticeText);
    writer.WriteText(CEng::ApplicationVersion());
    // m_Bumped stays set for the rest of the run, so a journal loaded as 7 that records anything
    // is saved as 8, and later saves in the same run write 8 again.
    if (m_Changed && !m_Bumped) {
        m_JournalNumber = WrappingAdd(m_JournalNumber, 1);
        m_Bumped = true;
    }
    writer.WriteInt32(m_JournalNumber);
    // Every registered category is written, including those never recorded, with a zero total.
    writer.WriteInt32(static_cast<int32_t>(m_Categories.size()));
    for (const SJournalCategory& category : m_Categories) {
        writer.WriteText(category.name);
        writer.WriteInt32(static_cast<int32_t>(category.entries.size()));
        for (size_t i = 0; i < category.entries.size(); ++i) {
            // The total is stored without a sub-name.
            writer.WriteText(i == 0 ? std::string() : category.entries[i].subName);
            writer.WriteInt32(category.entries[i].value);
        }
    }
    return writer.Bytes();
}

ERecordStatus CJournal::Parse(const std::vector<uint8_t>& bytes, SParsedJournal& parsed) {
    CRecordReader reader(bytes);
    int32_t position = 0;
    int32_t keyLength = 0;
    // The key length is bounded before the key is allocated, so a corrupt length cannot ask for
    // more than kMaxKeyLength bytes.
    if (!reader.ReadInt32(position) || !reader.ReadInt32(keyLength) || keyLength < 0 ||
        keyLength > kMaxKeyLength) {
        return ERecordStatus::Damaged;
    }
    std::vector<uint8_t> key(static_cast<size_t>(keyLength));
    if (!reader.ReadBytes(key.data(), key.size())) {
        return ERecordStatus::Damaged;
    }
    // Every byte after the key is read unscrambled with it.
    reader.SetKey(std::move(key), position);
    // A notice length out of range means another kind of file; one running past the end, damage.
    int32_t noticeLength = 0;
    // The notice is read as a length and bytes rather than with ReadText, so an out-of-range
    // length can be told apart as Foreign.
    if (!reader.ReadInt32(noticeLength)) {
        return ERecordStatus::Damaged;
    }
    if (noticeLength < 0 || noticeLength > kMaxTextLength) {
        return ERecordStatus::Foreign;
    }
    parsed.notice.resize(static_cast<size_t>(noticeLength));
    if (!reader.ReadBytes(parsed.notice.data(), parsed.notice.size())) {
        return ERecordStatus::Damaged;
    }
    // The notice must equal kNoticeText exactly in length and, ignoring case, in every character.
    if (parsed.notice.size() != strlen(kNoticeText) ||
        strncasecmp(parsed.notice.c_str(), kNoticeText, parsed.notice.size()) != 0 ||
        parsed.notice.find('\0') != std::string::npos) {
        return ERecordStatus::Foreign;
    }
    int32_t categoryCount = 0;
    if (!reader.ReadText(parsed.version, kMaxTextLength) ||
        !reader.ReadInt32(parsed.journalNumber) ||
        // Each category takes at least its name length and its entry count.
        !reader.ReadCount(categoryCount, 8)) {
        return ERecordStatus::Damaged;
    }
    // Records are appended as they are read, so memory grows with what the file really holds.
    for (int32_t c = 0; c < categoryCount; ++c) {
        // On a Damaged return parsed keeps what was read so far, including a half-read category;
        // LoadImage discards it.
        SParsedCategory& category = parsed.categories.emplace_back();
        int32_t entryCount = 0;
        // Each entry takes at least its sub-name length and its value.
        if (!reader.ReadText(category.name, kMaxTextLength) || !reader.ReadCount(entryCount, 8)) {
            return ERecordStatus::Damaged;
        }
        for (int32_t e = 0; e < entryCount; ++e) {
            SJournalEntry& entry = category.entries.emplace_back();
            // Sub-names are limited to kMaxSubNameLength, category names to kMaxTextLength.
            if (!reader.ReadText(entry.subName, kMaxSubNameLength) ||
                !reader.ReadInt32(entry.value)) {
                return ERecordStatus::Damaged;
            }
        }
    }
    return ERecordStatus::Loaded;
}

ERecordStatus CJournal::LoadImage(const std::vector<uint8_t>& bytes) {
    // The whole file is checked before anything is applied, so a damaged file changes nothing.
    SParsedJournal parsed;
    const ERecordStatus status = Parse(bytes, parsed);
    if (status != ERecordStatus::Loaded) {
        return status;
    }
    // Loading is not recording: it does not count towards raising the journal number.
    const bool changed = m_Changed;
    m_NoticeText = parsed.notice;
    m_VersionText = parsed.version;
    m_JournalNumber = parsed.journalNumber;
    for (const SParsedCategory& stored : parsed.categories) {
        const SJournalCategory* match = nullptr;
        for (const SJournalCategory& category : m_Categories) {
            // Stored categories match registered ones by their whole name, ignoring case, not by
            // their beginning.
            if (strcasecmp(category.name, stored.name.c_str()) == 0) {
                match = &category;
                break;
            }
        }
        if (match == nullptr) {
            continue;  // a category this program does not keep
        }
        const char* name = match->name;
        for (const SJournalEntry& entry : stored.entries) {
            // An empty stored sub-name is the total and goes in as null, so Record sets
            // entries[0]; the stored sub-counts follow it under RECORD_SET.
            Record(RECORD_SET, name, entry.subName.empty() ? nullptr : entry.subName.c_str(),
                   entry.value);
        }
    }
    // Restores the flag that the Record calls of the merge have set.
    m_Changed = changed;
    return ERecordStatus::Loaded;
}

ERecordStatus CJournal::LoadFrom(const std::string& path) {
    // A journal file that cannot be read leaves the counts as they are.
    return LoadRecordFile(
        kModule, path, [this](const std::vector<uint8_t>& bytes) { return LoadImage(bytes); },
        [] {});
}

bool CJournal::SaveTo(const std::string& path) {
    return AtomicFile::WriteWholeFile(path, Encode());
}

std::string CJournal::PathIn(const char* fileName) {
    return std::string(CEng::DataFolder()) + "/" + (fileName != nullptr ? fileName : kFileName);
}

bool CJournal::Load(const char* fileName) {
    // Only a fully read journal gives true; Foreign and Damaged both give false.
    return LoadFrom(PathIn(fileName)) == ERecordStatus::Loaded;
}

bool CJournal::Save(const char* fileName) {
    return SaveTo(PathIn(fileName));
}

std::string CJournal::Header() const {
    // Gives " <notice> v<version>, Journal v<number>", with a leading space.
    return Printf(" %s v%s, Journal v%ld", m_NoticeText.c_str(), GetVersionText().c_str(),
                  static_cast<long>(m_JournalNumber));
}

std::string CJournal::FormatText() const {
    const std::string header = Header();
    // The dash rules are one character longer than the header.
    const std::string dashes(header.size() + 1, '-');
    std::string text = dashes + "\n" + header + "\n" + dashes + "\n";
    for (const SJournalCategory& category : m_Categories) {
        const std::vector<SJournalEntry>& entries = category.entries;
        // A category without sub-counts takes one line with its total; others give the total line
        // and then one line per sub-count, its sub-name in parentheses.
        if (entries.size() == 1) {
            text += Printf("%s ( %ld )\n", category.name, static_cast<long>(entries[0].value));
            continue;
        }
        text += Printf("%s ( %d )\n", category.name, entries[0].value);
        for (size_t i = 1; i < entries.size(); ++i) {
            text += Printf("%s ( %s ), %d\n", category.name, entries[i].subName.c_str(),
                           entries[i].value);
        }
    }
    text += dashes + "\n";
    return text;
}

std::string CJournal::FormatComma() const {
    // The same rows as FormatText, separated by commas, without dash rules.
    std::string text = Header() + "\n";
    for (const SJournalCategory& category : m_Categories) {
        const std::vector<SJournalEntry>& entries = category.entries;
        if (entries.size() == 1) {
            text += Printf("%s,%ld\n", category.name, static_cast<long>(entries[0].value));
            continue;
        }
        text += Printf("%s, %d\n", category.name, entries[0].value);
        for (size_t i = 1; i < entries.size(); ++i) {
            text += Printf("%s ( %s ),%d\n", category.name, entries[i].subName.c_str(),
                           entries[i].value);
        }
    }
    return text;
}

bool CJournal::ExportTo(const std::string& outputFolder) {
    const std::string textPath = outputFolder + "/" + kTextExportName;
    const std::string commaPath = outputFolder + "/" + kCommaExportName;
    // When the text write fails the comma export is not tried.
    if (!AtomicFile::WriteWholeFile(textPath, FormatText()) ||
        !AtomicFile::WriteWholeFile(commaPath, FormatComma())) {
        // Never leave one export without the other.
        remove(textPath.c_str());
        // Removing both paths also deletes any older exports left there.
        remove(commaPath.c_str());
        return false;
    }
    return true;
}

bool CJournal::Export(const char* fileName) {
    const std::string outputFolder = std::string(CEng::DataFolder()) + "/output";
    // mkdir's result is not checked: a folder that already exists is fine, and one that cannot be
    // made makes the writes fail.
    mkdir(outputFolder.c_str(), 0755);
    if (fileName == nullptr) {
        return ExportTo(outputFolder);
    }
    // Only the notice, version and number are saved and restored; the merged counts stay in the
    // journal.
    const std::string notice = m_NoticeText;
    const std::string version = m_VersionText;
    const int32_t number = m_JournalNumber;
    // A file that does not load in full produces no export.
    bool ok = LoadFrom(PathIn(fileName)) == ERecordStatus::Loaded;
    ok = ok && ExportTo(outputFolder);
    m_NoticeText = notice;
    m_VersionText = version;
    m_JournalNumber = number;
    return ok;
}
