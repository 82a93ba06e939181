// Writes RAR 5.0 archives of stored members, optionally AES-256 encrypted, with encrypted headers.
//
// Used by the dpkpack tool to build the game's data archives. One random salt serves the whole
// archive (headers and every member), so a reader derives the key once; each member and each
// encrypted header gets its own random IV. Checksums of encrypted members are written as MACs,
// and the password check value is stored so that a wrong password is refused up front.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/assets/RarCrypto.h"

class CRarWriter {
public:
    // Longer passwords make archives that other RAR readers refuse: Open fails for them.
    static constexpr size_t kMaxPasswordLength = 127;

    struct Options {
        std::string password;  // empty: no encryption
        bool encryptHeaders = false;
        uint8_t kdfCount = rar::kDefaultKdfCount;
    };

    CRarWriter() = default;
    ~CRarWriter();
    CRarWriter(const CRarWriter&) = delete;
    CRarWriter& operator=(const CRarWriter&) = delete;

    // Creates the archive file and writes its opening headers.
    bool Open(const std::string& path, const Options& options);
    // Appends one stored member. `name` uses "/" separators and is shorter than 260 bytes.
    bool AddMember(const std::string& name, const uint8_t* data, size_t size, uint32_t mtime = 0);
    // Writes the end header and closes the file; false if anything failed on the way.
    bool Close();

    const std::string& Error() const { return m_Error; }

private:
    bool WriteHeader(std::vector<uint8_t> body);
    bool WriteRaw(const uint8_t* data, size_t size);
    bool Fail(const std::string& text);

    FILE* m_File = nullptr;
    std::string m_Path;
    Options m_Options;
    rar::Salt m_Salt{};
    rar::DerivedKeys m_Keys;
    bool m_Failed = false;
    std::string m_Error;
};
