// Asset paths, the reader selection, member lookup in RAR archives and zip files.
#include "engine/assets/ArchivePaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "RarTestArchives.h"
#include "engine/core/Eng.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "support/TestSupport.h"

using namespace rartest;
using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteBytes;

namespace {

// Reads the engine's error report, the file the archive functions write their failures to; the
// extract and zip tests look in it for expected messages and for leaked passwords.
std::string ErrorLog() {
    return ReadText(std::string(CEng::DataFolder()) + "/output/error.txt");
}

TEST(ArchivePathsTest, RarNamesMatchByTheStoredNamesLength) {
    struct Case {
        const char* stored;
        const char* requested;
        bool match;
    };
    // The rule these cases fix: the request must begin with the whole stored name, compared
    // without case, so "Evil" matches "EvilFace.jpg" but not the reverse; slash and backslash
    // count as different characters, and an empty name on either side never matches.
    const Case cases[] = {
        {"EvilFace.jpg", "EvilFace.jpg", true},
        {"EVILFACE.JPG", "evilface.jpg", true},  // case is ignored
        {"Evil", "EvilFace.jpg", true},          // a short stored name that begins the request
        {"EvilFace.jpg", "Evil", false},         // the request must cover the stored name
        {"EvilFace.jpg", "EvilFace.jpg.bak", true},
        {"sub/a.png", "SUB/A.PNG", true},
        {"sub/a.png", "sub\\a.png", false},
        {"", "anything", false},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RarMemberNameMatches(c.stored, c.requested), c.match)
            << c.stored << " / " << c.requested;
    }
}

TEST(ArchivePathsTest, ZipNamesMatchByTheRequestedNamesLength) {
    struct Case {
        const char* stored;
        const char* requested;
        bool match;
    };
    // This is the RAR rule reversed: the stored name must begin with the whole request, so
    // "pics/Fa" finds "pics/Face.png" while "Face.png" misses "Face"; an empty request still
    // matches nothing.
    const Case cases[] = {
        {"DataFile", "DataFile", true},
        {"DATAFILE", "datafile", true},
        {"pics/Face.png", "pics/Fa", true},
        {"Face", "Face.png", false},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZipMemberNameMatches(c.stored, c.requested), c.match)
            << c.stored << " / " << c.requested;
    }
}

