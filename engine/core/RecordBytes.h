// Little-endian readers and writers for the engine's record files, with the engine's keystream
// scrambler applied on the way (GameSettings.dat and Journal.dat) or not (HighScores.dat).
//
// The reader never trusts a length it finds in a file: every read is checked against what is
// left of the file first, so a damaged or hostile file ends the read instead of running past the
// end or allocating without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Eng.h"

// What became of reading one of the record files.
enum class ERecordStatus {
    Loaded,   // read completely
    Missing,  // no such file (or it could not be opened)
    Foreign,  // a file of another product or kind: its check text differs
    Damaged,  // truncated, or a length in it is out of range
};

const char* RecordStatusName(ERecordStatus status);

class CRecordReader {
public:
    explicit CRecordReader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

    size_t Remaining() const { return m_Bytes.size() - m_Offset; }
    size_t Offset() const { return m_Offset; }

    // From here on every read is unscrambled with the key, starting at key index `position`.
    void SetKey(std::vector<uint8_t> key, int32_t position) {
        m_Key = std::move(key);
        m_KeyPosition = position;
    }

    // Copies `size` bytes out; false (and nothing read) when fewer remain.
    bool ReadBytes(void* out, size_t size) {
        if (size > Remaining()) {
            return false;
        }
        uint8_t* target = static_cast<uint8_t*>(out);
        if (size > 0) {
            memcpy(target, m_Bytes.data() + m_Offset, size);
        }
        m_Offset += size;
        if (!m_Key.empty() && size > 0) {
            CEng::SubtractKeystream(target, static_cast<int32_t>(size), m_Key.data(),
                                    static_cast<int32_t>(m_Key.size()), &m_KeyPosition);
        }
        return true;
    }

    bool ReadInt32(int32_t& value) {
        uint8_t b[4];
        if (!ReadBytes(b, 4)) {
            return false;
        }
        value = static_cast<int32_t>(
            static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
        return true;
    }

    bool ReadUInt16(uint16_t& value) {
        uint8_t b[2];
        if (!ReadBytes(b, 2)) {
            return false;
        }
        value = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }

    bool ReadFloat(float& value) {
        int32_t bits;
        if (!ReadInt32(bits)) {
            return false;
        }
        memcpy(&value, &bits, 4);
        return true;
    }

    // A text stored as a length and that many bytes. The length must lie in [0, maxLength] and
    // within what remains of the file.
    bool ReadText(std::string& text, int32_t maxLength) {
        int32_t length;
        if (!ReadInt32(length) || length < 0 || length > maxLength ||
            static_cast<size_t>(length) > Remaining()) {
            return false;
        }
        text.resize(static_cast<size_t>(length));
        return ReadBytes(text.data(), text.size());
    }

    // A count of records of at least `minimumRecordSize` bytes each: it must be non-negative and
    // the records must fit in what remains of the file.
    bool ReadCount(int32_t& count, size_t minimumRecordSize) {
        if (!ReadInt32(count) || count < 0) {
            return false;
        }
        return minimumRecordSize == 0 ||
               static_cast<size_t>(count) <= Remaining() / minimumRecordSize;
    }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Offset = 0;
    std::vector<uint8_t> m_Key;
    int32_t m_KeyPosition = 0;
};

class CRecordWriter {
public:
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

    // From here on every write is scrambled with the key, starting at key index `position`.
    void SetKey(std::vector<uint8_t> key, int32_t position) {
        m_Key = std::move(key);
        m_KeyPosition = position;
    }

    void WriteBytes(const void* data, size_t size) {
        const size_t at = m_Bytes.size();
        const uint8_t* source = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), source, source + size);
        if (!m_Key.empty() && size > 0) {
            CEng::AddKeystream(m_Bytes.data() + at, static_cast<int32_t>(size), m_Key.data(),
                               static_cast<int32_t>(m_Key.size()), &m_KeyPosition);
        }
    }

    void WriteInt32(int32_t value) {
        const uint32_t v = static_cast<uint32_t>(value);
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        WriteBytes(b, 4);
    }

    void WriteUInt16(uint16_t value) {
        const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        WriteBytes(b, 2);
    }

    void WriteFloat(float value) {
        int32_t bits;
        memcpy(&bits, &value, 4);
        WriteInt32(bits);
    }

    void WriteText(const std::string& text) {
        WriteInt32(static_cast<int32_t>(text.size()));
        WriteBytes(text.data(), text.size());
    }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t> m_Key;
    int32_t m_KeyPosition = 0;
};

// A fresh random key for a scrambled record file, drawn from the engine's generator in the
// files' order: length 32 + random(224), starting position random(length), then the key bytes.
struct SRecordKey {
    int32_t position = 0;
    std::vector<uint8_t> bytes;
    static SRecordKey Draw();
};

// Reports a damaged record file under `module` and keeps its bytes as "<path>.damaged", so that
// the next save, which replaces the file, loses nothing an operator might still recover.
void KeepDamagedRecord(const char* module, const std::string& path,
                       const std::vector<uint8_t>& bytes);

// Reads a record file whole and hands its bytes to `decode`. A file that cannot be read runs
// `unread` instead and counts as missing (or as damaged when it is too large to be a record).
// A file that `decode` finds damaged is reported and kept aside.
ERecordStatus LoadRecordFile(
    const char* module, const std::string& path,
    const std::function<ERecordStatus(const std::vector<uint8_t>&)>& decode,
    const std::function<void()>& unread);
