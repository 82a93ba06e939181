// Helpers of the archive tests: archives made by our packer, hand-built RAR 5.0 blocks, and a
// walk over every entry through the library calls.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/RarArchive.h"
#include "engine/assets/RarCrypto.h"
#include "engine/assets/RarFormat.h"
#include "engine/assets/RarWriter.h"

namespace rartest {

using Members = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Plain ignores the given password; both other kinds pass it to the writer, so EncryptedHeaders
// encrypts the data as well as the headers.
enum class Kind { Plain, Encrypted, EncryptedHeaders };

// A small iteration count keeps the tests quick; the packer's default is tested on its own.
inline constexpr uint8_t kTestKdfCount = 6;

// Writes the members in order, each with the same fixed modification time, and returns false at
// the first failing Open or AddMember; otherwise it returns whatever Close reports.
inline bool Pack(const std::string& path, const Members& members, Kind kind,
                 const std::string& password, uint8_t kdfCount = kTestKdfCount) {
    CRarWriter writer;
    CRarWriter::Options options;
    options.password = kind == Kind::Plain ? "" : password;
    options.encryptHeaders = kind == Kind::EncryptedHeaders;
    options.kdfCount = kdfCount;
    if (!writer.Open(path, options)) {
        return false;
    }
    for (const auto& [name, bytes] : members) {
        if (!writer.AddMember(name, bytes.data(), bytes.size(), 1700000000u)) {
            return false;
        }
    }
    return writer.Close();
}

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    // Multiplying by an odd constant is a bijection modulo 2^32, so distinct seeds always give
    // distinct starting states; the +1 keeps seed 0 from starting at 0.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // Each byte is bits 16 to 23 of the state after one linear congruential step, skipping the
        // low bits, whose periods are short in such a generator.
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// One hand-built block: CRC32, header size and `body` (type, flags and the rest).
inline std::vector<uint8_t> Block(const std::vector<uint8_t>& body) {
    // The header is the body prefixed by its size as a vint. The CRC32 covers that size field and
    // the body but not itself: a 3-byte body with a one-byte size gives a 4-byte header and an
    // 8-byte block.
    std::vector<uint8_t> header;
    rar::PutVint(header, body.size());
    header.insert(header.end(), body.begin(), body.end());
    std::vector<uint8_t> block;
    rar::PutU32(block, rar::Crc32(0, header.data(), header.size()));
    block.insert(block.end(), header.begin(), header.end());
    return block;
}

inline std::vector<uint8_t> Vints(std::initializer_list<uint64_t> values) {
    std::vector<uint8_t> out;
    for (uint64_t v : values) {
        rar::PutVint(out, v);
    }
    return out;
}

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

inline std::vector<uint8_t> Signature() {
    return {std::begin(rar::kSignature5), std::end(rar::kSignature5)};
}
inline std::vector<uint8_t> MainBlock() {
    return Block(Vints({rar::HEAD_MAIN, 0, 0}));
}
inline std::vector<uint8_t> EndBlock() {
    return Block(Vints({rar::HEAD_END, 4, 0}));
}

// File header fields for a hand-built file block.
struct FileSpec {
    std::string name = "member.bin";
    uint64_t unpackedSize = 0;
    // Only written into the header; FileBlock appends no data, so the caller adds the data bytes
    // after the block.
    uint64_t dataSize = 0;
    uint64_t method = 0;
    uint32_t crc = 0;
    std::vector<uint8_t> extra = {};  // raw extra area
    uint64_t headerFlags = 0;         // added to the data/extra flags
    // Clearing FHFL_CRC32 here drops the 4-byte crc field from the block entirely.
    uint64_t fileFlags = rar::FHFL_CRC32;
};

// Builds the header part only, with the fields in RAR 5.0 file-header order; type lets the same
// layout be used for other header types.
inline std::vector<uint8_t> FileBlock(const FileSpec& spec, uint64_t type = rar::HEAD_FILE) {
    std::vector<uint8_t> body;
    rar::PutVint(body, type);
    // HFL_DATA is always set, and HFL_EXTRA only for a non-empty extra area. headerFlags is ORed
    // in, so passing HFL_EXTRA there with no extra area sets the flag without writing an
    // extra-size field.
    rar::PutVint(body, rar::HFL_DATA | (spec.extra.empty() ? 0 : uint64_t{rar::HFL_EXTRA}) |
                           spec.headerFlags);
    if (!spec.extra.empty()) {
        rar::PutVint(body, spec.extra.size());
    }
    rar::PutVint(body, spec.dataSize);
    rar::PutVint(body, spec.fileFlags);
    rar::PutVint(body, spec.unpackedSize);
    rar::PutVint(body, 0x20);  // attributes
    if ((spec.fileFlags & rar::FHFL_CRC32) != 0) {
        rar::PutU32(body, spec.crc);
    }
    // method lands in the compression-info field shifted left by kMethodShift; the other bits of
    // that field stay 0.
    rar::PutVint(body, spec.method << rar::kMethodShift);
    rar::PutVint(body, rar::HOST_WINDOWS);
    rar::PutVint(body, spec.name.size());
    body.insert(body.end(), spec.name.begin(), spec.name.end());
    Append(body, spec.extra);
    return Block(body);
}

// The older format (RAR 1.5 to 4.x): one block with its CRC16, type, flags and size.
inline std::vector<uint8_t> OldBlock(uint8_t type, uint16_t flags,
                                     const std::vector<uint8_t>& fields) {
    // The size counts the 7 fixed bytes plus the fields and is stored in 16 bits: 25 bytes of
    // fields give 32, stored as 0x20, 0x00.
    const size_t size = 7 + fields.size();
    std::vector<uint8_t> raw = {0,
                                0,
                                type,
                                static_cast<uint8_t>(flags),
                                static_cast<uint8_t>(flags >> 8),
                                static_cast<uint8_t>(size),
                                static_cast<uint8_t>(size >> 8)};
    Append(raw, fields);
    // The CRC skips its own two bytes and starts at type; only its low 16 bits are kept,
    // little-endian, in bytes 0 and 1.
    const uint32_t crc = rar::Crc32(0, raw.data() + 2, raw.size() - 2);
    raw[0] = static_cast<uint8_t>(crc);
    raw[1] = static_cast<uint8_t>(crc >> 8);
    return raw;
}

struct OldMember {
    std::string name;  // "\\" separators, as Windows writers store them
    std::vector<uint8_t> data;
    bool encrypted = false;
    // Only read for encrypted members: false derives the keys without salt and stores none.
    bool salted = true;
};

// A RAR 4.x archive of stored members, encrypted ones with AES-128 as RAR 2.9 and later do.
inline std::vector<uint8_t> OldArchive(const std::vector<OldMember>& members,
                                       const std::string& password) {
    std::vector<uint8_t> out(std::begin(rar::kSignature4), std::end(rar::kSignature4));
    Append(out, OldBlock(0x73, 0, std::vector<uint8_t>(6, 0)));
    // Salts count up across the whole archive, unencrypted members included: the first member gets
    // 1..8 and the second 9..16; the uint8_t wraps after 255.
    uint8_t saltSeed = 1;
    for (const OldMember& member : members) {
        std::vector<uint8_t> data = member.data;
        std::array<uint8_t, 8> salt{};
        for (auto& b : salt) {
            b = saltSeed++;
        }
        if (member.encrypted) {
            // Zero-padded to a multiple of 16 for the CBC pass: 5 bytes become 16, 16 stay 16, and
            // an empty member stays empty.
            data.resize((data.size() + 15) / 16 * 16, 0);
            const rar::OldKeys keys =
                rar::DeriveOldKeys(password, member.salted ? salt.data() : nullptr);
            rar::AesCbc aes(keys.key, keys.iv, true);
            // Encrypts in place; the CRC below still covers member.data, the plaintext.
            aes.Process(data.data(), data.data(), data.size());
        }
        std::vector<uint8_t> fields;
        // Packed size is the padded length and unpacked size the original, so an encrypted 5-byte
        // member records 16 and 5.
        rar::PutU32(fields, static_cast<uint32_t>(data.size()));
        rar::PutU32(fields, static_cast<uint32_t>(member.data.size()));
        fields.push_back(2);  // host: Windows
        rar::PutU32(fields, rar::Crc32(0, member.data.data(), member.data.size()));
        rar::PutU32(fields, 0x5A8C6000);  // DOS time
        fields.push_back(29);
        fields.push_back(0x30);  // store
        fields.push_back(static_cast<uint8_t>(member.name.size()));
        fields.push_back(static_cast<uint8_t>(member.name.size() >> 8));
        rar::PutU32(fields, 0x20);
        fields.insert(fields.end(), member.name.begin(), member.name.end());
        // 0x8000 is set on every file block. 0x0004 marks encryption, and 0x0400, only ever set
        // with it, says the 8 salt bytes follow the name.
        uint16_t flags = 0x8000;
        if (member.encrypted) {
            flags |= 0x0004;
            if (member.salted) {
                flags |= 0x0400;
                fields.insert(fields.end(), salt.begin(), salt.end());
            }
        }
        Append(out, OldBlock(0x74, flags, fields));
        Append(out, data);
    }
    Append(out, OldBlock(0x7B, 0x4000, {}));
    return out;
}

// Everything a walk over the archive saw.
struct Walk {
    int openResult = -1;
    int endCode = -1;  // the RARReadHeader result that ended the walk
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
    std::vector<int> processCodes;
    std::vector<std::string> processErrors;
    std::vector<std::vector<uint8_t>> data;
    // One entry per data chunk the callback received, in a single flat list across all entries.
    std::vector<size_t> blocks;
    int passwordRequests = 0;
    std::string password;
    std::string lastError;
};

// user is the Walk. Data chunks are appended to the last entry of data, so RARProcessFile must
// only run after WalkArchive has pushed an entry for the current member.
inline int WalkCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    auto* walk = reinterpret_cast<Walk*>(user);
    if (message == UCM_PROCESSDATA) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p1);
        walk->data.back().insert(walk->data.back().end(), bytes, bytes + p2);
        walk->blocks.push_back(static_cast<size_t>(p2));
    } else if (message == UCM_NEEDPASSWORD) {
        ++walk->passwordRequests;
        // snprintf cuts a password longer than p2 - 1 bytes and always terminates the buffer.
        snprintf(reinterpret_cast<char*>(p1), static_cast<size_t>(p2), "%s",
                 walk->password.c_str());
    }
    return 0;
}

