// QuestionBank: the reader of the question database (layout in QuestionDatabase.h).
//
// Loaded once at scene set-up from a RAR archive's member "DataFile" (path ending ".dpk"), a zip
// file's member "DataFile" (".zip") or a plain file, then asked for one question at a time by
// group name and index. The file stays in memory unscrambled; loading walks the groups once to
// build the group table, checks every length against the end of the buffer and notes where each
// record starts, so a selection later goes straight to a record already known to lie inside the
// buffer. Only the selected question is copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QuestionBank {
public:
    static constexpr const char* kModule = "QuestionBank";
    static constexpr const char* kMemberName = "DataFile";
    static constexpr int kCommentBufferSize = 16384;
    static constexpr size_t kPasswordBufferSize = 1024;

    // True when the bank is usable. Failures are reported through CEng::ReportError.
    bool Load(const char* path, const char* password);

    // Question count of the first group named exactly groupName; 0 when there is none.
    int32_t Count(const char* groupName) const;
    // Position in the group table of the first group named exactly groupName; -1 when none.
    int32_t FindGroup(const char* groupName) const;

    // Makes record `index` of the group the current question. False, with the current question
    // unchanged, when there is no such group or index.
    bool Select(const char* groupName, int32_t index);

    // Field n of the current question (0 question, 1 correct answer, 2.. wrong answers), or null.
    const char* Field(int32_t n) const;
    // Its length in bytes (a damaged text may hold NUL bytes that Field's text stops at); 0 for
    // no such field.
    size_t FieldLength(int32_t n) const;
    int32_t FieldCount() const;

    // Sum of all groups' question counts.
    int64_t TotalQuestions() const { return m_TotalQuestions; }

    // The group table, in file order (for tools).
    int32_t GroupCount() const { return static_cast<int32_t>(m_Groups.size()); }
    const char* GroupName(int32_t group) const;
    int32_t GroupQuestionCount(int32_t group) const;
    // Like Select, by position in the group table (names may repeat).
    bool SelectAt(int32_t group, int32_t index);

    // Reads a database file's bytes by the path rules of Load (archive member or plain file).
    // Sets *error and returns false on failure; reports nothing.
    static bool ReadFileBytes(const char* path, const char* password, std::vector<uint8_t>& bytes,
                              std::string* error);

    // Takes a whole database file (key, scrambled body). Sets *error and returns false when the
    // file is unreadable; reports nothing. The bank is empty after a failure.
    bool LoadBytes(std::vector<uint8_t> file, std::string* error);

private:
    struct GroupEntry {
        std::string name;
        int32_t count = 0;
        size_t firstRecord = 0;  // index of the group's first record in m_RecordOffsets
    };

    void Clear();

    std::vector<uint8_t> m_Buffer;
    std::vector<GroupEntry> m_Groups;
    // Where every record starts in m_Buffer, all groups' records in file order.
    std::vector<size_t> m_RecordOffsets;
    int64_t m_TotalQuestions = 0;
    std::vector<std::string> m_Current;
};
