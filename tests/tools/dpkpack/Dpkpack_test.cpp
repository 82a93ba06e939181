// The dpkpack tool end to end: archives it makes read back through it and through the engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "engine/assets/ArchivePaths.h"
#include "support/TestSupport.h"

using testsupport::ReadBytes;
using testsupport::RunCommand;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteBytes;
using testsupport::WriteText;

namespace {

// Fills a buffer with a pattern that depends on seed and position, so members differ from each
// other. For seed 1, byte 0 is 1, byte 1 is 32, and byte 128 is (1 + 3968 + 1) mod 256 = 130.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 7));
    }
    return out;
}

// Runs dpkpack with the arguments; standard output and error together in *output.
int Dpkpack(const std::string& arguments, std::string* output = nullptr,
            const std::string& environment = "") {
    std::string text;
    // The environment text comes first on the shell line, so an assignment such as
    // DPK_PASSWORD='...' applies to this one run only; the program path is quoted for the shell.
    const int status = RunCommand(
        environment + " '" + testsupport::ProgramPath("dpkpack") + "' " + arguments + " 2>&1",
        &text);
    if (output != nullptr) {
        *output = text;
    }
    return status;
}

class DpkpackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A nested folder checks that members keep their relative paths; the three sizes, 5000,
        // 70000 and 33, are what list must report.
        std::filesystem::create_directories(dir.Path() / "src/Models/Sub");
        WriteBytes(dir.File("src/Models/Ghost.x"), Bytes(5000, 1));
        WriteBytes(dir.File("src/Models/Sub/skin.tga"), Bytes(70000, 2));
        WriteBytes(dir.File("src/DataFile"), Bytes(33, 3));
        // The trailing newline is not part of the password: the engine reads the archives below
        // with "tool pass phrase" alone.
        WriteText(dir.File("pass"), "tool pass phrase\n");
        WriteText(dir.File("wrong"), "not it\n");
    }
    ScratchDir dir{"dpkpack"};
    // Declared after dir, so the folder exists before the working directory moves into it, and the
    // old directory is restored before the folder is removed.
    WorkingDirectory cwd{dir.Path()};
};

TEST_F(DpkpackTest, CreatedArchivesListExtractAndTestInEveryKind) {
    struct Case {
        const char* options;
        const char* environment;
        const char* readPassword;
    };
    // Four kinds of archive: no password, an encrypted payload, encrypted headers as well, and a
    // password taken from DPK_PASSWORD instead of a file. Each kind is read back with the pass
    // file.
    const Case cases[] = {
        {"", "", ""},
        {"--password-file pass", "", "--password-file pass"},
        {"--password-file pass --encrypt-headers", "", "--password-file pass"},
        {"--encrypt-headers", "DPK_PASSWORD='tool pass phrase'", "--password-file pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string out;
        ASSERT_EQ(Dpkpack(std::string("create ") + c.options + " -C src a.dpk Models DataFile",
                          &out, c.environment),
                  0)
            << out;
        ASSERT_EQ(Dpkpack(std::string("list ") + c.readPassword + " a.dpk", &out), 0) << out;
        // Sizes are right-aligned in twelve columns, then the stored name follows.
        EXPECT_EQ(out,
                  "        5000 Models/Ghost.x\n       70000 Models/Sub/skin.tga\n"
                  "          33 DataFile\n");
        ASSERT_EQ(Dpkpack(std::string("test ") + c.readPassword + " a.dpk", &out), 0) << out;
        // Member lookup: case ignored, the first stored name that begins the request.
        ASSERT_EQ(Dpkpack(std::string("extract ") + c.readPassword +
                          " a.dpk models/sub/SKIN.TGA -o got.tga"),
                  0);
        EXPECT_EQ(ReadBytes("got.tga"), Bytes(70000, 2));
        // A request for DataFile.old finds the stored DataFile, which begins it; with no -o the
        // member goes to standard output and is compared byte for byte.
        ASSERT_EQ(Dpkpack(std::string("extract ") + c.readPassword + " a.dpk DataFile.old", &out),
                  0);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), Bytes(33, 3));
        // The same archive through the engine's own lookup.
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(
            ExtractArchiveMember("a.dpk", "Models/Ghost.x", "tool pass phrase", 16384, bytes));
        EXPECT_EQ(bytes, Bytes(5000, 1));
    }
}

