// The RAR library calls over archives made by our packer and over hand-built hostile ones,
// in both archive formats.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>

#include "RarTestArchives.h"
#include "engine/assets/RarCrypto.h"
#include "support/TestSupport.h"

using namespace rartest;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

namespace {

// The default case covers Kind::EncryptedHeaders, the third kind the tests use.
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Plain:
            return "plain";
        case Kind::Encrypted:
            return "encrypted";
        default:
            return "encrypted headers";
    }
}

// Names include subfolders and a space, so header encryption has visible text to hide.
Members MixedMembers() {
    // Sizes around the AES block and the reader's 64 KiB delivery block.
    return {{"empty.txt", {}},
            {"one", Pattern(1, 1)},
            {"Textures/Block15.bin", Pattern(15, 2)},
            {"block16.bin", Pattern(16, 3)},
            {"block17.bin", Pattern(17, 4)},
            {"big/Three Blocks.dat", Pattern(3 * 65536 + 5, 5)}};
}

// Packs the same members in each kind and walks them back, checking names, sizes, bytes, result
// codes and delivery blocks.
TEST(RarArchiveTest, EveryKindRoundTripsThroughPackerAndReader) {
    ScratchDir dir("rar_roundtrip");
    const Members members = MixedMembers();
    for (Kind kind : {Kind::Plain, Kind::Encrypted, Kind::EncryptedHeaders}) {
        SCOPED_TRACE(KindName(kind));
        // The same path serves each kind, and Pack writes it anew each time.
        const std::string path = dir.File("a.dpk");
        ASSERT_TRUE(Pack(path, members, kind, "s3cret pass"));
        const Walk walk = WalkArchive(path, "s3cret pass");
        ASSERT_EQ(walk.openResult, ERAR_SUCCESS);
        EXPECT_EQ(walk.endCode, ERAR_END_ARCHIVE);
        ASSERT_EQ(walk.names.size(), members.size());
        size_t delivered = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(walk.names[i], members[i].first);
            EXPECT_EQ(walk.sizes[i], members[i].second.size());
            EXPECT_EQ(walk.processCodes[i], ERAR_SUCCESS);
            EXPECT_EQ(walk.data[i], members[i].second) << members[i].first;
            delivered += members[i].second.size();
        }
        // Bytes arrive in blocks of 1 to 65536. The big member of 3*65536+5 bytes needs at least
        // four, and the blocks must add up to every byte delivered.
        size_t blockTotal = 0;
        for (size_t block : walk.blocks) {
            EXPECT_GT(block, 0u);
            EXPECT_LE(block, 65536u);
            blockTotal += block;
        }
        EXPECT_EQ(blockTotal, delivered);
        // The password is asked for once per archive at most, and never without encryption.
        EXPECT_EQ(walk.passwordRequests, kind == Kind::Plain ? 0 : 1);
        // Encrypted data and headers do not show the plain bytes or names.
        const std::vector<uint8_t> raw = ReadBytes(path);
        // The name "Three Blocks" is hidden only when the headers are encrypted; with data-only
        // encryption it stays readable.
        const std::string rawText(raw.begin(), raw.end());
        EXPECT_EQ(rawText.find("Three Blocks") == std::string::npos,
                  kind == Kind::EncryptedHeaders);
        const auto& big = members.back().second;
        // The big member's first 64 bytes appear as they are only in a plain archive.
        const bool plainBytesVisible =
            std::search(raw.begin(), raw.end(), big.begin(), big.begin() + 64) != raw.end();
        EXPECT_EQ(plainBytesVisible, kind == Kind::Plain);
    }
}

