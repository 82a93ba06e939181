// Our RAR 5.0 reader behind the five library calls (see RarArchive.h).
#include "engine/assets/RarArchive.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/RarCrypto.h"
#include "engine/assets/RarFormat.h"

using namespace rar;

namespace {

// Data is read, decrypted and handed to the callback in blocks of this size (a multiple of 16).
constexpr size_t kDataBlock = 64 * 1024;
// Bit that RAROpenArchiveEx sets in RAROpenArchiveDataEx::Flags when an encryption header follows
// the signature.
constexpr unsigned int kOpenFlagEncryptedHeaders = 0x0080;
// The older format's method numbers, reported in RARHeaderData::Method.
constexpr unsigned int kMethodNumberBase = 0x30;

// Ceiling on the count byte of encryption records, read atomically on every parse. Records above
// it are rejected as bad data before any key is derived.
std::atomic<uint8_t> g_KdfCountLimit{kMaxKdfCount};

// The fields of one encryption record, in the order ParseCryptRecord reads them. The IV is read
// only for file records, check means something only with hasCheck, and useMac is only ever set for
// file records.
struct CryptRecord {
    uint8_t count = 0;
    Salt salt{};
    Iv iv{};
    bool hasCheck = false;
    std::array<uint8_t, kCheckSize> check{};
    bool useMac = false;
};

// What ReadHeader reports and Process consumes; dataOffset and dataSize locate the stored bytes.
// Unsupported entries are still listed and can be skipped, and they fail only when extracted.
struct Entry {
    std::string name;
    bool directory = false;
    uint64_t unpackedSize = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t method = 0;
    bool unsupported = false;  // volumes, unknown encryption versions
    std::optional<CryptRecord> crypt;
    // The older format (RAR 1.5 to 4.x): AES-128 with an optional 8-byte salt.
    bool oldAes = false;
    bool oldSalted = false;
    std::array<uint8_t, kOldSaltSize> oldSalt{};
};

// Blocks of the older format: 7-byte base header (CRC16, type, flags, size), then a 32-bit
// data size when flag 0x8000 is set.
enum : uint8_t { OLD_MAIN = 0x73, OLD_FILE = 0x74, OLD_END = 0x7B };
enum : uint16_t {
    OLD_LONG_BLOCK = 0x8000,
    OLD_MAIN_VOLUME = 0x0001,
    OLD_MAIN_PASSWORD = 0x0080,
    // Either bit makes the entry unsupported.
    OLD_FILE_SPLIT = 0x0003,
    OLD_FILE_ENCRYPTED = 0x0004,
    // A directory needs all three bits: ReadOldFile compares the masked flags with the whole
    // value.
    OLD_FILE_DIRECTORY = 0x00E0,
    OLD_FILE_LARGE = 0x0100,
    OLD_FILE_UNICODE = 0x0200,
    OLD_FILE_SALT = 0x0400,
};
constexpr size_t kOldBaseHeader = 7;
constexpr uint8_t kOldStoreMethod = 0x30;
constexpr uint8_t kOldAesVersion = 29;  // unpack versions below used the RAR 2.0 cipher

// One decoded block header: its type, flags, the type's own fields and its extra area.
struct Block {
    uint64_t type = 0;
    uint64_t flags = 0;
    std::vector<uint8_t> header;  // from the header size field to the end of the header
    size_t fieldsStart = 0;       // first byte after the common fields
    size_t extraStart = 0;        // first byte of the extra area (header.size() if none)
    // dataOffset is where the header ends, and dataSize comes from the header's data field (0
    // without HFL_DATA). nextOffset then lies past the data, at the next header.
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    uint64_t nextOffset = 0;
};

// Decoded headers of recently read archives. The loaders pull members out one at a time and
// every extraction walks the headers from the first entry; without this each walk would read
// and decrypt again every header before its member. The walk itself is unchanged: the calls
// still deliver every entry in order. Entries serve only the same file (device, inode, size,
// modification time) and, for encrypted headers, the same header key; damaged headers are
// never stored, so they fail again on every walk.
// A block as read and checked, with its entry already parsed when it is a file header.
struct DecodedBlock {
    // The entry is set only for file headers, so a cached block is never parsed twice.
    Block block;
    std::optional<Entry> entry;
};

// One archive's cache: blocks keyed by header offset, and bytes, the total charged for what is
// stored. It has its own mutex because several handles on the same archive can share it.
struct HeaderCache {
    std::mutex lock;
    std::unordered_map<uint64_t, std::shared_ptr<const DecodedBlock>> blocks;
    size_t bytes = 0;
};

// At most eight archives are cached; a ninth identity clears every registered cache at once
// instead of evicting one.
constexpr size_t kCachedArchives = 8;
constexpr time_t kSettledSeconds = 2;
// Once an archive's cache has been charged this many bytes, later blocks are still read and
// returned but no longer stored.
constexpr size_t kCachedBytesPerArchive = 4 * 1024 * 1024;

struct HeaderCacheRegistry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<HeaderCache>> caches;
};

HeaderCacheRegistry& Registry() {
    static HeaderCacheRegistry registry;
    return registry;
}

// Returns the registered cache for an identity or registers a new one. Handles hold their own
// shared_ptr, so clearing the registry drops only its reference: open archives keep using their
// cache while later opens start fresh.
std::shared_ptr<HeaderCache> FindHeaderCache(const std::string& identity) {
    HeaderCacheRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.caches.find(identity);
    if (found != registry.caches.end()) {
        return found->second;
    }
    if (registry.caches.size() >= kCachedArchives) {
        registry.caches.clear();
    }
    auto cache = std::make_shared<HeaderCache>();
    registry.caches.emplace(identity, cache);
    return cache;
}

}  // namespace

