// Key derivation, AES-256-CBC and the checksum MAC of our RAR 5.0 archives (see RarCrypto.h).
#include "engine/assets/RarCrypto.h"

// PBKDF2 runs tens of thousands of HMAC rounds; the plain SHA-256 context can be copied as a
// struct, which keeps each round to two compressions. The EVP interface would cost an
// allocation per copy.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <map>
#include <mutex>

namespace rar {
namespace {

constexpr size_t kHashSize = 32;
constexpr size_t kHmacBlock = 64;
// Extra rounds after the key for the MAC key and again for the check value.
constexpr uint32_t kExtraRounds = 16;
// At most this many derivations are kept; the cache is wiped and restarted when full.
constexpr size_t kCacheLimit = 64;

// A single process-wide cache guarded by `lock`. `entries` holds DeriveKeys results under their
// CacheKey name, and `oldEntries` holds DeriveOldKeys results under a name starting with "old:".
// `derivations` counts the computations of both kinds done on cache misses.
struct KeyCache {
    std::mutex lock;
    std::map<std::string, DerivedKeys> entries;
    std::map<std::string, OldKeys> oldEntries;
    uint64_t derivations = 0;
};

// A function-local static, so the cache is built on first use and every thread shares it.
KeyCache& Cache() {
    static KeyCache cache;
    return cache;
}

// The salt comes first, then the exponent byte, then the password. Because the salt is always 16
// bytes, two different (password, salt, count) triples cannot give the same string.
std::string CacheKey(const std::string& password, const Salt& salt, uint8_t count) {
    std::string key;
    key.reserve(password.size() + kSaltSize + 2);
    key.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    key.push_back(static_cast<char>(count));
    key.append(password);
    return key;
}

// Overwrites every name string and key value before the maps drop them. The caller must hold
// cache.lock. Both maps are emptied, so a full new-format cache also discards the old-format
// entries.
void WipeCache(KeyCache& cache) {
    for (auto& [name, keys] : cache.entries) {
        OPENSSL_cleanse(const_cast<char*>(name.data()), name.size());
        OPENSSL_cleanse(&keys, sizeof keys);
    }
    cache.entries.clear();
    for (auto& [name, keys] : cache.oldEntries) {
        OPENSSL_cleanse(const_cast<char*>(name.data()), name.size());
        OPENSSL_cleanse(&keys, sizeof keys);
    }
    cache.oldEntries.clear();
}

// Runs PBKDF2-HMAC-SHA256 for a single output block as one chain, read at three points. No lock is
// held here, so other threads can use the cache while this runs.
DerivedKeys Compute(const std::string& password, const Salt& salt, uint8_t count) {
    uint8_t block[kHmacBlock] = {};
    // HMAC key rule: a password longer than the 64-byte block is replaced by its SHA-256 digest,
    // and a shorter one is zero-padded by the zeroed block.
    if (password.size() > kHmacBlock) {
        SHA256(reinterpret_cast<const uint8_t*>(password.data()), password.size(), block);
    } else {
        memcpy(block, password.data(), password.size());
    }
    uint8_t pad[kHmacBlock];
    SHA256_CTX inner;
    SHA256_CTX outer;
    for (size_t i = 0; i < kHmacBlock; ++i) {
        pad[i] = block[i] ^ 0x36;
    }
    // After this, inner and outer hold SHA-256 states already fed with the key XOR 0x36 and XOR
    // 0x5c. Each round copies them, so only the message and the inner digest remain to be
    // compressed.
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, kHmacBlock);
    for (size_t i = 0; i < kHmacBlock; ++i) {
        pad[i] = block[i] ^ 0x5c;
    }
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, kHmacBlock);

