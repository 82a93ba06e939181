// Helpers of the archive tests: archives made by our packer, hand-built RAR 5.0 blocks, and a
// walk over every entry through the library calls.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/RarArchive.h"
#include "engine/assets/RarFormat.h"
#include "engine/assets/RarWriter.h"

namespace rartest {

using Members = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

enum class Kind { Plain, Encrypted, EncryptedHeaders };

// A small iteration count keeps the tests quick; the packer's default is tested on its own.
inline constexpr uint8_t kTestKdfCount = 6;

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
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// One hand-built block: CRC32, header size and `body` (type, flags and the rest).
inline std::vector<uint8_t> Block(const std::vector<uint8_t>& body) {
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
    uint64_t dataSize = 0;
    uint64_t method = 0;
    uint32_t crc = 0;
    std::vector<uint8_t> extra = {};  // raw extra area
    uint64_t headerFlags = 0;         // added to the data/extra flags
    uint64_t fileFlags = rar::FHFL_CRC32;
};

inline std::vector<uint8_t> FileBlock(const FileSpec& spec, uint64_t type = rar::HEAD_FILE) {
    std::vector<uint8_t> body;
    rar::PutVint(body, type);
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
    rar::PutVint(body, spec.method << rar::kMethodShift);
    rar::PutVint(body, rar::HOST_WINDOWS);
    rar::PutVint(body, spec.name.size());
    body.insert(body.end(), spec.name.begin(), spec.name.end());
    Append(body, spec.extra);
    return Block(body);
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
    std::vector<size_t> blocks;
    int passwordRequests = 0;
    std::string password;
    std::string lastError;
};

inline int WalkCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    auto* walk = reinterpret_cast<Walk*>(user);
    if (message == UCM_PROCESSDATA) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p1);
        walk->data.back().insert(walk->data.back().end(), bytes, bytes + p2);
        walk->blocks.push_back(static_cast<size_t>(p2));
    } else if (message == UCM_NEEDPASSWORD) {
        ++walk->passwordRequests;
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
    walk.openResult = static_cast<int>(open.OpenResult);
    if (handle == nullptr) {
        return walk;
    }
    RARSetCallback(handle, WalkCallback, reinterpret_cast<intptr_t>(&walk));
    RARHeaderData header;
    for (int i = 0; i < 10000; ++i) {
        walk.endCode = RARReadHeader(handle, &header);
        if (walk.endCode != ERAR_SUCCESS) {
            break;
        }
        walk.names.push_back(header.FileName);
        walk.sizes.push_back(uint64_t{header.UnpSize} | uint64_t{header.UnpSizeHigh} << 32);
        walk.data.emplace_back();
        walk.processCodes.push_back(RARProcessFile(handle, RAR_TEST, nullptr, nullptr));
        walk.processErrors.push_back(RARGetLastErrorText(handle));
    }
    walk.lastError = RARGetLastErrorText(handle);
    RARCloseArchive(handle);
    return walk;
}

}  // namespace rartest