// Forgets every registered cache; archives already open keep the ones they hold.
void RARClearHeaderCache() {
    std::lock_guard<std::mutex> guard(Registry().lock);
    Registry().caches.clear();
}

// One open archive, the object behind RarHandle. position always names the next block header to
// read. After ReadHeader reports an entry, the caller either processes it or reads on, which skips
// it.
struct RarArchive {
    FILE* file = nullptr;
    uint64_t fileSize = 0;
    uint64_t position = 0;  // offset of the next block header
    std::string arcName;
    UNRARCALLBACK callback = nullptr;
    intptr_t user = 0;

    std::string password;
    bool havePassword = false;

    bool headersEncrypted = false;
    CryptRecord headerCrypt;
    bool headerKeysReady = false;
    DerivedKeys headerKeys;

    bool oldFormat = false;
    std::string identity;  // file identity for the header cache; empty: do not cache
    std::shared_ptr<HeaderCache> cache;

    bool mainSeen = false;
    bool finished = false;
    // Once a header read fails, every later ReadHeader returns this same code without reading.
    int stickyError = 0;
    // The entry from the last successful ReadHeader, waiting for Process. Process clears it, and
    // the next ReadHeader steps past its data.
    std::optional<Entry> current;
    std::string errorText;

    // The password and header key are wiped before their memory is released.
    ~RarArchive() {
        if (file != nullptr) {
            fclose(file);
        }
        OPENSSL_cleanse(password.data(), password.size());
        OPENSSL_cleanse(&headerKeys, sizeof headerKeys);
    }

    int Fail(int code, const char* text) {
        errorText = text;
        return code;
    }