    // U1 = HMAC(password, salt | 00 00 00 01); U(i) = HMAC(password, U(i-1)); F = XOR of all.
    uint8_t u[kHashSize];
    uint8_t innerHash[kHashSize];
    SHA256_CTX ctx = inner;
    static const uint8_t kBlockIndex[4] = {0, 0, 0, 1};
    SHA256_Update(&ctx, salt.data(), salt.size());
    SHA256_Update(&ctx, kBlockIndex, sizeof kBlockIndex);
    SHA256_Final(innerHash, &ctx);
    ctx = outer;
    SHA256_Update(&ctx, innerHash, kHashSize);
    SHA256_Final(u, &ctx);
    uint8_t f[kHashSize];
    memcpy(f, u, kHashSize);

    DerivedKeys keys;
    // U1 already counts as one iteration, so stage 0 adds 2^count - 1 for 2^count in all. With
    // count 15, the key is taken after 32768 iterations, the MAC key after 32784 and the check
    // chain after 32800. DeriveKeys clamps count to at most 24, so the shift stays within 32 bits.
    const uint32_t rounds[3] = {(1u << count) - 1, kExtraRounds, kExtraRounds};
    uint8_t* outputs[3] = {keys.key.data(), keys.hashKey.data(), nullptr};
    uint8_t checkChain[kHashSize];
    outputs[2] = checkChain;
    // f and u are never reset between stages, so each later output continues the same chain and
    // XOR sum instead of starting a new one.
    for (int stage = 0; stage < 3; ++stage) {
        for (uint32_t r = 0; r < rounds[stage]; ++r) {
            ctx = inner;
            SHA256_Update(&ctx, u, kHashSize);
            SHA256_Final(innerHash, &ctx);
            ctx = outer;
            SHA256_Update(&ctx, innerHash, kHashSize);
            SHA256_Final(u, &ctx);
            for (size_t i = 0; i < kHashSize; ++i) {
                f[i] ^= u[i];
            }
        }
        memcpy(outputs[stage], f, kHashSize);
    }
    // Folds the 32-byte chain into 8 bytes: byte i goes to check[i % 8], so check[0] is the XOR of
    // bytes 0, 8, 16 and 24. check starts zeroed because DerivedKeys value-initialises it.
    for (size_t i = 0; i < kHashSize; ++i) {
        keys.check[i % kCheckSize] ^= checkChain[i];
    }
    // Wipes every intermediate that depends on the password; only the returned keys keep derived
    // material.
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&ctx, sizeof ctx);
    OPENSSL_cleanse(f, sizeof f);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(checkChain, sizeof checkChain);
    return keys;
}

}  // namespace

DerivedKeys DeriveKeys(const std::string& password, const Salt& salt, uint8_t count) {
    // An exponent above kMaxKdfCount is clamped, not rejected. The keys and the cache name then
    // both use the clamped value.
    if (count > kMaxKdfCount) {
        count = kMaxKdfCount;
    }
    KeyCache& cache = Cache();
    std::string name = CacheKey(password, salt, count);
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto found = cache.entries.find(name);
        if (found != cache.entries.end()) {
            // On a hit, the lookup string, which contains the password, is wiped before it is
            // freed.
            OPENSSL_cleanse(name.data(), name.size());
            return found->second;
        }
    }
    DerivedKeys keys = Compute(password, salt, count);
    std::lock_guard<std::mutex> guard(cache.lock);
    ++cache.derivations;
    // Once 64 new-format entries are held, WipeCache empties both maps and the cache restarts with
    // this entry.
    if (cache.entries.size() >= kCacheLimit) {
        WipeCache(cache);
    }
    // If another thread stored the same name in the meantime, emplace leaves that entry in place.
    cache.entries.emplace(std::move(name), keys);
    return keys;
}

uint64_t DerivationCount() {
    std::lock_guard<std::mutex> guard(Cache().lock);
    return Cache().derivations;
}

void ClearKeyCache() {
    std::lock_guard<std::mutex> guard(Cache().lock);
    WipeCache(Cache());
}

// Only the first 4 bytes of the SHA-256 digest are kept.
std::array<uint8_t, kCheckSumSize> CheckValueSum(const std::array<uint8_t, kCheckSize>& check) {
    uint8_t digest[kHashSize];
    SHA256(check.data(), check.size(), digest);
    std::array<uint8_t, kCheckSumSize> sum{};
    memcpy(sum.data(), digest, sum.size());
    return sum;
}

