// RAR 5.0 packer for stored members (see RarWriter.h).
#include "engine/assets/RarWriter.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "engine/assets/RarFormat.h"

using namespace rar;

namespace {
// Unix host, regular file with permissions rw-r--r--.
constexpr uint64_t kUnixFileAttributes = 0100644;
}  // namespace

// An open file here means Close was never reached, so the partial archive is deleted. The copied
// password and the derived keys are then wiped.
CRarWriter::~CRarWriter() {
    if (m_File != nullptr) {
        fclose(m_File);
        remove(m_Path.c_str());  // never leave half an archive behind
    }
    OPENSSL_cleanse(m_Options.password.data(), m_Options.password.size());
    OPENSSL_cleanse(&m_Keys, sizeof m_Keys);
}

// Keeps only the first error text and latches m_Failed, which WriteHeader and AddMember check
// before doing anything. It always returns false, so callers can return its result directly.
bool CRarWriter::Fail(const std::string& text) {
    if (!m_Failed) {
        m_Error = text;
    }
    m_Failed = true;
    return false;
}

bool CRarWriter::WriteRaw(const uint8_t* data, size_t size) {
    // Zero-length writes skip fwrite; a short write latches the failure.
    if (size > 0 && fwrite(data, 1, size, m_File) != size) {
        return Fail("cannot write " + m_Path);
    }
    return true;
}

bool CRarWriter::Open(const std::string& path, const Options& options) {
    m_Path = path;
    m_Options = options;
    // Every option check runs before fopen, so invalid options never create a file.
    if (options.kdfCount > kMaxKdfCount) {
        return Fail("key derivation count too large");
    }
    if (options.encryptHeaders && options.password.empty()) {
        return Fail("encrypted headers need a password");
    }
    if (options.password.size() > kMaxPasswordLength) {
        return Fail("the password is " + std::to_string(options.password.size()) +
                    " characters long; RAR readers take at most " +
                    std::to_string(kMaxPasswordLength));
    }
    m_File = fopen(path.c_str(), "wb");
    if (m_File == nullptr) {
        return Fail("cannot create " + path);
    }
    if (!options.password.empty()) {
        // One salt and one derivation per archive: the crypt header and every member record reuse
        // this salt, its keys and its check value.
        RandomBytes(m_Salt.data(), m_Salt.size());
        m_Keys = DeriveKeys(options.password, m_Salt, options.kdfCount);
    }
    // The result is not checked here; a failed write latches m_Failed, and the WriteHeader call at
    // the end then returns false.
    WriteRaw(kSignature5, sizeof kSignature5);
    if (options.encryptHeaders) {
        // Written plainly: the reader needs it to derive the header key.
        std::vector<uint8_t> body;
        PutVint(body, HEAD_CRYPT);
        PutVint(body, 0);  // header flags
        PutVint(body, 0);  // encryption version: AES-256
        PutVint(body, FHEXTRA_CRYPT_PSWCHECK);
        body.push_back(options.kdfCount);
        body.insert(body.end(), m_Salt.begin(), m_Salt.end());
        body.insert(body.end(), m_Keys.check.begin(), m_Keys.check.end());
        const auto sum = CheckValueSum(m_Keys.check);
        body.insert(body.end(), sum.begin(), sum.end());
        std::vector<uint8_t> header;
        // The size vint counts only the body, and the CRC then covers the size vint plus the body,
        // the same framing WriteHeader uses.
        PutVint(header, body.size());
        header.insert(header.end(), body.begin(), body.end());
        std::vector<uint8_t> block;
        PutU32(block, Crc32(0, header.data(), header.size()));
        block.insert(block.end(), header.begin(), header.end());
        WriteRaw(block.data(), block.size());
    }
    std::vector<uint8_t> main;
    PutVint(main, HEAD_MAIN);
    PutVint(main, 0);  // header flags
    PutVint(main, 0);  // archive flags
    return WriteHeader(std::move(main));
}

// Frames a body as CRC32, size vint, body. With encrypted headers the framed block is zero-padded
// to whole 16-byte blocks and written after a fresh random IV: a 23-byte block becomes 16 IV bytes
// followed by 32 cipher bytes.
bool CRarWriter::WriteHeader(std::vector<uint8_t> body) {
    if (m_Failed) {
        return false;
    }
    std::vector<uint8_t> header;
    PutVint(header, body.size());
    header.insert(header.end(), body.begin(), body.end());
    std::vector<uint8_t> block;
    PutU32(block, Crc32(0, header.data(), header.size()));
    block.insert(block.end(), header.begin(), header.end());
    if (!m_Options.encryptHeaders) {
        return WriteRaw(block.data(), block.size());
    }
    block.resize((block.size() + kBlockSize - 1) / kBlockSize * kBlockSize, 0);
    Iv iv{};
    RandomBytes(iv.data(), iv.size());
    AesCbc aes(m_Keys.key, iv, true);
    if (!aes.Process(block.data(), block.data(), block.size())) {
        return Fail("encryption failed");
    }
    return WriteRaw(iv.data(), iv.size()) && WriteRaw(block.data(), block.size());
}

