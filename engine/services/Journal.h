// CJournal: the cabinet's audit record.
//
// A fixed list of named categories ("Game Launches", "CashIn", "Questions", ...), each with a
// total and any number of named sub-counts, kept across restarts in "Journal.dat" under the data
// folder (scrambled with the engine's keystream) and exported for the operator as
// "output/journal.txt" and "output/journal.csv".
//
// Category names match by their beginning, ignoring case: a category matches every name that
// begins with the category's name. Sub-names match whole, ignoring case: "OfferTakenCash" is its
// own count, never folded into an "OfferTaken" recorded before it. Files written while sub-names
// matched by their beginning load unchanged, each stored entry with its own value.
//
// One engine-wide instance, g_Journal. Other instances (tests, tools) may load, save and export
// any path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/RecordBytes.h"

// One count of a category. The first entry of every category has no sub-name and is the total.
struct SJournalEntry {
    std::string subName;
    int32_t value = 0;
};

struct SJournalCategory {
    const char* name;  // the registration table's text, not copied
    std::vector<SJournalEntry> entries;
};

class CJournal {
public:
    enum : int32_t { RECORD_SET = 0, RECORD_SET_ALSO = 1, RECORD_GET = 2, RECORD_ADD = 3 };

    static constexpr const char* kFileName = "Journal.dat";
    static constexpr const char* kTextExportName = "journal.txt";
    static constexpr const char* kCommaExportName = "journal.csv";
    // The product's notice, written at the head of every journal file and checked when one is
    // read. Stored files depend on it: never change it.
    static constexpr const char* kNoticeText =
        "Gravebeat operator journal. Confidential audit record of this cabinet; "
        "not to be altered.";
    static constexpr size_t kMaxCategories = 1024;
    static constexpr int32_t kMaxKeyLength = 1280;
    static constexpr int32_t kMaxTextLength = 1023;  // notice, version, category names
    static constexpr int32_t kMaxSubNameLength = 511;
    static constexpr size_t kFormattedSize = 512;

    // An empty journal with the categories of the game.
    CJournal();
    // An empty journal with the given categories (null or empty names are skipped; the texts
    // must outlive the journal).
    explicit CJournal(const std::vector<const char*>& categoryNames);

    static const std::vector<const char*>& BuiltInCategories();

    // Appends a category; refused for a null or empty name, and for a name with which an
    // existing category's name begins (ignoring case).
    bool RegisterCategory(const char* name);

    // Modes 0 and 1 set, 3 adds, 2 only looks the category up; true when a category matched.
    // A null or empty sub-name means the category's total.
    bool Record(int32_t mode, const char* name, const char* subName, int32_t value);
    // The entries of the category matching `name` (the total first), or null.
    const std::vector<SJournalEntry>* GetEntries(const char* name) const;

    bool Count(const char* name) { return Record(RECORD_ADD, name, nullptr, 1); }
    bool CountSub(const char* name, const char* subName) {
        return Record(RECORD_ADD, name, subName, 1);
    }
    bool Add(const char* name, int32_t value) { return Record(RECORD_ADD, name, nullptr, value); }
    bool AddSub(const char* name, const char* subName, int32_t value) {
        return Record(RECORD_ADD, name, subName, value);
    }
    // Counts 1 under the sub-name `prefix` followed by the formatted text (cut to 511 bytes).
    bool CountFormatted(const char* name, const char* prefix, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // "<data folder>/<file>" ("Journal.dat" when null). Load merges a file into the categories
    // and is true when it was read; a missing or foreign file changes nothing, a damaged one is
    // reported, kept aside as "<file>.damaged" and changes nothing either. Save is true when
    // written; a failed save leaves the previous file as it was.
    bool Load(const char* fileName = nullptr);
    bool Save(const char* fileName = nullptr);
    ERecordStatus LoadFrom(const std::string& path);
    bool SaveTo(const std::string& path);
    // Merges a file image (as Load does, without touching any file or reporting anything).
    ERecordStatus LoadImage(const std::vector<uint8_t>& bytes);
    // The file image of the journal with a fresh random key; raises the journal number once
    // per run that recorded anything.
    std::vector<uint8_t> Encode();

    // Writes "<data folder>/output/journal.txt" and ".csv", after merging the named journal file
    // first when one is given (the journal's own notice, version and number are kept).
    bool Export(const char* fileName = nullptr);
    bool ExportTo(const std::string& outputFolder);

    // The export texts, as written by Export.
    std::string FormatText() const;
    std::string FormatComma() const;

    const std::vector<SJournalCategory>& Categories() const { return m_Categories; }
    int32_t GetJournalNumber() const { return m_JournalNumber; }
    const std::string& GetNoticeText() const { return m_NoticeText; }
    // The version text read from the file, or the running program's while none was read.
    std::string GetVersionText() const;
    bool IsChanged() const { return m_Changed; }

    // A file image as stored, every category included (LoadImage keeps only the categories this
    // program registers): for tools that must show an operator everything a file holds.
    struct SParsedCategory {
        std::string name;
        std::vector<SJournalEntry> entries;  // sub-name empty: the total
    };
    struct SParsedJournal {
        std::string notice;
        std::string version;
        int32_t journalNumber = 0;
        std::vector<SParsedCategory> categories;
    };
    static ERecordStatus Parse(const std::vector<uint8_t>& bytes, SParsedJournal& parsed);

private:
    SJournalCategory* FindCategory(const char* name);
    const SJournalCategory* FindCategory(const char* name) const;
    std::string Header() const;
    static std::string PathIn(const char* fileName);

    std::vector<SJournalCategory> m_Categories;
    std::string m_NoticeText = kNoticeText;
    std::string m_VersionText;
    int32_t m_JournalNumber = 0;
    bool m_Changed = false;
    bool m_Bumped = false;
};

extern CJournal g_Journal;
