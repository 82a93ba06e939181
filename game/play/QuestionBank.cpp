/*
 * Loads the scrambled question database into one buffer and serves questions from it.
 * ReadFileBytes takes the bytes from an archive member, a zip member or a plain file. LoadBytes
 * keeps them as m_Buffer, unscrambles the body in place with the file's own key, then walks groups
 * and records once with Cursor, keeping the group table and every record's offset. Select and
 * SelectAt later reread one record from its offset and copy its fields into m_Current, which Field
 * and FieldLength serve. Any load failure calls Clear, so the bank is either whole or empty.
 */
#include "game/play/QuestionBank.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/assets/ArchivePaths.h"
#include "engine/core/Eng.h"
#include "game/play/QuestionDatabase.h"

namespace {

// Reads the database front to back; every read is checked against the end of the buffer.
class Cursor {
public:
    // Holds a reference to the buffer, so the buffer must stay alive and unresized while a Cursor
    // reads it; reads and skips check the room left before moving.
    Cursor(const std::vector<uint8_t>& buffer, size_t at) : m_Buffer(buffer), m_At(at) {}

    size_t At() const { return m_At; }
    size_t Left() const { return m_Buffer.size() - m_At; }

    bool ReadInt(int32_t& value) {
        if (Left() < 4) {
            return false;
        }
        const uint8_t* p = m_Buffer.data() + m_At;
        // Little-endian: bytes 2C 01 00 00 read as 300, and FF FF FF FF as -1.
        value = static_cast<int32_t>(
            static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        m_At += 4;
        return true;
    }

    // Steps over `length` bytes; false when they do not all lie inside the buffer.
    bool Skip(int32_t length) {
        // A negative length is refused before the cast to size_t.
        if (length < 0 || static_cast<size_t>(length) > Left()) {
            return false;
        }
        m_At += static_cast<size_t>(length);
        return true;
    }

    // Steps over one question record: its field count, then each field's length and bytes.
    // Names what went wrong in *problem.
    bool SkipRecord(const char** problem) {
        int32_t fields = 0;
        if (!ReadInt(fields)) {
            *problem = "field count past the end of the file";
            return false;
        }
        if (fields < 0) {
            *problem = "negative field count";
            return false;
        }
        for (int32_t f = 0; f < fields; ++f) {
            int32_t length = 0;
            if (!ReadInt(length)) {
                *problem = "field length past the end of the file";
                return false;
            }
            // Skip fails both for a negative length and for one running past the end; the sign of
            // the length picks which message is given.
            if (!Skip(length)) {
                *problem =
                    length < 0 ? "negative field length" : "field text past the end of the file";
                return false;
            }
        }
        return true;
    }

private:
    const std::vector<uint8_t>& m_Buffer;
    size_t m_At;
};

bool EndsWith(const char* path, const char* suffix) {
    const size_t length = strlen(path);
    const size_t suffixLength = strlen(suffix);
    // The length check keeps memcmp from starting before the path when the suffix is longer than
    // the path.
    return length >= suffixLength &&
           memcmp(path + length - suffixLength, suffix, suffixLength) == 0;
}

bool ReadDiskFile(const char* path, std::vector<uint8_t>& bytes, std::string* error) {
    struct stat st {};
    // stat comes first so that a directory or other non-file is named as such before anything is
    // opened.
    if (stat(path, &st) != 0) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = std::string(path) + " is not a file";
        return false;
    }
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    // The size comes from seeking to the end. A 0-byte file reads nothing and succeeds here, and
    // is then refused as empty by ReadFileBytes.
    bool ok = fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? ftell(file) : -1;
    ok = ok && size >= 0 && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = size == 0 || fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    fclose(file);
    if (!ok) {
        // A failed read leaves no partial bytes behind.
        bytes.clear();
        *error = std::string("cannot read ") + path;
    }
    return ok;
}

}  // namespace

void QuestionBank::Clear() {
    m_Buffer.clear();
    m_Buffer.shrink_to_fit();
    m_Groups.clear();
    m_RecordOffsets.clear();
    m_RecordOffsets.shrink_to_fit();
    m_TotalQuestions = 0;
}