// Opens the archive and tests every entry; stops after 10000 entries at most.
inline Walk WalkArchive(const std::string& path, const std::string& password) {
    Walk walk;
    walk.password = password;
    char comment[512];
    RAROpenArchiveDataEx open{};
    open.ArcName = path.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment;
    open.CmtBufSize = sizeof comment;
    RarHandle handle = RAROpenArchiveEx(&open);
    // Recorded before the null check, so a failed open still reports its result.
    walk.openResult = static_cast<int>(open.OpenResult);
    if (handle == nullptr) {
        return walk;
    }
    // &walk stays valid for every callback, because walk outlives RARCloseArchive.
    RARSetCallback(handle, WalkCallback, reinterpret_cast<intptr_t>(&walk));
    RARHeaderData header;
    for (int i = 0; i < 10000; ++i) {
        walk.endCode = RARReadHeader(handle, &header);
        if (walk.endCode != ERAR_SUCCESS) {
            break;
        }
        walk.names.push_back(header.FileName);
        // Joins the two 32-bit halves: UnpSize 1 with UnpSizeHigh 2 gives 0x200000001.
        walk.sizes.push_back(uint64_t{header.UnpSize} | uint64_t{header.UnpSizeHigh} << 32);
        // Pushed before processing, so the callback's chunks land in this entry's buffer.
        walk.data.emplace_back();
        walk.processCodes.push_back(RARProcessFile(handle, RAR_TEST, nullptr, nullptr));
        walk.processErrors.push_back(RARGetLastErrorText(handle));
    }
    // Read once more after the loop, following the last header read or process call.
    walk.lastError = RARGetLastErrorText(handle);
    RARCloseArchive(handle);
    return walk;
}

}  // namespace rartest