TEST(RarArchiveTest, WrongOrMissingPasswordIsRefusedBeforeAnyData) {
    ScratchDir dir("rar_password");
    const std::string path = dir.File("a.dpk");
    const Members members = {{"a.bin", Pattern(100, 1)}};
    struct Case {
        Kind kind;
        std::string password;
        int headerCode;   // the first RARReadHeader result
        int processCode;  // RARProcessFile's result when a header was read
    };
    // With only the data encrypted, the header reads and processing fails. With headers encrypted
    // the first RARReadHeader fails, and processCode is then not used.
    const Case cases[] = {
        {Kind::Encrypted, "wrong", ERAR_SUCCESS, ERAR_BAD_DATA},
        {Kind::Encrypted, "", ERAR_SUCCESS, ERAR_MISSING_PASSWORD},
        {Kind::EncryptedHeaders, "wrong", ERAR_BAD_DATA, 0},
        {Kind::EncryptedHeaders, "", ERAR_MISSING_PASSWORD, 0},
        {Kind::Encrypted, "right!", ERAR_SUCCESS, ERAR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " with '" + c.password + "'");
        // Each case packs afresh with "right!", so only the walk's password differs.
        ASSERT_TRUE(Pack(path, members, c.kind, "right!"));
        const Walk walk = WalkArchive(path, c.password);
        ASSERT_EQ(walk.openResult, ERAR_SUCCESS);
        if (c.headerCode != ERAR_SUCCESS) {
            EXPECT_TRUE(walk.names.empty());
            EXPECT_EQ(walk.endCode, c.headerCode);
            continue;
        }
        ASSERT_EQ(walk.names.size(), 1u);
        EXPECT_EQ(walk.processCodes[0], c.processCode);
        if (c.processCode != ERAR_SUCCESS) {
            EXPECT_TRUE(walk.data[0].empty()) << "no bytes may reach the caller";
            // The error text mentions a wrong password only for ERAR_BAD_DATA, never for a missing
            // one.
            EXPECT_EQ(walk.processErrors[0].find("wrong") != std::string::npos,
                      c.processCode == ERAR_BAD_DATA);
        }
    }
}

// A password set before the first header means the callback is never asked; asking for a header
// after the end gives ERAR_END_ARCHIVE again.
TEST(RarArchiveTest, PasswordGivenUpFrontIsUsedWithoutAsking) {
    ScratchDir dir("rar_setpassword");
    const std::string path = dir.File("a.dpk");
    ASSERT_TRUE(Pack(path, {{"x", Pattern(40, 9)}}, Kind::EncryptedHeaders, "pw"));
    RAROpenArchiveDataEx open{};
    open.ArcName = path.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    RarHandle handle = RAROpenArchiveEx(&open);
    ASSERT_NE(handle, nullptr);
    Walk walk;
    RARSetCallback(handle, WalkCallback, reinterpret_cast<intptr_t>(&walk));
    RARSetPassword(handle, "pw");
    RARHeaderData header;
    ASSERT_EQ(RARReadHeader(handle, &header), ERAR_SUCCESS);
    // Makes the slot that data[0] is checked against below, before RARProcessFile delivers the
    // member's bytes.
    walk.data.emplace_back();
    EXPECT_EQ(RARProcessFile(handle, RAR_TEST, nullptr, nullptr), ERAR_SUCCESS);
    EXPECT_EQ(RARReadHeader(handle, &header), ERAR_END_ARCHIVE);
    EXPECT_EQ(RARReadHeader(handle, &header), ERAR_END_ARCHIVE);
    RARCloseArchive(handle);
    EXPECT_EQ(walk.passwordRequests, 0);
    EXPECT_EQ(walk.data[0], Pattern(40, 9));
}