bool QuestionBank::ReadFileBytes(const char* path, const char* password,
                                 std::vector<uint8_t>& bytes, std::string* error) {
    std::string ignored;
    // A null error pointer is redirected to a local string, so every failure path can write its
    // message without a check.
    if (error == nullptr) {
        error = &ignored;
    }
    bytes.clear();
    if (path == nullptr) {
        *error = "no path";
        return false;
    }
    // The archive readers take the password from a fixed buffer; a longer one is cut.
    char passwordBuffer[kPasswordBufferSize] = {};
    // A password of 1024 characters or more keeps only its first 1023, and a null password becomes
    // the empty text.
    snprintf(passwordBuffer, sizeof passwordBuffer, "%s", password != nullptr ? password : "");
    try {
        // The suffix picks the reader and must match exactly one of these cases; any other path,
        // ".Dpk" included, is read from disk.
        if (EndsWith(path, ".dpk") || EndsWith(path, ".DPK")) {
            if (!ExtractArchiveMember(path, kMemberName, passwordBuffer, kCommentBufferSize,
                                      bytes)) {
                *error =
                    std::string("no member \"") + kMemberName + "\" could be read from " + path;
                bytes.clear();
                return false;
            }
        } else if (EndsWith(path, ".zip") || EndsWith(path, ".ZIP")) {
            if (!ExtractZipMember(path, kMemberName, passwordBuffer, bytes)) {
                *error =
                    std::string("no member \"") + kMemberName + "\" could be read from " + path;
                bytes.clear();
                return false;
            }
        } else if (!ReadDiskFile(path, bytes, error)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
        *error = std::string("out of memory reading ") + path;
        return false;
    }
    // Any reader that returns no bytes counts as a failure, so LoadBytes never gets an empty file
    // from here.
    if (bytes.empty()) {
        *error = std::string(path) + " is empty";
        return false;
    }
    return true;
}

bool QuestionBank::Load(const char* path, const char* password) {
    if (path == nullptr) {
        return false;
    }
    // The current question is dropped up front, so even a failed load leaves no question selected.
    m_Current.clear();
    std::vector<uint8_t> bytes;
    std::string error;
    // The bytes are moved into LoadBytes, which keeps them as the bank's buffer. A failure of
    // either step empties the bank and is reported once under kModule.
    if (!ReadFileBytes(path, password, bytes, &error) || !LoadBytes(std::move(bytes), &error)) {
        Clear();
        CEng::ReportError(kModule, "Question database %s not loaded: %s", path, error.c_str());
        return false;
    }
    return true;
}

bool QuestionBank::LoadBytes(std::vector<uint8_t> file, std::string* error) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    Clear();
    m_Current.clear();
    char message[160];
    // Every failure goes through here, so the bank is emptied whichever step fails.
    auto fail = [&](const char* text) {
        *error = text;
        Clear();
        return false;
    };

    // The file becomes the bank's buffer; the key and the unscrambled body are both read from it.
    m_Buffer = std::move(file);
    Cursor cursor(m_Buffer, 0);
    int32_t keyLength = 0;
    if (!cursor.ReadInt(keyLength)) {
        return fail("file too short to hold a key length");
    }
    if (keyLength < questiondb::kMinKeyLength || keyLength > questiondb::kMaxKeyLength) {
        snprintf(message, sizeof message, "key length %d outside %d..%d", keyLength,
                 questiondb::kMinKeyLength, questiondb::kMaxKeyLength);
        return fail(message);
    }
    // For a key length of 3 the key fills bytes 4..6 and the body starts at 7; the cursor stands
    // there after the Skip.
    const size_t bodyStart = 4 + static_cast<size_t>(keyLength);
    if (!cursor.Skip(keyLength)) {
        return fail("key runs past the end of the file");
    }

    // Unscramble the body in place; the keystream position carries across the pieces.
    const std::vector<uint8_t> key(m_Buffer.begin() + 4, m_Buffer.begin() + bodyStart);
    int32_t keyPosition = 0;
    // The body is unscrambled in pieces of at most 1 << 30 bytes, so each count fits the int32 the
    // keystream call takes. keyPosition carries over, so the result is the same as one pass over
    // the whole body.
    for (size_t at = bodyStart; at < m_Buffer.size();) {
        const size_t piece = std::min<size_t>(m_Buffer.size() - at, 1u << 30);
        CEng::SubtractKeystream(m_Buffer.data() + at, static_cast<int32_t>(piece), key.data(),
                                keyLength, &keyPosition);
        at += piece;
    }

    // The group count is read only now, after unscrambling, because the cursor must read the plain
    // body.
    int32_t groupCount = 0;
    if (!cursor.ReadInt(groupCount)) {
        return fail("file ends before the group count");
    }
    if (groupCount <= 0) {
        snprintf(message, sizeof message, "group count %d", groupCount);
        return fail(message);
    }
    // Groups beyond the table's size are never read.
    groupCount = std::min(groupCount, questiondb::kMaxGroups);

    m_Groups.reserve(static_cast<size_t>(groupCount));
    for (int32_t g = 0; g < groupCount; ++g) {
        int32_t nameLength = 0;
        if (!cursor.ReadInt(nameLength)) {
            snprintf(message, sizeof message, "group %d: name length past the end of the file", g);
            return fail(message);
        }
        // Names of 1..255 bytes are accepted; an empty name is refused.
        if (nameLength < 1 || nameLength > questiondb::kMaxGroupNameLength) {
            snprintf(message, sizeof message, "group %d: name length %d outside 1..%d", g,
                     nameLength, questiondb::kMaxGroupNameLength);
            return fail(message);
        }
        const size_t nameAt = cursor.At();
        if (!cursor.Skip(nameLength)) {
            snprintf(message, sizeof message, "group %d: name past the end of the file", g);
            return fail(message);
        }
        GroupEntry entry;
        // The name is copied out byte for byte, so it may hold any 8-bit text.
        entry.name.assign(reinterpret_cast<const char*>(m_Buffer.data()) + nameAt,
                          static_cast<size_t>(nameLength));
        if (!cursor.ReadInt(entry.count)) {
            snprintf(message, sizeof message, "group %d: question count past the end of the file",
                     g);
            return fail(message);
        }
        if (entry.count < 0) {
            snprintf(message, sizeof message, "group %d: question count %d", g, entry.count);
            return fail(message);
        }
        // Records of all groups share one offset list; a group's records run from firstRecord for
        // count entries, in file order.
        entry.firstRecord = m_RecordOffsets.size();
        for (int32_t q = 0; q < entry.count; ++q) {
            // Each record's start is noted before it is skipped, so SelectAt can later go straight
            // to it.
            m_RecordOffsets.push_back(cursor.At());
            const char* problem = "";
            if (!cursor.SkipRecord(&problem)) {
                snprintf(message, sizeof message, "group %d, question %d: %s", g, q, problem);
                return fail(message);
            }
        }
        // The int64 total cannot overflow from at most 255 int32 counts.
        m_TotalQuestions += entry.count;
        m_Groups.push_back(std::move(entry));
    }
    // Bytes after the last group read are never checked, including any groups beyond the first
    // 255.
    return true;
}