// Hashes the CRC as its 4 bytes, low byte first, with HMAC-SHA256 under the hash key. The 32-byte
// digest is then XOR-folded into 32 bits: digest bytes 0, 4, 8 and so on land in the low byte, and
// bytes 3, 7, 11 and so on in the high byte.
uint32_t CrcToMac(uint32_t crc, const std::array<uint8_t, 32>& hashKey) {
    const uint8_t raw[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                            static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
    uint8_t digest[kHashSize];
    unsigned int length = 0;
    HMAC(EVP_sha256(), hashKey.data(), static_cast<int>(hashKey.size()), raw, sizeof raw, digest,
         &length);
    uint32_t mac = 0;
    for (size_t i = 0; i < kHashSize; ++i) {
        mac ^= static_cast<uint32_t>(digest[i]) << (8 * (i & 3));
    }
    return mac;
}

void RandomBytes(uint8_t* out, size_t size) {
    // RAND_bytes returns 1 on success; any other result takes the fallback below.
    if (RAND_bytes(out, static_cast<int>(size)) != 1) {
        // The system generator failing is not expected; fall back to something that still
        // differs between archives rather than a constant.
        for (size_t i = 0; i < size; ++i) {
            out[i] = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(out) >> (i % 8) ^ i * 131);
        }
    }
}

AesCbc::AesCbc(const std::array<uint8_t, 32>& key, const Iv& iv, bool encrypt) {
    Init(EVP_aes_256_cbc(), key.data(), iv, encrypt);
}

AesCbc::AesCbc(const std::array<uint8_t, 16>& key, const Iv& iv, bool encrypt) {
    Init(EVP_aes_128_cbc(), key.data(), iv, encrypt);
}

// On any failure m_Context stays null, so Ok() reports false and every Process call fails. The
// cipher arrives as void* and is cast back to EVP_CIPHER.
void AesCbc::Init(const void* cipher, const uint8_t* key, const Iv& iv, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return;
    }
    if (EVP_CipherInit_ex(ctx, static_cast<const EVP_CIPHER*>(cipher), nullptr, key, iv.data(),
                          encrypt ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return;
    }
    // With padding off, each update returns exactly as many bytes as it takes, which Process
    // checks, and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    m_Context = ctx;
}

AesCbc::~AesCbc() {
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_Context));
}

bool AesCbc::Process(const uint8_t* in, uint8_t* out, size_t size) {
    // Partial blocks are refused here; with padding off, OpenSSL would hold a trailing partial
    // block back instead of writing it.
    if (m_Context == nullptr || size % kBlockSize != 0) {
        return false;
    }
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(m_Context);
    // EVP takes an int length: feed very long streams in slices.
    constexpr size_t kSlice = size_t{1} << 30;
    while (size > 0) {
        const size_t n = size < kSlice ? size : kSlice;
        int written = 0;
        // The context keeps the CBC chaining value, so slices and separate calls continue one
        // stream.
        if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(n)) != 1 ||
            static_cast<size_t>(written) != n) {
            return false;
        }
        in += n;
        out += n;
        size -= n;
    }
    return true;
}

