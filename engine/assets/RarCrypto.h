// Cryptography of our RAR 5.0 archives: key derivation, AES-256-CBC and the checksum MAC.
//
// Keys come from PBKDF2-HMAC-SHA256 over the UTF-8 password and a 16-byte salt at 2^N
// iterations. One pass of the chain yields three values: the AES key (2^N rounds), the key of
// the checksum MAC (2^N + 16 rounds) and the password check value (2^N + 32 rounds, folded to 8
// bytes). Derivations are cached per (password, salt, count): a scene that loads hundreds of
// members from one archive pays for one derivation. Everything here uses OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rar {

inline constexpr size_t kSaltSize = 16;
inline constexpr size_t kIvSize = 16;
inline constexpr size_t kBlockSize = 16;
inline constexpr size_t kCheckSize = 8;
inline constexpr size_t kCheckSumSize = 4;
// Readers refuse larger iteration exponents: 2^24 rounds already take seconds.
inline constexpr uint8_t kMaxKdfCount = 24;
// Exponent our packer writes (32768 rounds).
inline constexpr uint8_t kDefaultKdfCount = 15;

using Salt = std::array<uint8_t, kSaltSize>;
using Iv = std::array<uint8_t, kIvSize>;

struct DerivedKeys {
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 32> hashKey{};
    std::array<uint8_t, kCheckSize> check{};
};

// Derives the three values, from the cache when this (password, salt, count) was seen before.
// `count` is the exponent (at most kMaxKdfCount; larger values are the caller's error).
DerivedKeys DeriveKeys(const std::string& password, const Salt& salt, uint8_t count);

// Number of derivations actually computed (cache misses) since the start; for tests.
uint64_t DerivationCount();
// Forgets every cached key (the memory is wiped).
void ClearKeyCache();

// The 4 bytes stored after a check value: the start of SHA-256 over it.
std::array<uint8_t, kCheckSumSize> CheckValueSum(const std::array<uint8_t, kCheckSize>& check);

// Replaces a data CRC32 by its keyed form, used when checksums are MACs.
uint32_t CrcToMac(uint32_t crc, const std::array<uint8_t, 32>& hashKey);

// Fills `out` with random bytes from the system's generator.
void RandomBytes(uint8_t* out, size_t size);

// AES-256-CBC over whole 16-byte blocks, without padding. The object carries the chaining state,
// so a long stream may be processed in several calls.
class AesCbc {
public:
    AesCbc(const std::array<uint8_t, 32>& key, const Iv& iv, bool encrypt);
    // AES-128-CBC, as the older archive format uses.
    AesCbc(const std::array<uint8_t, 16>& key, const Iv& iv, bool encrypt);
    ~AesCbc();
    AesCbc(const AesCbc&) = delete;
    AesCbc& operator=(const AesCbc&) = delete;

    // `size` must be a multiple of 16; `in` and `out` may be the same buffer.
    bool Process(const uint8_t* in, uint8_t* out, size_t size);
    bool Ok() const { return m_Context != nullptr; }

private:
    void Init(const void* cipher, const uint8_t* key, const Iv& iv, bool encrypt);
    void* m_Context = nullptr;
};

// Key and IV of the older format's AES-128 encryption (RAR 2.9 to 4.x): SHA-1 over 2^18 rounds
// of the UTF-16LE password, the 8-byte salt (when there is one) and the round number. Cached
// like the newer keys.
struct OldKeys {
    std::array<uint8_t, 16> key{};
    Iv iv{};
};
inline constexpr size_t kOldSaltSize = 8;
OldKeys DeriveOldKeys(const std::string& password, const uint8_t* salt /* 8 bytes or null */);

// UTF-8 to UTF-16LE bytes (invalid sequences become U+FFFD).
std::string Utf8ToUtf16Le(const std::string& text);

}  // namespace rar