    // A range past the end fails. size is compared with the room left after offset, so offset +
    // size cannot overflow.
    bool ReadAt(uint64_t offset, uint8_t* out, size_t size) {
        if (offset > fileSize || size > fileSize - offset) {
            return false;
        }
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
            return false;
        }
        return fread(out, 1, size, file) == size;
    }

    // Asks the callback once for the password when none was given.
    bool EnsurePassword() {
        if (havePassword) {
            return true;
        }
        if (callback == nullptr) {
            return false;
        }
        // The callback fills a buffer of kRarPasswordBufferSize, and an answer of -1 means no
        // password. The last byte is forced to zero so an unterminated reply is cut, and the
        // buffer is wiped after copying. An empty reply leaves havePassword false, so the next
        // need asks again.
        std::vector<char> buffer(kRarPasswordBufferSize, '\0');
        if (callback(UCM_NEEDPASSWORD, user, reinterpret_cast<intptr_t>(buffer.data()),
                     static_cast<intptr_t>(buffer.size())) == -1) {
            return false;
        }
        buffer.back() = '\0';
        password.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        OPENSSL_cleanse(buffer.data(), buffer.size());
        havePassword = !password.empty();
        return havePassword;
    }

    // Reads version, flags, count and salt, then the IV for file records only, then the check
    // value and its sum when the flags say so. An unknown version gives ERAR_UNKNOWN_FORMAT, which
    // ParseFile turns into an unsupported entry; any other failure stops the walk.
    int ParseCryptRecord(ByteReader& in, CryptRecord& record, bool fileRecord) {
        uint64_t version = 0;
        uint64_t flags = 0;
        if (!in.Vint(version) || !in.Vint(flags) || !in.U8(record.count) ||
            !in.Bytes(record.salt.data(), record.salt.size())) {
            return Fail(ERAR_BAD_DATA, "damaged encryption record");
        }
        if (version != 0) {
            return Fail(ERAR_UNKNOWN_FORMAT, "unsupported encryption version");
        }
        if (record.count > g_KdfCountLimit.load()) {
            return Fail(ERAR_BAD_DATA, "key derivation count out of range");
        }
        if (fileRecord && !in.Bytes(record.iv.data(), record.iv.size())) {
            return Fail(ERAR_BAD_DATA, "damaged encryption record");
        }
        record.hasCheck = (flags & FHEXTRA_CRYPT_PSWCHECK) != 0;
        record.useMac = fileRecord && (flags & FHEXTRA_CRYPT_HASHMAC) != 0;
        if (record.hasCheck) {
            std::array<uint8_t, kCheckSumSize> sum{};
            if (!in.Bytes(record.check.data(), record.check.size()) ||
                !in.Bytes(sum.data(), sum.size())) {
                return Fail(ERAR_BAD_DATA, "damaged encryption record");
            }
            // The stored sum must match the check value itself, so a damaged check is told apart
            // from a wrong password.
            if (CheckValueSum(record.check) != sum) {
                return Fail(ERAR_BAD_DATA, "damaged password check value");
            }
        }
        return ERAR_SUCCESS;
    }

    // Keys are derived once per handle. Without a check value a wrong password is not caught here;
    // it shows up as a bad size or checksum on the first decrypted header.
    int PrepareHeaderKeys() {
        if (headerKeysReady) {
            return ERAR_SUCCESS;
        }
        if (!EnsurePassword()) {
            return Fail(ERAR_MISSING_PASSWORD, "password needed for encrypted headers");
        }
        headerKeys = DeriveKeys(password, headerCrypt.salt, headerCrypt.count);
        if (headerCrypt.hasCheck && headerKeys.check != headerCrypt.check) {
            return Fail(ERAR_BAD_DATA, "wrong password");
        }
        headerKeysReady = true;
        return ERAR_SUCCESS;
    }

    // The block at `position`, from the header cache when this archive was walked before.
    int ReadDecodedBlock(std::shared_ptr<const DecodedBlock>& decoded) {
        // The cache is bound lazily on the first block read, which comes after PrepareHeaderKeys,
        // because for encrypted headers the key is part of the identity. Appending the SHA-256 of
        // the header key keeps blocks decrypted under one password from being served to a handle
        // using another.
        if (!cache && !identity.empty()) {
            std::string key = identity;
            if (headersEncrypted) {
                uint8_t digest[SHA256_DIGEST_LENGTH];
                SHA256(headerKeys.key.data(), headerKeys.key.size(), digest);
                key.append(reinterpret_cast<const char*>(digest), sizeof digest);
            }
            cache = FindHeaderCache(key);
        }
        if (cache) {
            std::lock_guard<std::mutex> guard(cache->lock);
            // Blocks are keyed by file offset, so every handle walking the same file and key looks
            // up the same entries.
            auto found = cache->blocks.find(position);
            if (found != cache->blocks.end()) {
                decoded = found->second;
                return ERAR_SUCCESS;
            }
        }
        auto fresh = std::make_shared<DecodedBlock>();
        int result = ReadBlock(fresh->block);
        if (result == ERAR_SUCCESS && fresh->block.type == HEAD_FILE) {
            fresh->entry.emplace();
            result = ParseFile(fresh->block, *fresh->entry);
        }
        // Failures return before anything is stored, so damaged headers fail again on every walk.
        if (result != ERAR_SUCCESS) {
            return result;
        }
        if (cache) {
            std::lock_guard<std::mutex> guard(cache->lock);
            // Charged the header bytes plus the fixed struct size. A block that would pass the
            // limit is simply not stored.
            const size_t size = fresh->block.header.size() + sizeof(DecodedBlock);
            if (cache->bytes + size <= kCachedBytesPerArchive) {
                cache->bytes += size;
                cache->blocks.emplace(position, fresh);
            }
        }
        decoded = std::move(fresh);
        return ERAR_SUCCESS;
    }

    // Reads the header at `position` (decrypting it when headers are encrypted).
    int ReadBlock(Block& block) {
        // Unencrypted, a header starts with a 4-byte CRC32 and a size vint. Encrypted, it starts
        // with an IV and then AES-CBC ciphertext padded to whole blocks. Both paths leave raw
        // holding the plain header from its CRC to its end, with nextOffset just past it on disk.
        const uint64_t start = position;
        std::vector<uint8_t> raw;
        size_t crcStart = 0;
        if (!headersEncrypted) {
            // Only the CRC and up to three bytes of the size vint are read first. At least five
            // bytes (the CRC plus one size byte) must exist.
            uint8_t head[4 + 3];
            const size_t avail =
                static_cast<size_t>(std::min<uint64_t>(sizeof head, fileSize - start));
            if (avail < 5 || !ReadAt(start, head, avail)) {
                return Fail(ERAR_BAD_DATA, "truncated header");
            }
            ByteReader in(head + 4, avail - 4);
            uint64_t size = 0;
            if (!in.Vint(size) || size == 0 || size > kMaxHeaderSize) {
                return Fail(ERAR_BAD_DATA, "bad header size");
            }
            // Example: a one-byte size vint of 32 gives total = 4 + 1 + 32 = 37 bytes from start.
            const uint64_t total = 4 + in.Position() + size;
            if (total > fileSize - start) {
                return Fail(ERAR_BAD_DATA, "header runs past the end of the archive");
            }
            raw.resize(static_cast<size_t>(total));
            if (!ReadAt(start, raw.data(), raw.size())) {
                return Fail(ERAR_EREAD, "read error");
            }
            block.nextOffset = start + total;
        } else {
            const int ready = PrepareHeaderKeys();
            if (ready != ERAR_SUCCESS) {
                return ready;
            }
            Iv iv{};
            uint8_t first[kBlockSize];
            // Decrypting the first AES block alone reveals the header size. The rest is read only
            // after that size has been checked against the file.
            if (fileSize - start < kIvSize + kBlockSize || !ReadAt(start, iv.data(), iv.size()) ||
                !ReadAt(start + kIvSize, first, sizeof first)) {
                return Fail(ERAR_BAD_DATA, "truncated header");
            }
            AesCbc aes(headerKeys.key, iv, false);
            if (!aes.Ok() || !aes.Process(first, first, sizeof first)) {
                return Fail(ERAR_UNKNOWN, "decryption failed");
            }
            ByteReader in(first + 4, sizeof first - 4);
            uint64_t size = 0;
            if (!in.Vint(size) || size == 0 || size > kMaxHeaderSize) {
                return Fail(ERAR_BAD_DATA, "bad header size (damaged or wrong password)");
            }
            const uint64_t total = 4 + in.Position() + size;
            // Example: a total of 37 pads to 48, so 48 cipher bytes follow the IV and the next
            // header starts at start + kIvSize + 48.
            const uint64_t padded = (total + kBlockSize - 1) / kBlockSize * kBlockSize;
            if (padded > fileSize - start - kIvSize) {
                return Fail(ERAR_BAD_DATA, "header runs past the end of the archive");
            }
            raw.resize(static_cast<size_t>(padded));
            memcpy(raw.data(), first, sizeof first);
            if (padded > kBlockSize) {
                if (!ReadAt(start + kIvSize + kBlockSize, raw.data() + kBlockSize,
                            raw.size() - kBlockSize)) {
                    return Fail(ERAR_EREAD, "read error");
                }
                // The same AesCbc object goes on from the first block, so the remaining blocks
                // decrypt in chain with it.
                if (!aes.Process(raw.data() + kBlockSize, raw.data() + kBlockSize,
                                 raw.size() - kBlockSize)) {
                    return Fail(ERAR_UNKNOWN, "decryption failed");
                }
            }
            // The padding is dropped before the CRC check, which covers only the header proper.
            raw.resize(static_cast<size_t>(total));
            block.nextOffset = start + kIvSize + padded;
        }
        const uint32_t stored = raw[0] | raw[1] << 8 | raw[2] << 16 | uint32_t{raw[3]} << 24;
        crcStart = 4;
        if (Crc32(0, raw.data() + crcStart, raw.size() - crcStart) != stored) {
            return Fail(ERAR_BAD_DATA, "header checksum mismatch");
        }
        block.header.assign(raw.begin() + 4, raw.end());
        ByteReader in(block.header.data(), block.header.size());
        uint64_t size = 0;
        uint64_t extraSize = 0;
        // The size was validated above, so it is not checked again here.
        in.Vint(size);
        if (!in.Vint(block.type) || !in.Vint(block.flags)) {
            return Fail(ERAR_BAD_DATA, "damaged header");
        }
        if ((block.flags & HFL_EXTRA) != 0 && !in.Vint(extraSize)) {
            return Fail(ERAR_BAD_DATA, "damaged header");
        }
        if ((block.flags & HFL_DATA) != 0 && !in.Vint(block.dataSize)) {
            return Fail(ERAR_BAD_DATA, "damaged header");
        }
        // The extra area is the last extraSize bytes of the header, and it must fit in what
        // follows the common fields.
        if (extraSize > in.Remaining()) {
            return Fail(ERAR_BAD_DATA, "extra area larger than its header");
        }
        block.fieldsStart = in.Position();
        block.extraStart = block.header.size() - static_cast<size_t>(extraSize);
        block.dataOffset = block.nextOffset;
        // dataOffset is the end of the header on disk, padding included when encrypted.
        if (block.dataSize > fileSize - block.dataOffset) {
            return Fail(ERAR_BAD_DATA, "data area runs past the end of the archive");
        }
        block.nextOffset = block.dataOffset + block.dataSize;
        return ERAR_SUCCESS;
    }

    // Reads the file fields in order: flags, unpacked size, attributes, optional mtime and CRC32,
    // compression, host OS, then the name. It then walks the extra records, acting only on the
    // encryption record.
    int ParseFile(const Block& block, Entry& entry) {
        ByteReader in(block.header.data() + block.fieldsStart,
                      block.extraStart - block.fieldsStart);
        uint64_t fileFlags = 0;
        uint64_t attributes = 0;
        uint64_t compression = 0;
        uint64_t hostOs = 0;
        uint64_t nameLength = 0;
        uint32_t mtime = 0;
        if (!in.Vint(fileFlags) || !in.Vint(entry.unpackedSize) || !in.Vint(attributes)) {
            return Fail(ERAR_BAD_DATA, "damaged file header");
        }
        if ((fileFlags & FHFL_UTIME) != 0 && !in.U32(mtime)) {
            return Fail(ERAR_BAD_DATA, "damaged file header");
        }
        entry.hasCrc = (fileFlags & FHFL_CRC32) != 0;
        if (entry.hasCrc && !in.U32(entry.crc)) {
            return Fail(ERAR_BAD_DATA, "damaged file header");
        }
        if (!in.Vint(compression) || !in.Vint(hostOs) || !in.Vint(nameLength)) {
            return Fail(ERAR_BAD_DATA, "damaged file header");
        }
        // An empty name and names of kNameFieldSize bytes or more are refused, so FillHeader can
        // copy the name with its terminator.
        if (nameLength == 0 || nameLength >= kNameFieldSize || nameLength > in.Remaining()) {
            return Fail(ERAR_BAD_DATA, "bad file name length");
        }
        entry.name.assign(reinterpret_cast<const char*>(in.Current()),
                          static_cast<size_t>(nameLength));
        if (entry.name.find('\0') != std::string::npos) {
            return Fail(ERAR_BAD_DATA, "file name holds a zero byte");
        }
        entry.directory = (fileFlags & FHFL_DIRECTORY) != 0;
        entry.method = (compression >> kMethodShift) & kMethodMask;
        entry.dataOffset = block.dataOffset;
        entry.dataSize = block.dataSize;
        // A member split across volumes is listed but cannot be extracted.
        entry.unsupported = (block.flags & (HFL_SPLIT_BEFORE | HFL_SPLIT_AFTER)) != 0;

        ByteReader extra(block.header.data() + block.extraStart,
                         block.header.size() - block.extraStart);
        while (extra.Remaining() > 0) {
            uint64_t recordSize = 0;
            // Each record is a size vint followed by that many bytes. The outer reader moves past
            // the whole record before its type is read, so unknown types are skipped.
            if (!extra.Vint(recordSize) || recordSize == 0 || recordSize > extra.Remaining()) {
                return Fail(ERAR_BAD_DATA, "damaged extra record");
            }
            ByteReader record(extra.Current(), static_cast<size_t>(recordSize));
            extra.Skip(recordSize);
            uint64_t type = 0;
            if (!record.Vint(type)) {
                return Fail(ERAR_BAD_DATA, "damaged extra record");
            }
            if (type == FHEXTRA_CRYPT) {
                CryptRecord crypt;
                const int result = ParseCryptRecord(record, crypt, true);
                // An unknown encryption version only marks the entry unsupported; the record is
                // still kept, so the entry is reported as encrypted.
                if (result == ERAR_UNKNOWN_FORMAT) {
                    entry.unsupported = true;
                } else if (result != ERAR_SUCCESS) {
                    return result;
                }
                entry.crypt = crypt;
            }
        }

        // Stored data is as long as the member, rounded up to whole AES blocks when encrypted.
        if ((fileFlags & FHFL_UNPUNKNOWN) != 0) {
            // The member's size is then taken from its data area, and only unencrypted stored
            // members stay extractable.
            if (entry.crypt || entry.method != kMethodStore) {
                entry.unsupported = true;
            }
            entry.unpackedSize = entry.dataSize;
        }
        if (entry.method == kMethodStore && !entry.unsupported && !entry.directory) {
            // Example: an encrypted stored member of 100 bytes must have a 112-byte data area;
            // unencrypted, it needs exactly 100. Any other size is reported as damage.
            const uint64_t expected =
                entry.crypt ? (entry.unpackedSize + kBlockSize - 1) / kBlockSize * kBlockSize
                            : entry.unpackedSize;
            if (entry.unpackedSize > fileSize || expected != entry.dataSize) {
                return Fail(ERAR_BAD_DATA, "stored size does not match the data area");
            }
        }
        return ERAR_SUCCESS;
    }

    // Reads the older format's file header: fixed fields, the high size words when OLD_FILE_LARGE
    // is set, the name, then the salt when OLD_FILE_SALT is set. The packed size must agree with
    // the block's own data size.
    int ReadOldFile(const std::vector<uint8_t>& raw, uint16_t flags, uint64_t dataOffset,
                    uint64_t dataSize, Entry& entry) {
        ByteReader in(raw.data() + kOldBaseHeader, raw.size() - kOldBaseHeader);
        uint32_t packLow = 0;
        uint32_t unpackLow = 0;
        uint32_t time = 0;
        uint32_t attributes = 0;
        uint32_t packHigh = 0;
        uint32_t unpackHigh = 0;
        uint8_t hostOs = 0;
        uint8_t version = 0;
        uint8_t method = 0;
        uint8_t nameSize[2] = {};
        if (!in.U32(packLow) || !in.U32(unpackLow) || !in.U8(hostOs) || !in.U32(entry.crc) ||
            !in.U32(time) || !in.U8(version) || !in.U8(method) || !in.Bytes(nameSize, 2) ||
            !in.U32(attributes)) {
            return Fail(ERAR_BAD_DATA, "damaged file header");
        }
        if ((flags & OLD_FILE_LARGE) != 0 && (!in.U32(packHigh) || !in.U32(unpackHigh))) {
            return Fail(ERAR_BAD_DATA, "damaged file header");
        }
        const size_t nameLength = nameSize[0] | nameSize[1] << 8;
        if (nameLength == 0 || nameLength > in.Remaining()) {
            return Fail(ERAR_BAD_DATA, "bad file name length");
        }
        std::string name(reinterpret_cast<const char*>(in.Current()), nameLength);
        in.Skip(nameLength);
        if ((flags & OLD_FILE_UNICODE) != 0) {
            // With the Unicode flag the name field holds the plain name, a zero, then a wide form,
            // which is dropped.
            name = name.substr(0, name.find('\0'));  // the plain part before the wide one
        }
        if (name.empty() || name.size() >= kNameFieldSize || name.find('\0') != std::string::npos) {
            return Fail(ERAR_BAD_DATA, "bad file name");
        }
        // Backslash separators become '/'.
        std::replace(name.begin(), name.end(), '\\', '/');
        if ((flags & OLD_FILE_SALT) != 0) {
            if (!in.Bytes(entry.oldSalt.data(), entry.oldSalt.size())) {
                return Fail(ERAR_BAD_DATA, "damaged file header");
            }
            entry.oldSalted = true;
        }
        entry.name = std::move(name);
        entry.dataOffset = dataOffset;
        entry.dataSize = dataSize;
        // Example: packHigh 0 and packLow 4096 must match a block data size of 4096.
        if ((uint64_t{packHigh} << 32 | packLow) != dataSize) {
            return Fail(ERAR_BAD_DATA, "packed size does not match the block");
        }
        entry.unpackedSize = uint64_t{unpackHigh} << 32 | unpackLow;
        entry.hasCrc = true;
        entry.directory = (flags & OLD_FILE_DIRECTORY) == OLD_FILE_DIRECTORY;
        // Method bytes 0x30 to 0x35 map to 0 to 5; any other byte maps to kMethodMask.
        entry.method = method >= kOldStoreMethod && method <= kOldStoreMethod + 5
                           ? method - kOldStoreMethod
                           : kMethodMask;
        entry.unsupported = (flags & OLD_FILE_SPLIT) != 0;
        if ((flags & OLD_FILE_ENCRYPTED) != 0) {
            // Encrypted members need unpack version 29 or above; older ones are listed but
            // unsupported.
            if (version < kOldAesVersion) {
                entry.unsupported = true;
            }
            entry.oldAes = true;
        }
        if (entry.method == kMethodStore && !entry.unsupported && !entry.directory) {
            const uint64_t expected =
                entry.oldAes ? (entry.unpackedSize + kBlockSize - 1) / kBlockSize * kBlockSize
                             : entry.unpackedSize;
            if (entry.unpackedSize > fileSize || expected != entry.dataSize) {
                return Fail(ERAR_BAD_DATA, "stored size does not match the data area");
            }
        }
        return ERAR_SUCCESS;
    }

    // Walks blocks of the older format until a file header or the end. Every failure is stored in
    // stickyError, so the handle stays failed.
    int ReadOldHeader(RARHeaderData* header) {
        for (;;) {
            if (finished || position >= fileSize) {
                finished = true;
                return ERAR_END_ARCHIVE;
            }
            uint8_t base[kOldBaseHeader];
            if (fileSize - position < kOldBaseHeader || !ReadAt(position, base, sizeof base)) {
                return stickyError = Fail(ERAR_BAD_DATA, "truncated header");
            }
            const uint16_t crc = static_cast<uint16_t>(base[0] | base[1] << 8);
            const uint8_t type = base[2];
            const uint16_t flags = static_cast<uint16_t>(base[3] | base[4] << 8);
            // The base header holds CRC16, type, flags and total header size, each little-endian.
            const size_t size = base[5] | base[6] << 8;
            // A long block must hold its 4-byte data size after the 7 base bytes, so it needs at
            // least 11.
            if (size < kOldBaseHeader + ((flags & OLD_LONG_BLOCK) != 0 ? 4 : 0) ||
                size > fileSize - position) {
                return stickyError = Fail(ERAR_BAD_DATA, "bad header size");
            }
            std::vector<uint8_t> raw(size);
            if (!ReadAt(position, raw.data(), raw.size())) {
                return stickyError = Fail(ERAR_EREAD, "read error");
            }
            // The CRC16 is the low half of a CRC32 over the header after the CRC field.
            if ((Crc32(0, raw.data() + 2, raw.size() - 2) & 0xFFFF) != crc) {
                return stickyError = Fail(ERAR_BAD_DATA, "header checksum mismatch");
            }
            uint64_t dataSize = 0;
            if ((flags & OLD_LONG_BLOCK) != 0) {
                dataSize = raw[7] | raw[8] << 8 | raw[9] << 16 | uint64_t{raw[10]} << 24;
            }
            const uint64_t dataOffset = position + size;
            if (dataSize > fileSize - dataOffset) {
                return stickyError =
                           Fail(ERAR_BAD_DATA, "data area runs past the end of the archive");
            }
            // position moves past the block before its type is examined, so block kinds that are
            // skipped need no further handling.
            position = dataOffset + dataSize;
            if (!mainSeen && type != OLD_MAIN) {
                return stickyError =
                           Fail(ERAR_BAD_DATA, "archive does not start with a main header");
            }
            switch (type) {
                case OLD_MAIN:
                    mainSeen = true;
                    if ((flags & OLD_MAIN_PASSWORD) != 0) {
                        return stickyError =
                                   Fail(ERAR_UNKNOWN_FORMAT,
                                        "encrypted headers of the older format are not supported");
                    }
                    if ((flags & OLD_MAIN_VOLUME) != 0) {
                        return stickyError = Fail(ERAR_UNKNOWN_FORMAT,
                                                  "multi-volume archives are not supported");
                    }
                    break;
                case OLD_FILE: {
                    Entry entry;
                    const int result = ReadOldFile(raw, flags, dataOffset, dataSize, entry);
                    if (result != ERAR_SUCCESS) {
                        return stickyError = result;
                    }
                    FillHeader(entry, header);
                    current = std::move(entry);
                    return ERAR_SUCCESS;
                }
                case OLD_END:
                    finished = true;
                    return ERAR_END_ARCHIVE;
                default:
                    break;  // comments, recovery records, service blocks
            }
        }
    }

    // An entry the caller neither processed nor skipped is stepped over first, by moving position
    // past its data. errorText is cleared here, so it reflects only this call's failure.
    int ReadHeader(RARHeaderData* header) {
        if (stickyError != 0) {
            return stickyError;
        }
        if (oldFormat) {
            if (current) {
                position = current->dataOffset + current->dataSize;
                current.reset();
            }
            errorText.clear();
            return ReadOldHeader(header);
        }
        if (current) {
            position = current->dataOffset + current->dataSize;  // an entry left unprocessed
            current.reset();
        }
        errorText.clear();
        for (;;) {
            if (finished || position >= fileSize) {
                finished = true;
                return ERAR_END_ARCHIVE;
            }
            // Preparing the keys is a no-op after the first success, so a password set after
            // opening is still used.
            int result = headersEncrypted ? PrepareHeaderKeys() : ERAR_SUCCESS;
            std::shared_ptr<const DecodedBlock> decoded;
            if (result == ERAR_SUCCESS) {
                result = ReadDecodedBlock(decoded);
            }
            if (result != ERAR_SUCCESS) {
                stickyError = result;
                return result;
            }
            const Block& block = decoded->block;
            // The block's own sizes decide the next position, whether it came from the cache or
            // from disk.
            position = block.nextOffset;
            if (!mainSeen && block.type != HEAD_MAIN) {
                return stickyError =
                           Fail(ERAR_BAD_DATA, "archive does not start with a main header");
            }
            switch (block.type) {
                case HEAD_MAIN: {
                    // Open consumes a leading encryption header, so a second main header, or an
                    // encryption header later in the walk, means damage.
                    if (mainSeen) {
                        return stickyError = Fail(ERAR_BAD_DATA, "second main header");
                    }
                    mainSeen = true;
                    ByteReader in(block.header.data() + block.fieldsStart,
                                  block.extraStart - block.fieldsStart);
                    uint64_t flags = 0;
                    if (!in.Vint(flags)) {
                        return stickyError = Fail(ERAR_BAD_DATA, "damaged main header");
                    }
                    if ((flags & MHFL_VOLUME) != 0) {
                        return stickyError = Fail(ERAR_UNKNOWN_FORMAT,
                                                  "multi-volume archives are not supported");
                    }
                    break;
                }
                case HEAD_FILE:
                    FillHeader(*decoded->entry, header);
                    // The entry is copied out of the cached block, which stays shared and
                    // unchanged.
                    current = *decoded->entry;
                    return ERAR_SUCCESS;
                case HEAD_END:
                    finished = true;
                    return ERAR_END_ARCHIVE;
                case HEAD_CRYPT:
                    return stickyError = Fail(ERAR_BAD_DATA, "misplaced encryption header");
                default:
                    break;  // service headers and unknown blocks are skipped by their sizes
            }
        }
    }

    // The struct is zeroed first, so fields not set here read as 0. The archive name is cut to fit
    // with its terminator, and the member name fits because its length was checked at parse. Sizes
    // are split into low and high 32-bit halves.
    void FillHeader(const Entry& entry, RARHeaderData* header) const {
        if (header == nullptr) {
            return;
        }
        memset(header, 0, sizeof *header);
        const size_t arcLength = std::min(arcName.size(), sizeof header->ArcName - 1);
        memcpy(header->ArcName, arcName.data(), arcLength);
        memcpy(header->FileName, entry.name.data(), entry.name.size());  // < 260, checked
        header->FileName[entry.name.size()] = '\0';
        header->Flags = (entry.directory ? unsigned{RHDF_DIRECTORY} : 0u) |
                        (entry.crypt || entry.oldAes ? unsigned{RHDF_ENCRYPTED} : 0u);
        header->PackSize = static_cast<unsigned int>(entry.dataSize);
        header->PackSizeHigh = static_cast<unsigned int>(entry.dataSize >> 32);
        header->UnpSize = static_cast<unsigned int>(entry.unpackedSize);
        header->UnpSizeHigh = static_cast<unsigned int>(entry.unpackedSize >> 32);
        header->FileCRC = entry.crc;
        // Reported as kMethodNumberBase plus the method; for example, method 3 becomes 0x33.
        header->Method = kMethodNumberBase + static_cast<unsigned int>(entry.method);
    }

    // Consumes the current entry, moving position past its data before anything else, so whatever
    // happens the next ReadHeader reaches the following block. A skip or a directory succeeds
    // without reading. Only stored members are extracted.
    int Process(int operation) {
        if (!current) {
            return Fail(ERAR_UNKNOWN, "no entry to process");
        }
        Entry entry = std::move(*current);
        current.reset();
        position = entry.dataOffset + entry.dataSize;
        errorText.clear();
        if (operation == RAR_SKIP || entry.directory) {
            return ERAR_SUCCESS;
        }
        if (entry.unsupported) {
            return Fail(ERAR_UNKNOWN_FORMAT, "unsupported archive feature");
        }
        if (entry.method != kMethodStore) {
            return Fail(ERAR_UNKNOWN_FORMAT, "unsupported compression method");
        }
        std::optional<AesCbc> aes;
        DerivedKeys keys;
        if (entry.oldAes) {
            if (!EnsurePassword()) {
                return Fail(ERAR_MISSING_PASSWORD, "password needed");
            }
            // For the older AES, key and IV come from the password and the optional salt. The
            // derived copy is wiped once the cipher holds it.
            OldKeys old = DeriveOldKeys(password, entry.oldSalted ? entry.oldSalt.data() : nullptr);
            aes.emplace(old.key, old.iv, false);
            OPENSSL_cleanse(&old, sizeof old);
            if (!aes->Ok()) {
                return Fail(ERAR_UNKNOWN, "decryption failed");
            }
        } else if (entry.crypt) {
            if (!EnsurePassword()) {
                return Fail(ERAR_MISSING_PASSWORD, "password needed");
            }
            // The newer format derives per-member keys from the member's salt and count, checked
            // against the stored check value when there is one. Without one, a wrong password
            // shows only at the checksum.
            keys = DeriveKeys(password, entry.crypt->salt, entry.crypt->count);
            if (entry.crypt->hasCheck && keys.check != entry.crypt->check) {
                return Fail(ERAR_BAD_DATA, "wrong password");
            }
            aes.emplace(keys.key, entry.crypt->iv, false);
            if (!aes->Ok()) {
                return Fail(ERAR_UNKNOWN, "decryption failed");
            }
        }
        // kDataBlock is a multiple of 16 and encrypted stored data is a whole number of AES
        // blocks, so each chunk decrypts in chain with nothing left over. An empty member gets an
        // empty buffer and the loop never runs.
        std::vector<uint8_t> buffer(
            static_cast<size_t>(std::min<uint64_t>(kDataBlock, entry.dataSize)));
        uint64_t offset = entry.dataOffset;
        uint64_t left = entry.dataSize;
        uint64_t plainLeft = entry.unpackedSize;
        uint32_t crc = 0;
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
            return Fail(ERAR_EREAD, "read error");
        }
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), left));
            if (fread(buffer.data(), 1, n, file) != n) {
                return Fail(ERAR_EREAD, "read error");
            }
            if (aes && !aes->Process(buffer.data(), buffer.data(), n)) {
                return Fail(ERAR_BAD_DATA, "damaged encrypted data");
            }
            // plain cuts the padding off the last chunk. Example: unpacked 100 in a 112-byte area
            // gives n = 112 and plain = 100, so the CRC and the callback see exactly the member's
            // bytes.
            const size_t plain = static_cast<size_t>(std::min<uint64_t>(n, plainLeft));
            crc = Crc32(crc, buffer.data(), plain);
            // With a null callback the member is still read, decrypted and checked, just not
            // delivered. A callback answering -1 stops the extraction.
            if (plain > 0 && callback != nullptr &&
                callback(UCM_PROCESSDATA, user, reinterpret_cast<intptr_t>(buffer.data()),
                         static_cast<intptr_t>(plain)) == -1) {
                return Fail(ERAR_UNKNOWN, "stopped by the caller");
            }
            left -= n;
            plainLeft -= plain;
        }
        if (aes) {
            OPENSSL_cleanse(buffer.data(), buffer.size());
        }
        if (entry.hasCrc) {
            // With the MAC flag the stored value is a keyed form of the CRC, so the computed CRC
            // is converted the same way with the hash key before the comparison.
            const uint32_t expected =
                entry.crypt && entry.crypt->useMac ? CrcToMac(crc, keys.hashKey) : crc;
            if (expected != entry.crc) {
                return Fail(ERAR_BAD_DATA, "checksum mismatch (damaged data or wrong password)");
            }
        }
        OPENSSL_cleanse(&keys, sizeof keys);
        return ERAR_SUCCESS;
    }
};

