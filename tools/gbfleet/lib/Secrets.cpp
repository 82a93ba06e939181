/*
 * Wraps libsodium for random tokens, their stored BLAKE2b digests, constant-time comparison and
 * Argon2id password hashing. InitSecrets must return true before any other function runs.
 */
#include "tools/gbfleet/lib/Secrets.h"

#include <sodium.h>

#include <vector>

namespace fleet {

bool InitSecrets() {
    return sodium_init() >= 0;
}

namespace {

// The buffer has room for the NUL that sodium_bin2hex writes, which the resize then drops.
std::string Hex(const unsigned char* bytes, size_t length) {
    std::string out(length * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, length);
    out.resize(length * 2);
    return out;
}

}  // namespace

std::string NewToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    std::string token = Hex(bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

std::string TokenDigest(const std::string& token) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return Hex(digest, sizeof digest);
}

bool SameSecret(const std::string& a, const std::string& b) {
    // The lengths are compared first, since sodium_memcmp compares only equal lengths.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HashPassword(const std::string& password) {
    char stored[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(stored, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {};
    }
    return stored;
}

bool CheckPassword(const std::string& password, const std::string& stored) {
    // A stored hash too long to fit crypto_pwhash_STRBYTES with its NUL is refused before
    // verification.
    if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace fleet