TEST(ArchivePathsTest, SplitCutsAtTheFirstDoubleColon) {
    struct Case {
        const char* path;
        bool split;
        const char* archive;
        const char* member;
    };
    // Only the first "::" cuts, so "a.zip::b::c" keeps "b::c" as the member. An empty archive part
    // still counts as a split. A path without "::" returns false, and its outputs are not checked.
    const Case cases[] = {
        {"data3.dpk::heartbeat.wav", true, "data3.dpk", "heartbeat.wav"},
        {"a.zip::b::c", true, "a.zip", "b::c"},
        {"::x", true, "", "x"},
        {"plain.png", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string archive;
        std::string member;
        EXPECT_EQ(SplitArchivePath(c.path, archive, member), c.split) << c.path;
        if (c.split) {
            EXPECT_EQ(archive, c.archive);
            EXPECT_EQ(member, c.member);
        }
    }
}

TEST(ArchivePathsTest, ResolveFollowsDiskThenSeparatorThenDefaultArchive) {
    ScratchDir dir("resolve");
    WorkingDirectory cwd(dir.Path());
    // The second disk file's name contains "::", so it can only be found if the disk is tried
    // before the path is split.
    testsupport::WriteText("ondisk.png", "x");
    testsupport::WriteText("data3.dpk::odd", "a disk file whose name looks like an archive path");
    SetDefaultArchive("data2.dpk");
    SetArchivePassword("pw");
    struct Case {
        const char* path;
        const char* resolved;
        bool selected;
        const char* archive;
    };
    // The cases give this order. An existing disk file is used as given and selects no archive.
    // Otherwise a ".dpk::" or ".DPK::" separator selects the archive before it and leaves the
    // member. Otherwise the whole text is looked up in the default archive. The mixed-case
    // "Data2.Dpk::" is not taken as a separator, so that name goes whole to data2.dpk.
    const Case cases[] = {
        {"ondisk.png", "ondisk.png", false, ""},
        {"data3.dpk::odd", "data3.dpk::odd", false, ""},  // the disk file wins
        {"data3.dpk::heartbeat.wav", "heartbeat.wav", true, "data3.dpk"},
        {"Sub/DATA4.DPK::GameOver.m2v", "GameOver.m2v", true, "Sub/DATA4.DPK"},
        {"x.dpk::a.DPK::b", "a.DPK::b", true, "x.dpk"},  // lower case found first
        {"Data2.Dpk::EvilFace.jpg", "Data2.Dpk::EvilFace.jpg", true, "data2.dpk"},
        {"EvilFace.jpg", "EvilFace.jpg", true, "data2.dpk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An old selection is set before each case, so every case shows ResolveAssetPath replacing
        // it; after a disk hit, both the archive and the password read back empty.
        CReadFile_SetRARArchiveFilenameAndPassword("previous.dpk", "old");
        EXPECT_STREQ(ResolveAssetPath(c.path), c.resolved);
        std::string archive;
        std::string password;
        EXPECT_EQ(GetReaderSelection(archive, password), c.selected);
        EXPECT_EQ(archive, c.archive);
        // The archive password is handed out only together with a selection, never on its own.
        EXPECT_EQ(password, c.selected ? "pw" : "");
    }
    // Passing null resets both values to an empty string rather than leaving the old text.
    SetDefaultArchive(nullptr);
    SetArchivePassword(nullptr);
    EXPECT_STREQ(GetDefaultArchive(), "");
    EXPECT_STREQ(GetArchivePassword(), "");
}

TEST(ArchivePathsTest, SelectionCutsLongTextsAndClearsWithoutAName) {
    const std::string longName(600, 'n');
    const std::string longPassword(700, 'p');
    CReadFile_SetRARArchiveFilenameAndPassword(longName.c_str(), longPassword.c_str());
    std::string archive;
    std::string password;
    EXPECT_TRUE(GetReaderSelection(archive, password));
    // Both texts are cut to their first 519 characters: 600 'n' and 700 'p' each read back as 519.
    EXPECT_EQ(archive, longName.substr(0, 519));
    EXPECT_EQ(password, longPassword.substr(0, 519));
    // A null archive name clears the whole selection, so the password passed with it is dropped
    // too.
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, "ignored");
    EXPECT_FALSE(GetReaderSelection(archive, password));
    EXPECT_EQ(password, "");
    SetDefaultArchive(longName.c_str());
    // The default archive keeps fewer characters than the selection: 511 of the 600.
    EXPECT_EQ(std::string(GetDefaultArchive()), longName.substr(0, 511));
    SetDefaultArchive(nullptr);
}

class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The names are chosen against the RAR rule: "tex" is a short name that begins
        // "texture.png", and "empty" has no bytes at all.
        const Members members = {
            {"Music/THEME.WAV", Pattern(3000, 1)},
            {"tex", Pattern(10, 2)},
            {"texture.png", Pattern(20, 3)},
            {"EvilFace.jpg", Pattern(70000, 4)},
            {"empty", {}},
        };
        // The same members and password go into a plain archive, one with encrypted data and one
        // whose headers are encrypted as well, so each lookup is run against all three.
        for (Kind kind : {Kind::Plain, Kind::Encrypted, Kind::EncryptedHeaders}) {
            ASSERT_TRUE(Pack(Path(kind), members, kind, kPassword));
        }
    }
    std::string Path(Kind kind) const {
        return dir.File(kind == Kind::Plain       ? "plain.dpk"
                        : kind == Kind::Encrypted ? "enc.dpk"
                                                  : "hdr.dpk");
    }
    static constexpr const char* kPassword = "Archive-Pass-0123456";
    ScratchDir dir{"extract"};
};