// The derivation must equal PBKDF2-HMAC-SHA256 continued 16 and 32 rounds past the key.
TEST(RarArchiveTest, KeyDerivationMatchesPbkdf2AndIsCachedPerSalt) {
    // A non-ASCII password, so its UTF-8 bytes are what PBKDF2 must see.
    const std::string password = "pässwörd";  // UTF-8
    rar::Salt salt{};
    // Salt bytes 1, 8, 15 and so on, i*7+1 each.
    for (size_t i = 0; i < salt.size(); ++i) {
        salt[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    for (uint8_t count : {uint8_t{0}, uint8_t{5}, uint8_t{10}}) {
        SCOPED_TRACE(count);
        const uint64_t before = rar::DerivationCount();
        const rar::DerivedKeys keys = rar::DeriveKeys(password, salt, count);
        auto pbkdf2 = [&](int rounds) {
            std::array<uint8_t, 32> out{};
            PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                              static_cast<int>(salt.size()), rounds, EVP_sha256(), 32, out.data());
            return out;
        };
        // Rounds are 2^count: 1, 32 and 1024 for the counts tried. hashKey is PBKDF2 at rounds+16.
        // The check value folds the 32 bytes at rounds+32 into 8 by XOR, byte i into slot i % 8.
        const int rounds = 1 << count;
        EXPECT_EQ(keys.key, pbkdf2(rounds));
        EXPECT_EQ(keys.hashKey, pbkdf2(rounds + 16));
        const auto chain = pbkdf2(rounds + 32);
        std::array<uint8_t, 8> check{};
        for (size_t i = 0; i < chain.size(); ++i) {
            check[i % 8] ^= chain[i];
        }
        EXPECT_EQ(keys.check, check);
        // Asked again (as every member of a scene does): no new derivation.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(rar::DeriveKeys(password, salt, count).key, keys.key);
        }
        // DerivationCount counts real derivations, so five more requests leave it just one above
        // before.
        EXPECT_EQ(rar::DerivationCount(), before + 1);
    }
    // One changed salt bit and one changed password each miss the cache, giving two derivations.
    const uint64_t before = rar::DerivationCount();
    rar::Salt other = salt;
    other[0] ^= 1;
    rar::DeriveKeys(password, other, 5);
    rar::DeriveKeys(password + "x", salt, 5);
    EXPECT_EQ(rar::DerivationCount(), before + 2);
}

// Twenty members and a count of 8 (256 rounds). After ClearKeyCache, three whole walks must derive
// only once.
TEST(RarArchiveTest, OneSaltServesEveryMemberAndEveryOpen) {
    ScratchDir dir("rar_onesalt");
    const std::string path = dir.File("a.dpk");
    Members members;
    for (int i = 0; i < 20; ++i) {
        members.push_back({"m" + std::to_string(i), Pattern(100 + i, i)});
    }
    ASSERT_TRUE(Pack(path, members, Kind::EncryptedHeaders, "one salt", 8));
    rar::ClearKeyCache();
    const uint64_t before = rar::DerivationCount();
    for (int open = 0; open < 3; ++open) {
        const Walk walk = WalkArchive(path, "one salt");
        ASSERT_EQ(walk.names.size(), members.size());
    }
    EXPECT_EQ(rar::DerivationCount(), before + 1);
}

