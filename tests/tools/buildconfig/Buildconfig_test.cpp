// The build block inside the real program, patched by the buildconfig tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

using testsupport::ProgramPath;
using testsupport::ReadBytes;
using testsupport::RunCommand;
using testsupport::ScratchDir;

namespace {

class BuildconfigTest : public ::testing::Test {
protected:
    // Each test patches its own copy of the built program in the scratch folder, so the binary
    // beside the tests stays as built; 0751 is an unusual mode that the patching tests expect to
    // survive.
    void SetUp() override {
        std::filesystem::copy_file(ProgramPath("gravebeat"), program);
        chmod(program.c_str(), 0751);
    }
    std::string Tool(const std::string& args, std::string* out = nullptr) {
        // The exit status comes back as a string so a failed ASSERT_EQ prints it next to the
        // captured output; 2>&1 puts the tool's messages in *out too.
        return std::to_string(RunCommand(ProgramPath("buildconfig") + " " + args + " 2>&1", out));
    }
    ScratchDir dir{"buildconfig"};
    std::string program = dir.File("gravebeat");
};

TEST_F(BuildconfigTest, ShowsTheShippedKeys) {
    std::string out;
    ASSERT_EQ(Tool("show " + program, &out), "0") << out;
    // The test expects one line per key, keys 1 to 11 in order, each with the value the program
    // ships with.
    EXPECT_EQ(out, "1=0\n2=0\n3=0\n4=1\n5=0\n6=0\n7=0\n8=0\n9=0\n10=0\n11=3\n");
}

TEST_F(BuildconfigTest, PatchedProgramSeesNewValuesAndKeepsItsMode) {
    std::string out;
    ASSERT_EQ(Tool("set " + program + " 11=5 2=4 10=3", &out), "0") << out;
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);