TEST_F(ExtractTest, LookupFollowsTheNameRuleInEveryKind) {
    struct Case {
        const char* request;
        bool found;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"music/theme.wav", true, Pattern(3000, 1)},
        {"texture.png", true, Pattern(10, 2)},  // "tex" comes first and begins the request
        {"EvilFace.jpg", true, Pattern(70000, 4)},
        {"empty", true, {}},
        {"Evil", false, {}},
        {"missing.png", false, {}},
    };
    for (Kind kind : {Kind::Plain, Kind::Encrypted, Kind::EncryptedHeaders}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Path(kind) + " / " + c.request);
            // The output starts non-empty so the test shows that every call replaces it; it must
            // end empty for a missing member, just as for an empty one.
            std::vector<uint8_t> out = {1, 2, 3};
            const EArchiveResult result =
                ExtractArchiveMemberResult(Path(kind).c_str(), c.request, kPassword, 512, out);
            EXPECT_EQ(result, c.found ? EArchiveResult::Found : EArchiveResult::NotFound);
            EXPECT_EQ(ExtractArchiveMember(Path(kind).c_str(), c.request, kPassword, 16384, out),
                      c.found);
            EXPECT_EQ(out, c.bytes);
        }
    }
}

TEST_F(ExtractTest, FailuresAreReportedWithoutThePassword) {
    WorkingDirectory cwd(dir.Path());
    const std::string damaged = dir.File("damaged.dpk");
    std::vector<uint8_t> bytes = ReadBytes(Path(Kind::Encrypted));
    // Flipping one bit near the end damages stored data while the headers stay readable, so the
    // failure is a checksum mismatch rather than an open failure.
    bytes[bytes.size() - 100] ^= 1;  // inside EvilFace.jpg's data
    WriteBytes(damaged, bytes);
    struct Case {
        std::string archive;
        const char* password;
        EArchiveResult result;
        const char* logged;  // text the error report must hold; null: no report
    };
    const Case cases[] = {
        {Path(Kind::Encrypted), "not the password", EArchiveResult::BadData, "wrong password"},
        {Path(Kind::EncryptedHeaders), "not the password", EArchiveResult::BadData,
         "wrong password"},
        {Path(Kind::EncryptedHeaders), nullptr, EArchiveResult::BadData, "password needed"},
        {damaged, kPassword, EArchiveResult::BadData, "checksum mismatch"},
        {dir.File("absent.dpk"), kPassword, EArchiveResult::OpenFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // The report is emptied before each case so each check sees only that case's messages.
        testsupport::WriteText(std::string(CEng::DataFolder()) + "/output/error.txt", "");
        std::vector<uint8_t> out;
        EXPECT_EQ(
            ExtractArchiveMemberResult(c.archive.c_str(), "EvilFace.jpg", c.password, 512, out),
            c.result);
        EXPECT_TRUE(out.empty());
        const std::string log = ErrorLog();
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // Neither the right password nor the wrong one may appear anywhere in the report.
        EXPECT_EQ(log.find(kPassword), std::string::npos);
        EXPECT_EQ(log.find("not the password"), std::string::npos);
    }
}

TEST(ArchivePasswordTest, GamePasswordIsASettingWithAShippedDefault) {
    const std::string shipped = GetGameArchivePassword();
    // The shipped default is 20 characters, each printable ASCII from 0x21 to 0x7E.
    ASSERT_EQ(shipped.size(), 20u);
    for (char c : shipped) {
        EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << "printable ASCII without spaces";
    }
    ASSERT_TRUE(g_Settings.Set(kArchivePasswordSetting, "%s", "operator's own"));
    EXPECT_EQ(GetGameArchivePassword(), "operator's own");
    // An empty setting does not count as a password, so the shipped default comes back.
    ASSERT_TRUE(g_Settings.Set(kArchivePasswordSetting, "%s", ""));
    EXPECT_EQ(GetGameArchivePassword(), shipped);
}

// A zip file made by the zip command (traditional encryption with -P). minizip's own writer is
// no use here: the encrypted entries it writes are refused by other zip readers too.
bool MakeZip(const std::string& path, const Members& members, const char* password) {
    ScratchDir source("zip_source");
    std::string names;
    for (const auto& [name, bytes] : members) {
        // Member names with folders, such as "pics/Face.png", need their folders created first.
        std::filesystem::create_directories((source.Path() / name).parent_path());
        WriteBytes(source.File(name), bytes);
        // Each name is single-quoted for the shell command built below.
        names += " '" + name + "'";
    }
    // The target is made absolute because the command first changes into the source folder.
    const std::string target = std::filesystem::absolute(path).string();
    // -q silences zip's listing and -X leaves out extra file attributes; -P is added only when a
    // password is given.
    const std::string command = "cd '" + source.Path().string() + "' && zip -q -X " +
                                (password != nullptr ? "-P '" + std::string(password) + "' " : "") +
                                "'" + target + "'" + names;
    return testsupport::RunCommand(command) == 0;
}

TEST(ZipMemberTest, MembersOfPasswordZipFiles) {
    // The test needs the external zip command, and it is skipped where the shell cannot find one.
    if (testsupport::RunCommand("command -v zip >/dev/null") != 0) {
        GTEST_SKIP() << "the zip command is not installed";
    }
    ScratchDir dir("zip");
    WorkingDirectory cwd(dir.Path());
    std::vector<uint8_t> text(5000);
    for (size_t i = 0; i < text.size(); ++i) {
        // 5000 bytes repeat the 15-character phrase, giving the second member highly repetitive
        // content.
        text[i] = static_cast<uint8_t>("quiz questions "[i % 15]);
    }
    const Members members = {{"pics/Face.png", Pattern(4000, 1)}, {"DataFile", text}};
    ASSERT_TRUE(MakeZip("secret.zip", members, "zip pass"));
    ASSERT_TRUE(MakeZip("open.zip", members, nullptr));
    std::vector<uint8_t> damaged = ReadBytes("secret.zip");
    // Flipping a bit at byte 60 damages the first member of the encrypted file, so extracting
    // "pics/Face.png" from it must fail.
    damaged[60] ^= 0x40;  // inside the first member's data
    WriteBytes("damaged.zip", damaged);
    struct Case {
        const char* zip;
        const char* member;
        const char* password;
        bool ok;
        std::vector<uint8_t> bytes;
    };
    // The password zip yields a member by full name, by a prefix or in lower case. The open zip
    // ignores any password. A wrong or missing password, an absent member, damaged data, an absent
    // file or an empty request all fail, with empty output.
    const Case cases[] = {
        {"secret.zip", "pics/Face.png", "zip pass", true, Pattern(4000, 1)},
        {"secret.zip", "PICS/FA", "zip pass", true, Pattern(4000, 1)},  // begins the stored name
        {"secret.zip", "datafile", "zip pass", true, text},
        {"open.zip", "DataFile", nullptr, true, text},
        {"open.zip", "DataFile", "unused", true, text},
        {"secret.zip", "DataFile", "wrong pass", false, {}},
        {"secret.zip", "DataFile", nullptr, false, {}},
        {"secret.zip", "DataFile2", "zip pass", false, {}},
        {"damaged.zip", "pics/Face.png", "zip pass", false, {}},
        {"absent.zip", "DataFile", "zip pass", false, {}},
        {"secret.zip", "", "zip pass", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zip) + " / " + c.member);
        // The output starts as {9}, so a failing call must clear it and a successful one must
        // replace it.
        std::vector<uint8_t> out = {9};
        EXPECT_EQ(ExtractZipMember(c.zip, c.member, c.password, out), c.ok) << ErrorLog();
        EXPECT_EQ(out, c.bytes);
    }
    // The zip password must never be written to the report, in any of the cases.
    EXPECT_EQ(ErrorLog().find("zip pass"), std::string::npos);
}

}  // namespace