bool CRarWriter::AddMember(const std::string& name, const uint8_t* data, size_t size,
                           uint32_t mtime) {
    if (m_Failed || m_File == nullptr) {
        return false;
    }
    // kNameFieldSize is 260, which leaves room for the reader's zero terminator; names are
    // therefore limited to 259 bytes.
    if (name.empty() || name.size() >= kNameFieldSize || name.find('\0') != std::string::npos) {
        return Fail("member name must be 1 to 259 bytes: " + name);
    }
    const bool encrypt = !m_Options.password.empty();
    uint32_t crc = Crc32(0, data, size);
    Iv iv{};
    std::vector<uint8_t> extra;
    if (encrypt) {
        // With a password, the stored checksum is the keyed MAC of the CRC instead of the CRC
        // itself.
        crc = CrcToMac(crc, m_Keys.hashKey);
        RandomBytes(iv.data(), iv.size());
        std::vector<uint8_t> record;
        PutVint(record, FHEXTRA_CRYPT);
        PutVint(record, 0);  // AES-256
        PutVint(record, FHEXTRA_CRYPT_PSWCHECK | FHEXTRA_CRYPT_HASHMAC);
        record.push_back(m_Options.kdfCount);
        record.insert(record.end(), m_Salt.begin(), m_Salt.end());
        record.insert(record.end(), iv.begin(), iv.end());
        record.insert(record.end(), m_Keys.check.begin(), m_Keys.check.end());
        const auto sum = CheckValueSum(m_Keys.check);
        record.insert(record.end(), sum.begin(), sum.end());
        PutVint(extra, record.size());
        extra.insert(extra.end(), record.begin(), record.end());
    }
    // Encrypted data is padded to whole AES blocks: 100 bytes are stored as 112, while the
    // unpacked size written below stays 100.
    const uint64_t packed = encrypt ? (size + kBlockSize - 1) / kBlockSize * kBlockSize : size;

    std::vector<uint8_t> body;
    PutVint(body, HEAD_FILE);
    // Field order is type, header flags, extra size (only when there is an extra area), data size,
    // file flags, unpacked size, attributes, optional mtime, CRC or MAC, compression info, host
    // OS, name length, name, then the extra area.
    PutVint(body, HFL_DATA | (extra.empty() ? uint64_t{0} : uint64_t{HFL_EXTRA}));
    if (!extra.empty()) {
        PutVint(body, extra.size());
    }
    PutVint(body, packed);
    PutVint(body, FHFL_CRC32 | (mtime != 0 ? uint64_t{FHFL_UTIME} : uint64_t{0}));
    PutVint(body, size);
    PutVint(body, kUnixFileAttributes);
    if (mtime != 0) {
        PutU32(body, mtime);
    }
    PutU32(body, crc);
    PutVint(body, kMethodStore << kMethodShift);
    PutVint(body, HOST_UNIX);
    PutVint(body, name.size());
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), extra.begin(), extra.end());
    if (!WriteHeader(std::move(body))) {
        return false;
    }
    if (!encrypt) {
        return WriteRaw(data, size);
    }
    // One AesCbc serves all chunks, so CBC chaining runs across chunk boundaries. It starts from
    // the IV stored in this member's crypt record.
    AesCbc aes(m_Keys.key, iv, true);
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> buffer(kChunk);
    for (size_t done = 0; done < packed; done += kChunk) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, packed - done));
        // 64 KiB chunks are whole AES blocks, so the last chunk holds the final data bytes plus at
        // most 15 zero bytes of padding.
        const size_t plain = done < size ? std::min(n, size - done) : 0;
        memcpy(buffer.data(), data + done, plain);
        memset(buffer.data() + plain, 0, n - plain);  // zero padding of the last block
        if (!aes.Process(buffer.data(), buffer.data(), n)) {
            return Fail("encryption failed");
        }
        if (!WriteRaw(buffer.data(), n)) {
            return false;
        }
    }
    return true;
}

// Writes the end header (which WriteHeader skips once a failure is latched), closes the file and
// clears m_File so the destructor will not delete it. Any failure so far, including one in fclose,
// deletes the file and returns false; a second call also returns false.
bool CRarWriter::Close() {
    if (m_File == nullptr) {
        return false;
    }
    std::vector<uint8_t> end;
    PutVint(end, HEAD_END);
    PutVint(end, HFL_SKIP_IF_UNKNOWN);
    PutVint(end, 0);  // end flags: last volume
    WriteHeader(std::move(end));
    const bool closed = fclose(m_File) == 0;
    m_File = nullptr;
    if (!closed) {
        Fail("cannot write " + m_Path);
    }
    if (m_Failed) {
        remove(m_Path.c_str());
        return false;
    }
    return true;
}
