// Layout constants of the RAR 5.0 archive format, shared by our reader and our packer.
//
// An archive is the 8-byte signature followed by blocks. Each block header is: CRC32 of the rest
// of the header (4 bytes), header size (vint, from the type to the end of the extra area), type,
// flags, optional extra-area size and data size, the type's own fields, then the extra area.
// The data area (if any) follows the header. A vint holds 7 bits a byte, low group first, with
// the high bit set on every byte but the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rar {

inline constexpr uint8_t kSignature5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
inline constexpr uint8_t kSignature4[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

enum HeaderType : uint64_t {
    HEAD_MAIN = 1,
    HEAD_FILE = 2,
    HEAD_SERVICE = 3,
    HEAD_CRYPT = 4,
    HEAD_END = 5,
};

enum HeaderFlags : uint64_t {
    HFL_EXTRA = 0x01,
    HFL_DATA = 0x02,
    HFL_SKIP_IF_UNKNOWN = 0x04,
    HFL_SPLIT_BEFORE = 0x08,
    HFL_SPLIT_AFTER = 0x10,
};

enum MainFlags : uint64_t { MHFL_VOLUME = 0x01, MHFL_VOLNUMBER = 0x02, MHFL_SOLID = 0x04 };

enum FileFlags : uint64_t {
    FHFL_DIRECTORY = 0x01,
    FHFL_UTIME = 0x02,
    FHFL_CRC32 = 0x04,
    FHFL_UNPUNKNOWN = 0x08,
};

enum ExtraType : uint64_t { FHEXTRA_CRYPT = 0x01, FHEXTRA_HASH = 0x02, FHEXTRA_HTIME = 0x03 };

enum CryptFlags : uint64_t { FHEXTRA_CRYPT_PSWCHECK = 0x01, FHEXTRA_CRYPT_HASHMAC = 0x02 };

enum HostOs : uint64_t { HOST_WINDOWS = 0, HOST_UNIX = 1 };

// Compression method sits in bits 7-9 of the compression info; 0 is "store".
inline constexpr uint64_t kMethodShift = 7;
inline constexpr uint64_t kMethodMask = 7;
inline constexpr uint64_t kMethodStore = 0;

// Largest header we accept (the format's own limit) and the longest name our records hold.
inline constexpr uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
inline constexpr size_t kNameFieldSize = 260;
inline constexpr size_t kMaxVintBytes = 10;

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

void PutVint(std::vector<uint8_t>& out, uint64_t value);
void PutU32(std::vector<uint8_t>& out, uint32_t value);
size_t VintSize(uint64_t value);

// Bounds-checked reading of a header held in memory; every getter fails once past the end.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Vint(uint64_t& value);
    bool U32(uint32_t& value);
    bool U8(uint8_t& value);
    bool Bytes(uint8_t* out, size_t count);
    bool Skip(uint64_t count);
    size_t Position() const { return m_Position; }
    size_t Remaining() const { return m_Size - m_Position; }
    const uint8_t* Current() const { return m_Data + m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

}  // namespace rar