// OpenResult is filled on every path except a null data pointer, and a handle comes back only on
// success. Callback and user data are copied from data only on the success paths.
RarHandle RAROpenArchiveEx(RAROpenArchiveDataEx* data) {
    if (data == nullptr) {
        return nullptr;
    }
    data->CmtSize = 0;
    data->CmtState = 0;
    data->Flags = 0;
    if (data->ArcName == nullptr) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    auto archive = std::make_unique<RarArchive>();
    archive->arcName = data->ArcName;
    archive->file = fopen(data->ArcName, "rb");
    if (archive->file == nullptr) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    if (fseeko(archive->file, 0, SEEK_END) != 0) {
        data->OpenResult = ERAR_EREAD;
        return nullptr;
    }
    // The file size is taken once, and every later read is bounded by it.
    const off_t size = ftello(archive->file);
    archive->fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    struct stat info {};
    // A file changed in the last seconds may change again within one timestamp tick, unseen by
    // the identity below: such files are not cached (the data archives are old files).
    const time_t now = time(nullptr);
    if (fstat(fileno(archive->file), &info) == 0 && S_ISREG(info.st_mode) &&
        now - info.st_mtim.tv_sec >= kSettledSeconds) {
        // The identity joins device, inode, size, modification and change times down to
        // nanoseconds, and the path. A rewritten or replaced file gets a new identity and so a new
        // cache.
        archive->identity =
            std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
            std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
            std::to_string(info.st_ctim.tv_nsec) + ":" + data->ArcName;
    }
    uint8_t signature[sizeof kSignature5] = {};
    const bool read =
        archive->ReadAt(0, signature, std::min<uint64_t>(sizeof signature, archive->fileSize));
    // The older signature is tested first. Its archives need no more reading at open, and the walk
    // starts right after it.
    if (read && archive->fileSize >= sizeof kSignature4 &&
        memcmp(signature, kSignature4, sizeof kSignature4) == 0) {
        archive->oldFormat = true;
        archive->position = sizeof kSignature4;
        archive->callback = data->Callback;
        archive->user = data->UserData;
        data->OpenResult = ERAR_SUCCESS;
        return archive.release();
    }
    // Anything that matches neither signature is an unknown format.
    if (!read || archive->fileSize < sizeof signature ||
        memcmp(signature, kSignature5, sizeof signature) != 0) {
        data->OpenResult = ERAR_UNKNOWN_FORMAT;
        return nullptr;
    }
    archive->position = sizeof kSignature5;
    // An encryption header right after the signature means every later header is encrypted.
    Block block;
    // This first block is read only to see whether it is an encryption header, and the read
    // bypasses the cache.
    const int result = archive->ReadBlock(block);
    if (result != ERAR_SUCCESS) {
        data->OpenResult = result == ERAR_EREAD ? ERAR_EREAD : ERAR_BAD_ARCHIVE;
        return nullptr;
    }
    // The header's record has no IV, and after it the walk starts past the block. For any other
    // block type position stays at the signature's end, so the first ReadHeader reads the same
    // block again.
    if (block.type == HEAD_CRYPT) {
        ByteReader in(block.header.data() + block.fieldsStart,
                      block.extraStart - block.fieldsStart);
        if (archive->ParseCryptRecord(in, archive->headerCrypt, false) != ERAR_SUCCESS) {
            data->OpenResult = ERAR_BAD_ARCHIVE;
            return nullptr;
        }
        archive->headersEncrypted = true;
        archive->position = block.nextOffset;
        data->Flags |= kOpenFlagEncryptedHeaders;
    }
    archive->callback = data->Callback;
    archive->user = data->UserData;
    data->OpenResult = ERAR_SUCCESS;
    return archive.release();
}

