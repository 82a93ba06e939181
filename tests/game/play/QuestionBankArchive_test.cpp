// Loading the question database from a RAR archive member and a zip member. These need the
// archive reader and its packer, so they are skipped until both are part of the build.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuestionFixture.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WorkingDirectory;

// Shared by the packer through its environment, by the hand-written zip encryption and by every
// Load call, so the archives only open with this exact value.
const char* const kPassword = "Gr4veb3at-test-pass!";

// Builds a scrambled database with two groups; the second record of [Music][5] has five fields, so
// Field(4) is its last.
std::vector<uint8_t> Database() {
    return questiondb::WriteDatabase(
        {{"[Sport][1]", {{"Which country won the 1966 World Cup?", "England", "Brazil", "Italy"}}},
         {"[Music][5]", {{"Q", "A", "B", "C"}, {"Q2", "A2", "B2", "C2", "D2"}}}},
        fixture::TestKey());
}

// SetUp skips every test of the fixture when the packer program is absent, which covers the zip
// test as well.
bool HaveArchiveTools() {
    return std::filesystem::exists(testsupport::ProgramPath("dpkpack"));
}

// Traditional PKWARE zip encryption, written by hand: stored members, each encrypted with the
// password (the zip writer of the system's minizip does not produce readable encrypted members).
class ZipCrypto {
public:
    // Keys start from the scheme's three fixed values and are stirred by each password byte in
    // turn; an empty password leaves them at those values.
    explicit ZipCrypto(const char* password) {
        for (const char* p = password; *p != '\0'; ++p) {
            Update(static_cast<uint8_t>(*p));
        }
    }
    // The keystream byte comes from the low 16 bits of the third key, then the keys advance with
    // the plain byte, not the cipher byte, so bytes must be encrypted in file order by one object
    // per member.
    uint8_t Encrypt(uint8_t plain) {
        const uint32_t t = (m_Keys[2] & 0xffff) | 2;
        const auto cipher = static_cast<uint8_t>(plain ^ ((t * (t ^ 1)) >> 8));
        Update(plain);
        return cipher;
    }

private:
    // zlib's crc32 inverts the value on entry and on exit; inverting on both sides here yields the
    // bare one-byte table step that the key update needs.
    static uint32_t Crc(uint32_t crc, uint8_t b) {
        return static_cast<uint32_t>(crc32(crc ^ 0xffffffffu, &b, 1) ^ 0xffffffffu);
    }
    // The second key takes the low byte of the first, times the scheme's multiplier plus one, and
    // its top byte then feeds the third key's CRC.
    void Update(uint8_t b) {
        m_Keys[0] = Crc(m_Keys[0], b);
        m_Keys[1] = (m_Keys[1] + (m_Keys[0] & 0xff)) * 134775813u + 1;
        m_Keys[2] = Crc(m_Keys[2], static_cast<uint8_t>(m_Keys[1] >> 24));
    }
    uint32_t m_Keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Writes the low 16 bits little-endian; higher bits are dropped, so counts above 65535 would wrap.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// Writes each member as local header, 12-byte encryption header and stored bytes, gathers matching
// central directory entries in a second buffer, then appends that directory and the end record.
bool WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
              const char* password) {
    std::vector<uint8_t> file;
    std::vector<uint8_t> directory;
    for (const auto& [name, data] : members) {
        // The CRC is of the plain bytes; readers check it after decrypting.
        const auto crc =
            static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        const auto size = static_cast<uint32_t>(data.size());
        // Taken before the local header is written, so the central entry points at that header.
        const auto offset = static_cast<uint32_t>(file.size());
        // One lambda writes both header forms so their shared fields cannot disagree; the central
        // form adds the creator version and, after the name length, the comment, disk, attribute
        // and offset fields.
        auto header = [&](std::vector<uint8_t>& out, bool central) {
            Put32(out, central ? 0x02014b50u : 0x04034b50u);
            if (central) {
                Put16(out, 20);  // made by
            }
            Put16(out, 20);    // needed
            // General purpose flag bit 0 marks the member as encrypted.
            Put16(out, 1);     // encrypted
            Put16(out, 0);     // stored
            Put16(out, 0);     // time
            Put16(out, 0x21);  // date: 1980-01-01
            Put32(out, crc);
            // The stored size counts the 12 encryption header bytes in front of the data.
            Put32(out, size + 12);
            Put32(out, size);
            Put16(out, static_cast<uint32_t>(name.size()));
            Put16(out, 0);  // extra
            if (central) {
                Put16(out, 0);  // comment
                Put16(out, 0);  // disk
                Put16(out, 0);  // internal attributes
                Put32(out, 0);  // external attributes
                Put32(out, offset);
            }
            out.insert(out.end(), name.begin(), name.end());
        };
        header(file, false);
        // A fresh object per member, since each member's keys restart from the password.
        ZipCrypto crypto(password);
        // The first eleven header bytes may be anything; fixed values keep the file reproducible.
        for (int i = 0; i < 11; ++i) {
            file.push_back(crypto.Encrypt(static_cast<uint8_t>(i * 29 + 7)));
        }
        // The twelfth byte is the high byte of the CRC, which readers compare after decryption to
        // accept the password.
        file.push_back(crypto.Encrypt(static_cast<uint8_t>(crc >> 24)));
        for (uint8_t b : data) {
            file.push_back(crypto.Encrypt(b));
        }
        header(directory, true);
    }
    // Offset of the central directory, which starts right after the last member's data.
    const auto directoryAt = static_cast<uint32_t>(file.size());
    file.insert(file.end(), directory.begin(), directory.end());
    // End of central directory record: disk numbers 0, entry counts on this disk and in total,
    // directory size and offset, and an empty comment.
    Put32(file, 0x06054b50u);
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, static_cast<uint32_t>(members.size()));
    Put16(file, static_cast<uint32_t>(members.size()));
    Put32(file, static_cast<uint32_t>(directory.size()));
    Put32(file, directoryAt);
    Put16(file, 0);
    testsupport::WriteBytes(path, file);
    return true;
}

class QuestionBankArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveArchiveTools()) {
            GTEST_SKIP() << "the archive packer is not built yet";
        }
    }
    ScratchDir dir{"questionarchive"};
    // Declared after dir because it changes into dir's path, and members are built in declaration
    // order.
    WorkingDirectory cwd{dir.Path()};

    // Packs the members of folder `content` into an archive; true on success.
    bool Pack(const std::string& archive, const std::string& content, const std::string& members,
              bool encryptHeaders) {
        // The password goes in through the DPK_PASSWORD variable and every path is wrapped in
        // single quotes, so paths must not contain one; stderr is merged into output so a failure
        // shows the packer's message.
        const std::string command = "DPK_PASSWORD='" + std::string(kPassword) + "' " +
                                    testsupport::ProgramPath("dpkpack") + " create " +
                                    (encryptHeaders ? "--encrypt-headers " : "") + "-C '" +
                                    content + "' '" + archive + "' " + members + " 2>&1";
        std::string output;
        const int status = testsupport::RunCommand(command, &output);
        EXPECT_EQ(status, 0) << output;
        return status == 0;
    }
};

// Both a lower- and an upper-case extension must be taken as archives, and DataFile is packed
// after Other.txt, so the loader has to find the member by name.
TEST_F(QuestionBankArchiveTest, LoadsTheMemberDataFileOfARarArchive) {
    std::filesystem::create_directories(dir.File("content"));
    testsupport::WriteBytes(dir.File("content/DataFile"), Database());
    testsupport::WriteText(dir.File("content/Other.txt"), "not the database");
    for (const char* name : {"data1.dpk", "DATA1.DPK"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Pack(dir.File(name), dir.File("content"), "Other.txt DataFile", true));
        QuestionBank bank;
        ASSERT_TRUE(bank.Load(dir.File(name).c_str(), kPassword));
        EXPECT_EQ(bank.Count("[Music][5]"), 2);
        ASSERT_TRUE(bank.Select("[Music][5]", 1));
        EXPECT_STREQ(bank.Field(4), "D2");
    }
    // A wrong password on an archive with encrypted headers fails with a report.
    QuestionBank bank;
    // The report lands in output/error.txt inside the scratch directory, because the fixture made
    // it the working directory, and the failed load leaves no groups behind.
    EXPECT_FALSE(bank.Load(dir.File("data1.dpk").c_str(), "wrong password"));
    EXPECT_EQ(bank.Count("[Music][5]"), 0);
    EXPECT_NE(testsupport::ReadText(dir.File("output/error.txt")).find("QuestionBank"),
              std::string::npos);
    // An archive without the member fails.
    ASSERT_TRUE(Pack(dir.File("other.dpk"), dir.File("content"), "Other.txt", false));
    EXPECT_FALSE(bank.Load(dir.File("other.dpk").c_str(), kPassword));
    // A mixed-case extension is no archive: the file is read as a plain database and rejected.
    std::filesystem::copy_file(dir.File("data1.dpk"), dir.File("data1.Dpk"));
    EXPECT_FALSE(bank.Load(dir.File("data1.Dpk").c_str(), kPassword));
}

// The zip holds readme.txt before the database member, named datafile in lower case, and both are
// encrypted with the same password.
TEST_F(QuestionBankArchiveTest, LoadsTheMemberDataFileOfAZipFile) {
    ASSERT_TRUE(WriteZip(dir.File("questions.zip"),
                         {{"readme.txt", {'h', 'i'}}, {"datafile", Database()}}, kPassword));
    QuestionBank bank;
    ASSERT_TRUE(bank.Load(dir.File("questions.zip").c_str(), kPassword));
    EXPECT_EQ(bank.Count("[Sport][1]"), 1);
    ASSERT_TRUE(bank.Select("[Sport][1]", 0));
    EXPECT_STREQ(bank.Field(1), "England");

    // An upper-case .ZIP with no datafile member must fail, as must a path that does not exist.
    ASSERT_TRUE(WriteZip(dir.File("empty.ZIP"), {{"readme.txt", {'h', 'i'}}}, kPassword));
    EXPECT_FALSE(bank.Load(dir.File("empty.ZIP").c_str(), kPassword));
    EXPECT_FALSE(bank.Load(dir.File("absent.zip").c_str(), kPassword));
}

}  // namespace