int32_t QuestionBank::FindGroup(const char* groupName) const {
    if (groupName == nullptr) {
        return -1;
    }
    // This is a linear search and the first exact match wins, so later groups with a repeated name
    // are reachable only through SelectAt.
    for (size_t g = 0; g < m_Groups.size(); ++g) {
        if (m_Groups[g].name == groupName) {
            return static_cast<int32_t>(g);
        }
    }
    return -1;
}

int32_t QuestionBank::Count(const char* groupName) const {
    // A missing group gives index -1, which GroupQuestionCount turns into 0.
    return GroupQuestionCount(FindGroup(groupName));
}

bool QuestionBank::Select(const char* groupName, int32_t index) {
    return SelectAt(FindGroup(groupName), index);
}

bool QuestionBank::SelectAt(int32_t group, int32_t index) {
    if (group < 0 || group >= GroupCount()) {
        return false;
    }
    const GroupEntry& entry = m_Groups[static_cast<size_t>(group)];
    if (index < 0 || index >= entry.count) {
        return false;
    }
    // The load has checked every record already, so these reads cannot fail; they are checked
    // all the same so that a fault elsewhere cannot turn into a read outside the buffer.
    Cursor cursor(m_Buffer, m_RecordOffsets[entry.firstRecord + static_cast<size_t>(index)]);
    int32_t fields = 0;
    if (!cursor.ReadInt(fields) || fields < 0) {
        return false;
    }
    // The fields are gathered in a local vector and moved in only after every read succeeds, so a
    // failed selection leaves the current question as it was.
    std::vector<std::string> current;
    // At most 16 are reserved up front, so a large field count reserves no memory before its reads
    // are checked.
    current.reserve(static_cast<size_t>(std::min(fields, 16)));
    for (int32_t f = 0; f < fields; ++f) {
        int32_t length = 0;
        if (!cursor.ReadInt(length)) {
            return false;
        }
        const size_t at = cursor.At();
        if (!cursor.Skip(length)) {
            return false;
        }
        current.emplace_back(reinterpret_cast<const char*>(m_Buffer.data()) + at,
                             static_cast<size_t>(length));
    }
    m_Current = std::move(current);
    return true;
}

const char* QuestionBank::Field(int32_t n) const {
    if (n < 0 || n >= FieldCount()) {
        return nullptr;
    }
    // The text belongs to the stored string and stays valid until a later successful selection or
    // load replaces m_Current.
    return m_Current[static_cast<size_t>(n)].c_str();
}

size_t QuestionBank::FieldLength(int32_t n) const {
    // An out-of-range n gives 0, matching the null that Field returns.
    return n < 0 || n >= FieldCount() ? 0 : m_Current[static_cast<size_t>(n)].size();
}

int32_t QuestionBank::FieldCount() const {
    return static_cast<int32_t>(m_Current.size());
}

const char* QuestionBank::GroupName(int32_t group) const {
    if (group < 0 || group >= GroupCount()) {
        return nullptr;
    }
    return m_Groups[static_cast<size_t>(group)].name.c_str();
}

int32_t QuestionBank::GroupQuestionCount(int32_t group) const {
    if (group < 0 || group >= GroupCount()) {
        return 0;
    }
    return m_Groups[static_cast<size_t>(group)].count;
}