void MakeOld(const std::string& path) {
    // Sets the file's modification time an hour back, so after a rewrite a recent time cannot be
    // what reveals the change.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// Headers decoded in one walk serve later walks of the same, unchanged file; any rewrite of the
// file is seen, and a damaged header fails on every walk.
TEST(RarArchiveTest, LaterWalksOfAnUnchangedArchiveSeeTheSameEntries) {
    ScratchDir dir("rar_header_cache");
    const std::string path = dir.File("a.dpk");
    for (Kind kind : {Kind::Plain, Kind::EncryptedHeaders}) {
        SCOPED_TRACE(KindName(kind));
        // The header cache is emptied for each kind, so the first walk decodes the headers and the
        // second may reuse them.
        RARClearHeaderCache();
        ASSERT_TRUE(
            Pack(path, {{"first", Pattern(30, 1)}, {"second", Pattern(40, 2)}}, kind, "pw"));
        MakeOld(path);
        const Walk first = WalkArchive(path, "pw");
        const Walk again = WalkArchive(path, "pw");
        EXPECT_EQ(again.names, first.names);
        EXPECT_EQ(again.data, first.data);
        EXPECT_EQ(again.processCodes, first.processCodes);
        if (kind == Kind::EncryptedHeaders) {
            // The decoded headers do not open the archive for a wrong password.
            EXPECT_EQ(WalkArchive(path, "wrong").endCode, ERAR_BAD_DATA);
        }
        // Rewritten in place with other members (same size, old time again): seen at once.
        ASSERT_TRUE(
            Pack(path, {{"FIRST", Pattern(30, 3)}, {"SECOND", Pattern(40, 4)}}, kind, "pw"));
        MakeOld(path);
        const Walk rewritten = WalkArchive(path, "pw");
        EXPECT_EQ(rewritten.names, (std::vector<std::string>{"FIRST", "SECOND"}));
        EXPECT_EQ(rewritten.data[1], Pattern(40, 4));
    }
    // A damaged header is never remembered as good.
    ASSERT_TRUE(Pack(path, {{"first", Pattern(30, 1)}}, Kind::Plain, ""));
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The flipped byte lies 60 bytes from the end of the file.
    bytes[bytes.size() - 60] ^= 1;  // inside the file header
    WriteBytes(path, bytes);
    MakeOld(path);
    EXPECT_EQ(WalkArchive(path, "").endCode, ERAR_BAD_DATA);
    // A second walk fails as well, so a failed decode is not kept.
    EXPECT_EQ(WalkArchive(path, "").endCode, ERAR_BAD_DATA);
}

TEST(RarArchiveTest, PackerDefaultIterationCountReadsBack) {
    ScratchDir dir("rar_default_count");
    const std::string path = dir.File("a.dpk");
    ASSERT_TRUE(
        Pack(path, {{"x", Pattern(33, 1)}}, Kind::EncryptedHeaders, "pw", rar::kDefaultKdfCount));
    const Walk walk = WalkArchive(path, "pw");
    ASSERT_EQ(walk.names.size(), 1u);
    EXPECT_EQ(walk.data[0], Pattern(33, 1));
}

// Every single changed byte anywhere in the archive must be caught: by the open, a header
// checksum, or the data checksum / MAC. None may yield wrong bytes as success. (The zero padding
// of an encrypted header is outside its checksum; a change there alters nothing that is read.)
TEST(RarArchiveTest, EveryFlippedByteIsDetected) {
    ScratchDir dir("rar_flip");
    const std::string path = dir.File("a.dpk");
    const Members members = {{"a.txt", Pattern(40, 1)}, {"b.txt", Pattern(3, 2)}};
    for (Kind kind : {Kind::Plain, Kind::Encrypted, Kind::EncryptedHeaders}) {
        SCOPED_TRACE(KindName(kind));
        ASSERT_TRUE(Pack(path, members, kind, "pw"));
        const std::vector<uint8_t> original = ReadBytes(path);
        // Each byte is flipped with 0x21 in turn, and the archive is walked once per flip.
        for (size_t at = 0; at < original.size(); ++at) {
            std::vector<uint8_t> damaged = original;
            damaged[at] ^= 0x21;
            WriteBytes(path, damaged);
            const Walk walk = WalkArchive(path, "pw");
            // Detected means the open failed, the walk stopped short of the end, or any member
            // failed.
            bool detected = walk.openResult != ERAR_SUCCESS || walk.endCode != ERAR_END_ARCHIVE;
            for (size_t i = 0; i < walk.processCodes.size(); ++i) {
                detected = detected || walk.processCodes[i] != ERAR_SUCCESS;
                // A member that succeeds must give exactly its original bytes; the index guard
                // covers extra entries read from damaged headers.
                if (walk.processCodes[i] == ERAR_SUCCESS && i < members.size()) {
                    EXPECT_EQ(walk.data[i], members[i].second) << "byte " << at;
                }
            }
            // A flip that nothing catches must leave the member list whole and is allowed only
            // with encrypted headers.
            if (!detected) {
                EXPECT_EQ(walk.names.size(), members.size()) << "byte " << at;
                EXPECT_TRUE(kind == Kind::EncryptedHeaders)
                    << "flip at byte " << at << " of " << original.size() << " not detected";
            }
        }
    }
}

TEST(RarArchiveTest, TruncatedArchivesFailCleanlyAtEveryLength) {
    ScratchDir dir("rar_truncate");
    const std::string path = dir.File("a.dpk");
    const Members members = {{"a.txt", Pattern(70, 1)}, {"b.txt", Pattern(20, 2)}};
    for (Kind kind : {Kind::Plain, Kind::EncryptedHeaders}) {
        SCOPED_TRACE(KindName(kind));
        ASSERT_TRUE(Pack(path, members, kind, "pw"));
        const std::vector<uint8_t> original = ReadBytes(path);
        // Every length from empty up to one byte short is written and walked.
        for (size_t length = 0; length < original.size(); ++length) {
            WriteBytes(path, std::vector<uint8_t>(original.begin(), original.begin() + length));
            const Walk walk = WalkArchive(path, "pw");
            // A cut archive never lists more members than were packed, and any member reported as
            // a success has its exact bytes.
            ASSERT_LE(walk.names.size(), members.size());
            for (size_t i = 0; i < walk.processCodes.size(); ++i) {
                if (walk.processCodes[i] == ERAR_SUCCESS) {
                    EXPECT_EQ(walk.data[i], members[i].second) << "length " << length;
                }
            }
            // Cut inside the last member or before: that member is never reported whole.
            if (length + 40 < original.size()) {
                EXPECT_FALSE(walk.processCodes.size() == 2 && walk.processCodes[1] == ERAR_SUCCESS)
                    << "length " << length;
            }
        }
    }
}

// Each hand-built case overwrites the same hand.rar.
std::string WriteArchive(const ScratchDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File("hand.rar");
    WriteBytes(path, bytes);
    return path;
}

// Builds an extra area holding one encryption record: its type and two zero vints, the count byte,
// then 32 bytes of 0xAB for salt and IV. The record's length comes first, as a vint.
std::vector<uint8_t> CryptExtra(uint8_t count) {
    std::vector<uint8_t> record = Vints({rar::FHEXTRA_CRYPT, 0, 0});
    record.push_back(count);
    record.resize(record.size() + 32, 0xAB);  // salt and IV
    std::vector<uint8_t> extra = Vints({record.size()});
    Append(extra, record);
    return extra;
}

// Hand-built archives whose fields lie: each gives the stated code, quickly, without a crash.
TEST(RarArchiveTest, LyingFieldsGiveBadData) {
    ScratchDir dir("rar_lying");
    const std::vector<uint8_t> payload = Pattern(32, 7);
    const uint32_t crc = rar::Crc32(0, payload.data(), payload.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int headerCode;
    };
    // Signature, main header, the block under test, optionally the 32-byte payload, then the end
    // block.
    auto archiveWith = [&](const std::vector<uint8_t>& block, bool withData = true) {
        std::vector<uint8_t> out = Signature();
        Append(out, MainBlock());
        Append(out, block);
        if (withData) {
            Append(out, payload);
        }
        Append(out, EndBlock());
        return out;
    };
    // A stored 32-byte member with the payload's CRC; each lying spec changes one field of a copy.
    FileSpec good{"m.bin", 32, 32, 0, crc};
    FileSpec dataPastEnd = good;
    // A 1 GiB data area in a file of a few dozen bytes.
    dataPastEnd.dataSize = 1u << 30;
    FileSpec unpackedTooBig = good;
    // Four billion bytes unpacked from 32 stored.
    unpackedTooBig.unpackedSize = 4000000000ull;
    FileSpec longName = good;
    longName.name = std::string(260, 'n');
    FileSpec zeroInName = good;
    zeroInName.name = std::string("a\0b", 3);
    FileSpec absurdCount = good;
    absurdCount.unpackedSize = 32;
    // A count of 200 asks for 2^200 rounds, which cannot run; the header must be refused quickly
    // instead.
    absurdCount.extra = CryptExtra(200);
    FileSpec badExtra = good;
    badExtra.extra = Vints({50, 1});  // record longer than the area

    // These three are built by hand after the main header, as their case labels describe, with no
    // file block.
    std::vector<uint8_t> headerPastEnd = Signature();
    Append(headerPastEnd, MainBlock());
    Append(headerPastEnd, {0, 0, 0, 0, 0xFF, 0xFF, 0x03, 2});
    std::vector<uint8_t> hugeHeader = Signature();
    Append(hugeHeader, MainBlock());
    Append(hugeHeader, {0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x01});
    std::vector<uint8_t> longVint = Signature();
    Append(longVint, MainBlock());
    Append(longVint, Block(Vints({2, 2})));
    // The block's last byte gets its continuation bit, and twelve 0xFF bytes keep the vint going
    // past 64 bits.
    longVint.back() = 0x80;
    for (int i = 0; i < 12; ++i) {
        longVint.push_back(0xFF);
    }
    // A file block straight after the signature, with no main header at all.
    std::vector<uint8_t> noMain = Signature();
    Append(noMain, FileBlock(good));
    Append(noMain, payload);

    const Case cases[] = {
        {"data area past the end", archiveWith(FileBlock(dataPastEnd)), ERAR_BAD_DATA},
        {"unpacked size beyond the data", archiveWith(FileBlock(unpackedTooBig)), ERAR_BAD_DATA},
        {"name longer than the field", archiveWith(FileBlock(longName)), ERAR_BAD_DATA},
        {"zero byte in the name", archiveWith(FileBlock(zeroInName)), ERAR_BAD_DATA},
        {"absurd iteration count", archiveWith(FileBlock(absurdCount)), ERAR_BAD_DATA},
        {"extra record past its area", archiveWith(FileBlock(badExtra)), ERAR_BAD_DATA},
        {"header size past the end", headerPastEnd, ERAR_BAD_DATA},
        {"header size over 2 MB", hugeHeader, ERAR_BAD_DATA},
        {"vint longer than 64 bits", longVint, ERAR_BAD_DATA},
        {"file before the main header", noMain, ERAR_BAD_DATA},
        {"the honest archive", archiveWith(FileBlock(good)), ERAR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Walk walk = WalkArchive(WriteArchive(dir, c.bytes), "pw");
        // Every case opens; the lies must surface from RARReadHeader, with nothing listed and
        // lastError set.
        ASSERT_EQ(walk.openResult, ERAR_SUCCESS);
        if (c.headerCode == ERAR_SUCCESS) {
            ASSERT_EQ(walk.names.size(), 1u);
            EXPECT_EQ(walk.data[0], payload);
            EXPECT_EQ(walk.endCode, ERAR_END_ARCHIVE);
        } else {
            EXPECT_TRUE(walk.names.empty());
            EXPECT_EQ(walk.endCode, c.headerCode);
            EXPECT_FALSE(walk.lastError.empty());
        }
    }
}

// What other writers put in archives: service headers, unknown blocks and extra records, time
// records, directories, compressed members. Unknown things are skipped by their sizes.
TEST(RarArchiveTest, ForeignBlocksAreSkippedAndCompressedMembersRefused) {
    ScratchDir dir("rar_foreign");
    const std::vector<uint8_t> payload = Pattern(50, 3);
    const uint32_t crc = rar::Crc32(0, payload.data(), payload.size());
    std::vector<uint8_t> bytes = Signature();
    // Main header with a locator record in its extra area.
    std::vector<uint8_t> mainBody = Vints({rar::HEAD_MAIN, rar::HFL_EXTRA, 4, 0, 3, 1, 1, 0});
    Append(bytes, Block(mainBody));
    // A comment service header with data.
    FileSpec comment{"CMT", 5, 5, 0, rar::Crc32(0, reinterpret_cast<const uint8_t*>("hello"), 5)};
    // Service headers are stepped over and do not appear as members.
    Append(bytes, FileBlock(comment, rar::HEAD_SERVICE));
    Append(bytes, {'h', 'e', 'l', 'l', 'o'});
    // A block of a type nobody knows, with a data area.
    Append(bytes, Block(Vints({77, rar::HFL_DATA | rar::HFL_SKIP_IF_UNKNOWN, 3, 9})));
    Append(bytes, {1, 2, 3});
    // A directory entry.
    FileSpec folder{"Pictures", 0, 0, 0, 0};
    folder.fileFlags = rar::FHFL_DIRECTORY;
    // A directory is listed as a member and processes with success and no bytes.
    Append(bytes, FileBlock(folder));
    // A stored file with a time record and an unknown extra record.
    FileSpec timed{"Pictures/Face.tga", 50, 50, 0, crc};
    // The reader must step over both records by their stated sizes to reach the data.
    timed.extra = Vints({10, rar::FHEXTRA_HTIME, 0x02, 1, 2, 3, 4, 5, 6, 7, 8});
    Append(timed.extra, Vints({3, 99, 7, 7}));
    Append(bytes, FileBlock(timed));
    Append(bytes, payload);
    // A member compressed with method 3.
    FileSpec packed{"packed.bin", 1000, 20, 3, 0x12345678};
    Append(bytes, FileBlock(packed));
    Append(bytes, Pattern(20, 4));
    Append(bytes, EndBlock());

    const Walk walk = WalkArchive(WriteArchive(dir, bytes), "");
    ASSERT_EQ(walk.openResult, ERAR_SUCCESS);
    EXPECT_EQ(walk.endCode, ERAR_END_ARCHIVE);
    // Only the directory, the timed file and the packed member are listed; the comment and the
    // unknown block are not.
    ASSERT_EQ(walk.names,
              (std::vector<std::string>{"Pictures", "Pictures/Face.tga", "packed.bin"}));
    EXPECT_EQ(walk.processCodes[0], ERAR_SUCCESS);
    EXPECT_EQ(walk.processCodes[1], ERAR_SUCCESS);
    EXPECT_EQ(walk.data[1], payload);
    // Method 3 is refused with ERAR_UNKNOWN_FORMAT and a fixed message.
    EXPECT_EQ(walk.processCodes[2], ERAR_UNKNOWN_FORMAT);
    EXPECT_TRUE(walk.data[2].empty()) << "no garbage bytes for a compressed member";
    EXPECT_EQ(walk.processErrors[2], "unsupported compression method");
}

TEST(RarArchiveTest, OpenFailsForMissingAndForeignFiles) {
    ScratchDir dir("rar_open");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int openResult;
    };
    std::vector<uint8_t> signatureOnly = Signature();
    // Without the signature: ERAR_UNKNOWN_FORMAT. The signature with nothing after it:
    // ERAR_BAD_ARCHIVE. A missing file, below: ERAR_EOPEN.
    const Case cases[] = {
        {"a text file", {'h', 'e', 'l', 'l', 'o'}, ERAR_UNKNOWN_FORMAT},
        {"an empty file", {}, ERAR_UNKNOWN_FORMAT},
        {"the signature alone", signatureOnly, ERAR_BAD_ARCHIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WalkArchive(WriteArchive(dir, c.bytes), "").openResult, c.openResult);
    }
    EXPECT_EQ(WalkArchive(dir.File("absent.dpk"), "").openResult, ERAR_EOPEN);
}

TEST(RarArchiveTest, CallsOutOfOrderAreRefused) {
    ScratchDir dir("rar_order");
    const std::string path = dir.File("a.dpk");
    ASSERT_TRUE(Pack(path, {{"a", Pattern(10, 1)}}, Kind::Plain, ""));
    RAROpenArchiveDataEx open{};
    open.ArcName = path.c_str();
    RarHandle handle = RAROpenArchiveEx(&open);
    ASSERT_NE(handle, nullptr);
    // Processing before any header has been read is refused.
    EXPECT_NE(RARProcessFile(handle, RAR_TEST, nullptr, nullptr), ERAR_SUCCESS);
    RARHeaderData header;
    ASSERT_EQ(RARReadHeader(handle, &header), ERAR_SUCCESS);
    EXPECT_EQ(RARProcessFile(handle, RAR_TEST, nullptr, nullptr), ERAR_SUCCESS);  // no callback
    // A header can be processed only once; the second call is refused.
    EXPECT_NE(RARProcessFile(handle, RAR_TEST, nullptr, nullptr), ERAR_SUCCESS);
    EXPECT_EQ(RARReadHeader(handle, &header), ERAR_END_ARCHIVE);
    RARCloseArchive(handle);
    // A null handle gives ERAR_UNKNOWN, and an open with no name returns no handle.
    EXPECT_EQ(RARReadHeader(nullptr, &header), ERAR_UNKNOWN);
    open.ArcName = nullptr;
    EXPECT_EQ(RAROpenArchiveEx(&open), nullptr);
}

}  // namespace