std::string Utf8ToUtf16Le(const std::string& text) {
    std::string out;
    auto put = [&out](uint32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    };
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        uint32_t code = 0xFFFD;
        size_t length = 1;
        // The lead byte fixes the length. Continuation bytes (0x80-0xBF) and bytes 0xF8-0xFF used
        // as leads keep length 1 and code 0xFFFD.
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
        }
        if (length > 1) {
            // A sequence cut off by the end of the text gives one U+FFFD for the lead byte alone,
            // and each following byte is then read as a lead in its own right.
            if (i + length > text.size()) {
                length = 1;
            } else {
                // 0x7F >> length keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F
                // for three and 0x07 for four.
                code = c & (0x7F >> length);
                for (size_t k = 1; k < length; ++k) {
                    const uint8_t next = static_cast<uint8_t>(text[i + k]);
                    // A byte that is not a continuation ends the sequence. One U+FFFD stands for
                    // the lead and the continuation bytes before it, and the offending byte starts
                    // the next step.
                    if ((next & 0xC0) != 0x80) {
                        code = 0xFFFD;
                        length = k;
                        break;
                    }
                    code = code << 6 | (next & 0x3F);
                }
            }
        }
        // A code point above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00. Four-byte forms decoding past U+10FFFF become U+FFFD.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            put(0xD800 | (code >> 10));
            put(0xDC00 | (code & 0x3FF));
        } else {
            put(code > 0xFFFF ? 0xFFFD : code);
        }
        i += length;
    }
    return out;
}

// Returns the cached key and IV when present, otherwise computes and stores them. The name carries
// one byte marking whether a salt was given, so a call with a null salt and a call with a salt
// never share an entry.
OldKeys DeriveOldKeys(const std::string& password, const uint8_t* salt) {
    constexpr uint32_t kRounds = 0x40000;
    KeyCache& cache = Cache();
    std::string name = "old:";
    name.push_back(salt != nullptr ? 1 : 0);
    if (salt != nullptr) {
        name.append(reinterpret_cast<const char*>(salt), kOldSaltSize);
    }
    name.append(password);
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto found = cache.oldEntries.find(name);
        if (found != cache.oldEntries.end()) {
            OPENSSL_cleanse(name.data(), name.size());
            return found->second;
        }
    }
    std::string raw = Utf8ToUtf16Le(password);
    if (salt != nullptr) {
        raw.append(reinterpret_cast<const char*>(salt), kOldSaltSize);
    }
    OldKeys keys;
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    // Each of the 0x40000 rounds feeds one running SHA-1 with the whole UTF-16LE password, the
    // salt if any, and the 24-bit round number, low byte first.
    for (uint32_t i = 0; i < kRounds; ++i) {
        SHA1_Update(&ctx, raw.data(), raw.size());
        const uint8_t number[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                   static_cast<uint8_t>(i >> 16)};
        SHA1_Update(&ctx, number, sizeof number);
        // Every 0x4000 rounds (at i = 0, 0x4000, ..., 0x3C000) the state so far is finalised on a
        // copy. That digest's last byte becomes IV byte i / 0x4000, so all 16 IV bytes get filled.
        if (i % (kRounds / 16) == 0) {
            SHA_CTX copy = ctx;
            uint8_t digest[SHA_DIGEST_LENGTH];
            SHA1_Final(digest, &copy);
            keys.iv[i / (kRounds / 16)] = digest[SHA_DIGEST_LENGTH - 1];
        }
    }
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1_Final(digest, &ctx);
    // The key is the digest's first four 32-bit words, each stored low byte first.
    for (int word = 0; word < 4; ++word) {
        for (int byte = 0; byte < 4; ++byte) {
            // Key bytes 0-3 are digest bytes 3, 2, 1, 0, and each later word is reversed the same
            // way.
            keys.key[word * 4 + byte] = digest[word * 4 + 3 - byte];
        }
    }
    OPENSSL_cleanse(raw.data(), raw.size());
    OPENSSL_cleanse(digest, sizeof digest);
    // As in DeriveKeys, the lock is taken only for the store. A full old-key cache is wiped on its
    // own and leaves the new-format entries untouched.
    std::lock_guard<std::mutex> guard(cache.lock);
    ++cache.derivations;
    if (cache.oldEntries.size() >= kCacheLimit) {
        for (auto& [key, value] : cache.oldEntries) {
            OPENSSL_cleanse(const_cast<char*>(key.data()), key.size());
            OPENSSL_cleanse(&value, sizeof value);
        }
        cache.oldEntries.clear();
    }
    cache.oldEntries.emplace(std::move(name), keys);
    return keys;
}

}  // namespace rar
