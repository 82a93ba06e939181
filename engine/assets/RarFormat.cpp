// Shared helpers of the RAR 5.0 layout (see RarFormat.h).
#include "engine/assets/RarFormat.h"

#include <zlib.h>

#include <cstring>

namespace rar {

// Continues a running CRC32 from crc (pass 0 to start). Slices of at most 1 GiB keep each length
// within zlib's uInt.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    // zlib takes a 32-bit length: feed long runs in slices.
    while (size > 0) {
        const uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(crc32(crc, data, n));
        data += n;
        size -= n;
    }
    return crc;
}

// Writes 7 bits per byte, low group first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void PutVint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Returns the byte count PutVint would write: 1 below 0x80, 2 below 0x4000, and up to 10 for
// 64-bit values.
size_t VintSize(uint64_t value) {
    size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// The tenth byte may only supply bit 63, so any of its bits 1-6 being set means more than 64 bits.
// Ten bytes without a final byte also fail, and every failure leaves the position past the bytes
// already read.
bool ByteReader::Vint(uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < kMaxVintBytes; ++i) {
        if (m_Position >= m_Size) {
            return false;
        }
        const uint8_t byte = m_Data[m_Position++];
        if (i == 9 && (byte & 0x7E) != 0) {
            return false;  // more than 64 bits
        }
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

bool ByteReader::U32(uint32_t& value) {
    uint8_t raw[4];
    if (!Bytes(raw, 4)) {
        return false;
    }
    // Little-endian. The top byte is widened to uint32_t first so that its shift by 24 stays
    // unsigned.
    value = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24;
    return true;
}

bool ByteReader::U8(uint8_t& value) {
    return Bytes(&value, 1);
}

// A request past the end copies nothing and leaves the position unchanged.
bool ByteReader::Bytes(uint8_t* out, size_t count) {
    if (count > Remaining()) {
        return false;
    }
    memcpy(out, m_Data + m_Position, count);
    m_Position += count;
    return true;
}

// The 64-bit count is compared with Remaining() before it is narrowed to size_t.
bool ByteReader::Skip(uint64_t count) {
    if (count > Remaining()) {
        return false;
    }
    m_Position += static_cast<size_t>(count);
    return true;
}

}  // namespace rar