namespace {

const std::vector<OldMember>& OldMembers() {
    // Members whose third field is set are encrypted under the password; Readme is not, so it
    // still reads with a wrong one below. Backslash names come back with forward slashes.
    static const std::vector<OldMember> members = {
        {"Readme.txt", Pattern(100, 1), false},
        {"Pictures\\Face.tga", Pattern(5000, 2), true},
        {"Sounds\\Beat.wav", Pattern(70000, 3), true, false},
        {"Empty.bin", {}, true},
    };
    return members;
}

// RAR 4.x archives: stored members, plain and AES-128 encrypted (salted or not).
TEST(OldFormatTest, StoredAndEncryptedMembersReadBack) {
    ScratchDir dir("rar_old");
    const std::string path = dir.File("old.rar");
    WriteBytes(path, OldArchive(OldMembers(), "old pass"));
    const Walk walk = WalkArchive(path, "old pass");
    ASSERT_EQ(walk.openResult, ERAR_SUCCESS);
    EXPECT_EQ(walk.endCode, ERAR_END_ARCHIVE);
    ASSERT_EQ(walk.names, (std::vector<std::string>{"Readme.txt", "Pictures/Face.tga",
                                                    "Sounds/Beat.wav", "Empty.bin"}));
    for (size_t i = 0; i < walk.names.size(); ++i) {
        EXPECT_EQ(walk.processCodes[i], ERAR_SUCCESS) << walk.names[i];
        EXPECT_EQ(walk.data[i], OldMembers()[i].data) << walk.names[i];
    }
    EXPECT_EQ(walk.passwordRequests, 1);

    // No check value in this format: a wrong password shows as a checksum mismatch.
    const Walk wrong = WalkArchive(path, "not it");
    // The unencrypted Readme still succeeds, while the two encrypted members fail their checksums.
    ASSERT_EQ(wrong.processCodes.size(), 4u);
    EXPECT_EQ(wrong.processCodes[0], ERAR_SUCCESS);
    EXPECT_EQ(wrong.processCodes[1], ERAR_BAD_DATA);
    EXPECT_EQ(wrong.processCodes[2], ERAR_BAD_DATA);
}

TEST(OldFormatTest, DamageAndTruncationAreCaught) {
    ScratchDir dir("rar_old_damage");
    const std::string path = dir.File("old.rar");
    const std::vector<OldMember> members = {{"a.txt", Pattern(40, 1), false},
                                            {"b.bin", Pattern(20, 2), true}};
    const std::vector<uint8_t> original = OldArchive(members, "pw");
    // Each byte is flipped with 0x10; in this format every flip must be caught, with no padding
    // exception.
    for (size_t at = 0; at < original.size(); ++at) {
        std::vector<uint8_t> damaged = original;
        damaged[at] ^= 0x10;
        WriteBytes(path, damaged);
        const Walk walk = WalkArchive(path, "pw");
        bool detected = walk.openResult != ERAR_SUCCESS || walk.endCode != ERAR_END_ARCHIVE;
        for (size_t i = 0; i < walk.processCodes.size(); ++i) {
            detected = detected || walk.processCodes[i] != ERAR_SUCCESS;
        }
        EXPECT_TRUE(detected) << "flip at byte " << at;
    }
    // Any cut that leaves more than 20 bytes missing must not report b.bin as whole.
    for (size_t length = 0; length + 20 < original.size(); ++length) {
        WriteBytes(path, std::vector<uint8_t>(original.begin(), original.begin() + length));
        const Walk walk = WalkArchive(path, "pw");
        EXPECT_FALSE(walk.processCodes.size() == 2 && walk.processCodes[1] == ERAR_SUCCESS);
    }
}

// Writes the old-format fixtures for the independent extractor check (unrar_js_test.sh) when
// GB_OLD_RAR_FIXTURES names a folder.
TEST(OldFormatFixtures, ForTheIndependentCheck) {
    const char* folder = getenv("GB_OLD_RAR_FIXTURES");
    if (folder == nullptr) {
        GTEST_SKIP() << "GB_OLD_RAR_FIXTURES not set";
    }
    const std::string base = folder;
    WriteBytes(base + "/old.rar", OldArchive(OldMembers(), "old pass"));
    for (const OldMember& member : OldMembers()) {
        std::string name = member.name;
        // Backslashes become underscores, so each member is written flat into the folder.
        std::replace(name.begin(), name.end(), '\\', '_');
        WriteBytes(base + "/" + name, member.data);
    }
}

}  // namespace