    // The copy is run from its own folder, so its --settings report shows the patched block; key 4
    // checks that a key left out of the set keeps its shipped value.
    ASSERT_EQ(RunCommand("cd " + dir.Path().string() + " && ./gravebeat --settings", &out), 0);
    EXPECT_NE(out.find("build 2=4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("build 10=3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("build 11=5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("build 4=1\n"), std::string::npos) << out;
}

TEST_F(BuildconfigTest, RefusesBadArgumentsAndLeavesTheFileUntouched) {
    const auto before = ReadBytes(program);
    // Keys outside 1..11, values outside 0..255, a non-number and missing parts are each refused.
    // The last case shows that one bad pair refuses the whole set, because the bytes compared
    // afterwards must be unchanged.
    for (const char* args : {"12=1", "0=1", "1=256", "1=-1", "1=x", "1", "=3", "4=1 11=999"}) {
        std::string out;
        EXPECT_NE(Tool("set " + program + " " + args, &out), "0") << args;
        EXPECT_FALSE(out.empty()) << "a clear message for " << args;
    }
    EXPECT_EQ(ReadBytes(program), before);
}

TEST_F(BuildconfigTest, RefusesMissingOrRepeatedMarkers) {
    std::string out;
    const std::string plain = dir.File("plain.bin");
    testsupport::WriteText(plain, "no block here");
    EXPECT_NE(Tool("show " + plain, &out), "0");
    EXPECT_NE(out.find("no build configuration block"), std::string::npos) << out;

    // The program's bytes twice over: two markers.
    const auto bytes = ReadBytes(program);
    // Doubling the whole file places the marker twice; the tool must count both, name the count
    // and write nothing.
    auto doubled = bytes;
    doubled.insert(doubled.end(), bytes.begin(), bytes.end());
    const std::string twice = dir.File("twice.bin");
    testsupport::WriteBytes(twice, doubled);
    EXPECT_NE(Tool("set " + twice + " 11=1", &out), "0");
    EXPECT_NE(out.find("2 times"), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(twice), doubled);

    EXPECT_NE(Tool("show " + dir.File("missing"), &out), "0");
}

TEST_F(BuildconfigTest, RefusesValuesOutsideEachKeysRangeAndEchoesChanges) {
    const auto before = ReadBytes(program);
    for (const char* args : {"11=9", "11=6", "2=200", "2=9", "3=3", "4=3", "7=2", "10=4", "1=7",
                             "1=255", "11=1 2=200"}) {
        std::string out;
        // Each key has a range of its own, narrower than a byte. For key 11 the test expects 5 to
        // pass and 6 to fail, and for key 2 8 passes while 9 fails. Every such refusal ends with
        // status 2.
        EXPECT_EQ(Tool("set " + program + " " + args, &out), "2") << args;
        EXPECT_NE(out.find("out of range"), std::string::npos) << args << ": " << out;
    }
    EXPECT_EQ(ReadBytes(program), before);
    std::string out;
    ASSERT_EQ(Tool("set " + program + " 11=5 2=8 1=16", &out), "0") << out;
    // Changes are echoed as old -> new in key order, not in the order given: 11, 2, 1 on the
    // command line prints keys 1, 2, 11.
    EXPECT_EQ(out, "1=0 -> 16\n2=0 -> 8\n11=3 -> 5\n");
}

TEST_F(BuildconfigTest, PatchesTheProgramALinkNamesAndKeepsTheLink) {
    const std::string link = dir.File("gravebeat-link");
    std::filesystem::create_symlink(program, link);
    std::string out;
    // Patching through the link must write into its target, keep the link itself and keep the
    // target's mode.
    ASSERT_EQ(Tool("set " + link + " 11=1", &out), "0") << out;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_EQ(Tool("show " + program, &out), "0");
    EXPECT_NE(out.find("11=1\n"), std::string::npos) << out;
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST(Buildconfig, UsageErrorsSayWhatIsWrongInOneLine) {
    for (const char* args : {"", "show", "set x", "frobnicate x"}) {
        std::string out;
        EXPECT_EQ(RunCommand(ProgramPath("buildconfig") + " " + args + " 2>&1", &out), 2) << args;
        EXPECT_NE(out.find("buildconfig: usage:"), std::string::npos) << out;
        // The first newline must be the last character, so each usage message is exactly one line.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    }
}

TEST(GravebeatProgram, HelpAndUnknownOption) {
    std::string out;
    EXPECT_EQ(RunCommand(ProgramPath("gravebeat") + " --help", &out), 0);
    EXPECT_NE(out.find("--settings"), std::string::npos);
    // An unknown option is a usage error with status 2, as it is for the tool.
    EXPECT_EQ(RunCommand(ProgramPath("gravebeat") + " --nonsense 2>/dev/null", &out), 2);
}

}  // namespace

namespace {

// Only a run of the game that changes a setting rewrites User.ini; asking for help or settings,
// a run with nothing to change, or running a tool, leaves an operator's file exactly as it was
// (comments included).
TEST(UserIni, OnlyAGameRunRewritesIt) {
    ScratchDir dir("userini");
    const std::string ini = dir.File("User.ini");
    const std::string original = "// cabinet 7\n[bpp]=[16]\n";
    testsupport::WriteText(ini, original);
    const std::string cd = "cd " + dir.Path().string() + " && ";
    ASSERT_EQ(RunCommand(cd + ProgramPath("gravebeat") + " --settings >/dev/null"), 0);
    ASSERT_EQ(RunCommand(cd + ProgramPath("buildconfig") + " --help >/dev/null"), 0);
    EXPECT_EQ(testsupport::ReadText(ini), original);
    // A cabinet's run with nothing it can run (no platform to attach to: it ends at once with
    // status 1) changes no setting, so the file stays as it was.
    ASSERT_EQ(RunCommand(cd + ProgramPath("gravebeat") + " >/dev/null 2>&1"), 1);
    EXPECT_EQ(testsupport::ReadText(ini), original);
}

}  // namespace