TEST_F(DpkpackTest, FailuresExitNonZeroWithAClearMessage) {
    ASSERT_EQ(Dpkpack("create --password-file pass -C src enc.dpk Models DataFile"), 0);
    ASSERT_EQ(Dpkpack("create --password-file pass --encrypt-headers -C src hdr.dpk DataFile"), 0);
    std::vector<uint8_t> damaged = ReadBytes("enc.dpk");
    // XOR with 4 flips a single bit inside one member, so the tests expect a checksum mismatch
    // rather than an unreadable archive.
    damaged[damaged.size() - 200] ^= 4;  // inside Models/Sub/skin.tga
    WriteBytes("damaged.dpk", damaged);
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    };
    // Status 1 marks a run that failed, status 2 a command line refused before any work, such as a
    // password given as an argument.
    const Case cases[] = {
        {"test --password-file pass absent.dpk", 1, "cannot open archive absent.dpk"},
        {"extract --password-file pass enc.dpk Nope.x", 1, "no member matches Nope.x"},
        {"extract --password-file wrong enc.dpk DataFile -o out.bin", 1, "wrong password"},
        {"test --password-file wrong hdr.dpk", 1, "wrong password"},
        {"list hdr.dpk", 1, "no password was given"},
        {"test --password-file pass damaged.dpk", 1, "checksum mismatch"},
        {"extract --password-file pass damaged.dpk models/sub/skin.tga -o out.bin", 1,
         "checksum mismatch"},
        {"test --password-file pass src/DataFile", 1, "not a RAR archive (no RAR signature)"},
        {"create --password-file pass -C src x.dpk Missing.x", 1, "no such file"},
        {"create --password-file pass -C src x.dpk ../pass", 1, "inside the folder"},
        {"create --encrypt-headers -C src x.dpk DataFile", 2, "needs a password"},
        {"create --password secret x.dpk DataFile", 2, "refused"},
        {"create --password=secret x.dpk DataFile", 2, "refused"},
        {"frobnicate a.dpk", 2, "unknown command"},
        {"", 2, "no command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string out;
        EXPECT_EQ(Dpkpack(c.arguments, &out), c.status);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // No message may echo the real password, whatever failed.
        EXPECT_EQ(out.find("tool pass phrase"), std::string::npos);
    }
    // A failed extraction leaves no output file behind; a failed create no archive.
    EXPECT_FALSE(std::filesystem::exists("out.bin"));
    // The .part name is checked as well, so a failed extraction may leave no partial file under
    // either name.
    EXPECT_FALSE(std::filesystem::exists("out.bin.part"));
    EXPECT_FALSE(std::filesystem::exists("x.dpk"));
}

TEST_F(DpkpackTest, GamePasswordIsTheConfiguredArchivePassword) {
    ASSERT_EQ(Dpkpack("create --game-password --encrypt-headers -C src game.dpk DataFile"), 0);
    std::vector<uint8_t> bytes;
    // --game-password must give the same password the engine gets from GetGameArchivePassword.
    EXPECT_TRUE(ExtractArchiveMember("game.dpk", "DataFile", GetGameArchivePassword().c_str(),
                                     16384, bytes));
    EXPECT_EQ(bytes, Bytes(33, 3));
    EXPECT_EQ(Dpkpack("test --game-password game.dpk"), 0);
    // An operator's User.ini value replaces the shipped password.
    WriteText("User.ini", std::string("[") + kArchivePasswordSetting + "]=[operator value]\n");
    // With User.ini in the working folder, the game password becomes the operator's value, so the
    // archive made with the shipped one no longer opens.
    EXPECT_EQ(Dpkpack("test --game-password game.dpk"), 1);
    WriteText("op", "operator value\n");
    ASSERT_EQ(Dpkpack("create --game-password -C src op.dpk DataFile"), 0);
    // op.dpk opens with the operator value read from a file, showing that create used that value
    // too.
    EXPECT_EQ(Dpkpack("test --password-file op op.dpk"), 0);
}

TEST(DpkpackHelpTest, HelpNamesEveryCommand) {
    std::string out;
    ASSERT_EQ(Dpkpack("--help", &out), 0);
    for (const char* word : {"create", "list", "extract", "test", "--password-file",
                             "--game-password", "--encrypt-headers", "DPK_PASSWORD"}) {
        EXPECT_NE(out.find(word), std::string::npos) << word;
    }
}

TEST(ProgramExportTest, TheGameExportsTheReaderSelectionCall) {
    std::string out;
    // nm -D lists the dynamic symbol table; a " T " entry is a function defined in the program's
    // own code, so the call is exported by name.
    ASSERT_EQ(RunCommand("nm -D '" + testsupport::ProgramPath("gravebeat") + "'", &out), 0);
    EXPECT_NE(out.find(" T CReadFile_SetRARArchiveFilenameAndPassword\n"), std::string::npos);
}

}  // namespace