void RARSetCallback(RarHandle handle, UNRARCALLBACK callback, intptr_t user) {
    if (handle != nullptr) {
        handle->callback = callback;
        handle->user = user;
    }
}

// A null or empty password counts as none, so the callback is asked when one is needed. Header
// keys already derived are not redone.
void RARSetPassword(RarHandle handle, const char* password) {
    if (handle != nullptr) {
        handle->password = password != nullptr ? password : "";
        handle->havePassword = !handle->password.empty();
    }
}

int RARReadHeader(RarHandle handle, RARHeaderData* header) {
    return handle != nullptr ? handle->ReadHeader(header) : ERAR_UNKNOWN;
}

// The destination path and name are ignored; extracted bytes reach the caller only through the
// callback.
int RARProcessFile(RarHandle handle, int operation, const char*, const char*) {
    return handle != nullptr ? handle->Process(operation) : ERAR_UNKNOWN;
}

// Deleting the handle closes the file and wipes the password and header keys; a null handle does
// nothing.
int RARCloseArchive(RarHandle handle) {
    delete handle;
    return ERAR_SUCCESS;
}

// The text of the latest recorded failure, valid until the next call on the handle or its close.
const char* RARGetLastErrorText(RarHandle handle) {
    return handle != nullptr ? handle->errorText.c_str() : "";
}

// Clamped to kMaxKdfCount, so the accepted range can only shrink. The limit applies to records
// parsed afterwards, in every handle.
void RARSetKdfCountLimit(uint8_t limit) {
    g_KdfCountLimit = std::min<uint8_t>(limit, kMaxKdfCount);
}
