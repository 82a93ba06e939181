// Tokens, their stored digests and operators' password hashes (libsodium).
#pragma once

#include <optional>
#include <string>

namespace fleet {

// Must succeed before anything else here is used.
bool InitSecrets();
// A fresh random secret, as 64 hexadecimal digits.
std::string NewToken();
// What is stored of a token: a keyed-free digest (BLAKE2b), hexadecimal. Tokens are random and
// long, so a fast digest is enough; passwords are not, and get the slow hash below.
std::string TokenDigest(const std::string& token);
// Compares in constant time.
bool SameSecret(const std::string& a, const std::string& b);
// The slow, salted password hash (Argon2id) in its self-describing text form; empty on failure.
std::string HashPassword(const std::string& password);
bool CheckPassword(const std::string& password, const std::string& stored);

}  // namespace fleet