namespace {

// Members the game's prefix lookup could never reach, refused with the pair that clashes.
TEST_F(DpkpackTest, CreateRefusesMembersALookupCannotReach) {
    WriteText(dir.File("src/a.txt"), "a");
    WriteText(dir.File("src/A.TXT"), "A");
    WriteText(dir.File("src/Face"), "bare");
    WriteText(dir.File("src/Face.png"), "png");
    struct Case {
        const char* members;
        const char* says;
    };
    for (const Case& c :
         {Case{"a.txt a.txt", "a.txt is given twice"}, Case{"a.txt A.TXT", "differ only in case"},
          Case{"Face Face.png", "Face.png could never be read"}}) {
        std::string output;
        // Each clash fails with status 1, names the pair and leaves no archive behind.
        EXPECT_EQ(Dpkpack(std::string("create out.dpk -C src ") + c.members, &output), 1)
            << c.members;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.members << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.dpk"))) << c.members;
    }
    // The longer name first is fine: each lookup finds its own member.
    std::string output;
    // Stored in this order, a request for Face.png matches Face.png first. A request for Face
    // skips Face.png, which does not begin it, and reaches Face.
    ASSERT_EQ(Dpkpack("create out.dpk -C src Face.png Face", &output), 0) << output;
    ASSERT_EQ(Dpkpack("extract out.dpk Face.png", &output), 0);
    EXPECT_EQ(output, "png");
    ASSERT_EQ(Dpkpack("extract out.dpk Face", &output), 0);
    EXPECT_EQ(output, "bare");
}

TEST_F(DpkpackTest, ExtractAllWritesEveryMemberInOnePass) {
    std::string output;
    ASSERT_EQ(Dpkpack("create all.dpk --password-file pass -C src Models DataFile", &output), 0)
        << output;
    std::filesystem::create_directory(dir.File("out"));
    // With -C and no member names, extract writes every member under the folder and keeps the
    // subfolders.
    ASSERT_EQ(Dpkpack("extract all.dpk --password-file pass -C out", &output), 0) << output;
    EXPECT_NE(output.find("3 members extracted"), std::string::npos) << output;
    for (const char* name : {"Models/Ghost.x", "Models/Sub/skin.tga", "DataFile"}) {
        EXPECT_EQ(ReadBytes(dir.File(std::string("out/") + name)),
                  ReadBytes(dir.File(std::string("src/") + name)))
            << name;
    }
    // A wrong password extracts nothing and says why.
    std::filesystem::create_directory(dir.File("none"));
    EXPECT_EQ(Dpkpack("extract all.dpk --password-file wrong -C none", &output), 1);
    EXPECT_NE(output.find("password"), std::string::npos) << output;
    // The folder must already exist; a missing one is refused, not created.
    EXPECT_EQ(Dpkpack("extract all.dpk -C missing-folder", &output), 1);
    EXPECT_NE(output.find("not a folder"), std::string::npos) << output;
}

TEST_F(DpkpackTest, ClearMessagesForWhatCannotBeUsed) {
    WriteText(dir.File("long"), std::string(128, 'p') + "\n");
    // 127 characters plus the newline is the longest password accepted; 128 is refused by its
    // length.
    WriteText(dir.File("longest-allowed"), std::string(127, 'p') + "\n");
    WriteBytes(dir.File("old.rar"), {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00});
    WriteText(dir.File("text.dpk"), "just some text, no archive");
    // A pipe in the source folder, and the folder itself given as ., must each be refused as
    // members rather than read.
    mkfifo(dir.File("src/pipe").c_str(), 0600);
    std::filesystem::create_directory(dir.File("passdir"));
    struct Case {
        const char* arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"create p.dpk --password-file long -C src DataFile", 1, "128 characters long"},
        {"create p.dpk --password-file passdir -C src DataFile", 1,
         "password file passdir: is a directory"},
        {"create p.dpk -C src pipe", 1, "not a regular file"},
        {"create p.dpk -C src .", 1, "not a regular file"},
        {"list text.dpk", 1, "not a RAR archive"},
        {"list old.rar", 1, "a RAR 4 signature with no archive after it"},
        {"extract text.dpk DataFile -o x", 1, "not a RAR archive"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Dpkpack(c.arguments, &output), c.status) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
    }
    std::string output;
    EXPECT_EQ(Dpkpack("create p.dpk --password-file longest-allowed -C src DataFile", &output), 0)
        << output;
    EXPECT_EQ(Dpkpack("--help", &output), 0);
    // The help text states the prefix rule with the same Face example as the test above.
    EXPECT_NE(output.find("a stored 'Face' answers a request for 'Face.png'"), std::string::npos);
}

}  // namespace
