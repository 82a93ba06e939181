/*
 * Exercises CSettings, which combines a user text file of [name]=[value] lines with a block of
 * numbered build keys and looks both kinds up by name. Each fixture test writes User.ini into a
 * scratch directory and builds a store from it plus a build block made by the support helpers. It
 * then reads the file back once the store leaves scope, because that is when changes are written
 * out. A lookup returns a pointer to the value bytes or null, and the store remembers the last
 * value it found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Settings.h"
#include "support/BuildBlock.h"
#include "support/TestSupport.h"

using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WriteText;

namespace {

// Build key k reads element k-1: key 1 gives 0, key 4 gives element 3 which is 1, and key 11 gives
// 3. The eleven bytes make the eleven build keys counted below.
const std::vector<uint8_t> kShipped = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3};

// Turns a found value into a string for comparison, and gives "<null>" instead of dereferencing a
// failed lookup, so a miss shows up as a readable mismatch.
std::string Text(const uint8_t* value) {
    return value != nullptr ? reinterpret_cast<const char*>(value) : "<null>";
}

TEST(SettingsLine, ParsesEntriesAndRejectsTheRest) {
    struct Case {
        const char* line;
        bool accepted;
        const char* name;
        const char* value;
    };
    // A line is taken only if, after leading blanks, it is not a rem, REM, // or two-backslash
    // comment and it holds two complete bracket pairs. The first pair is the name and the second
    // the value; text around or between them is ignored, and either may be empty. The last case
    // shows that a word which merely starts with rem is not a comment.
    const Case cases[] = {
        {"[fullscreen]=[yes]   // windowed on the bench", true, "fullscreen", "yes"},
        {"  \t[bpp]=[16]\r\n", true, "bpp", "16"},
        {"[name]=[]", true, "name", ""},
        {"[]=[value]", true, "", "value"},
        {"[a] anything [b] more [c]", true, "a", "b"},
        {"rem [fullscreen]=[yes]", false, "", ""},
        {"REM [fullscreen]=[yes]", false, "", ""},
        {"   // [fullscreen]=[yes]", false, "", ""},
        {"\t\\\\[fullscreen]=[yes]", false, "", ""},
        {"[name]=value", false, "", ""},
        {"name]=[value", false, "", ""},
        {"]name[=[value]", false, "", ""},
        {"[name]=[value", false, "", ""},
        {"", false, "", ""},
        {"   \t  ", false, "", ""},
        {"remark [x]=[y]", true, "x", "y"},
    };
    for (const Case& c : cases) {
        std::string name, value;
        EXPECT_EQ(CSettings::ParseLine(c.line, name, value), c.accepted) << c.line;
        if (c.accepted) {
            EXPECT_EQ(name, c.name) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

class SettingsTest : public ::testing::Test {
protected:
    ScratchDir dir{"settings"};
    std::string path = dir.File("User.ini");
};

TEST_F(SettingsTest, FindMatchesByPrefixIgnoringCaseInListOrder) {
    WriteText(path,
              "// cabinet 12\n"
              "[Window Coords]=[10,20]\n"
              "[fullscreen]=[no]\n"
              "[Fullscreen]=[yes]\n"
              "[bpp]=[16]\n");
    CSettings store(path, testsupport::MakeBuildBlock(kShipped));
    // A query matches when it is a case-insensitive prefix of the stored name, so both "Window"
    // and "window coords" find [Window Coords], while a query longer than the name finds nothing.
    EXPECT_EQ(Text(store.Find("Window", SETTING_USER)), "10,20");
    EXPECT_EQ(Text(store.Find("window coords", SETTING_USER)), "10,20");
    EXPECT_EQ(Text(store.Find("full", SETTING_USER)), "no") << "the first of two equal names wins";
    EXPECT_EQ(store.Find("Window Coordinates", SETTING_USER), nullptr);
    EXPECT_EQ(store.Find("bpp", SETTING_BUILD), nullptr) << "kinds are kept apart";

    // Build keys: "1" finds key 1 before "10" and "11" only because it comes first.
    ASSERT_NE(store.Find("1", SETTING_BUILD), nullptr);
    EXPECT_EQ(store.Find("1", SETTING_BUILD)[0], 0);
    EXPECT_EQ(store.Find("4", SETTING_BUILD)[0], 1);
    EXPECT_EQ(store.Find("11", SETTING_BUILD)[0], 3);
    // Key 12 is past the eleven keys in the block.
    EXPECT_EQ(store.Find("12", SETTING_BUILD), nullptr);
}

TEST_F(SettingsTest, FailedLookupKeepsTheLastValue) {
    WriteText(path, "[bpp]=[16]\n");
    CSettings store(path, testsupport::MakeBuildBlock(kShipped));
    const uint8_t* found = store.Find("bpp", SETTING_USER);
    // A miss returns null but leaves LastValue pointing at the bpp value found just before it.
    EXPECT_EQ(store.Find("missing", SETTING_USER), nullptr);
    EXPECT_EQ(store.LastValue(), found);
}

TEST_F(SettingsTest, RewriteKeepsOrderDropsCommentsAndMovesSetEntriesLast) {
    WriteText(path,
              "rem written by hand\n"
              "  [Window Coords]=[1,2]  \n"
              "[dup]=[a]\n"
              "garbage line\n"
              "[dup]=[b]\n"
              "[SHOWCURSOR]=[1]\n");
    {
        CSettings store(path, testsupport::MakeBuildBlock(kShipped));
        EXPECT_TRUE(store.Set("Window Coords", "%d,%d", 640, 480));
        // A null name is refused and adds no entry.
        EXPECT_FALSE(store.Set(nullptr, "%d", 1));
        EXPECT_EQ(Text(store.Find("Window", SETTING_USER)), "640,480");
    }
    // On destruction the file is rebuilt from the entries. Lines that did not parse are dropped
    // and surrounding blanks trimmed. Both [dup] entries survive in their order, and the entry
    // changed by Set moves to the end.
    EXPECT_EQ(ReadText(path),
              "[dup]=[a]\n"
              "[dup]=[b]\n"
              "[SHOWCURSOR]=[1]\n"
              "[Window Coords]=[640,480]\n");
}

TEST_F(SettingsTest, MissingFileGivesBuildKeysOnlyAndIsCreatedOnExit) {
    {
        CSettings store(path, testsupport::MakeBuildBlock(kShipped));
        // With no file, only the build keys exist. The file created afterwards holds just the
        // entry that Set added; no build keys are written out.
        EXPECT_EQ(store.Count(), 11u);
        EXPECT_EQ(store.BuildCount(), 11);
        store.Set("Window Coords", "%d,%d", 3, 4);
    }
    EXPECT_EQ(ReadText(path), "[Window Coords]=[3,4]\n");
}

TEST_F(SettingsTest, ARunThatOnlyReadsLeavesTheFileAsItWas) {
    const std::string original =
        "// cabinet 7, set up by the operator\n[fullscreen]=[yes]  ; keep\n";
    WriteText(path, original);
    {
        CSettings store(path, testsupport::MakeBuildBlock(kShipped));
        // A store that is only read is not marked changed, so its file is left byte for byte as it
        // was, comment and trailing note included.
        EXPECT_NE(store.Find("fullscreen", SETTING_USER), nullptr);
        EXPECT_FALSE(store.IsChanged());
    }
    EXPECT_EQ(ReadText(path), original);
    {
        CSettings store(path, testsupport::MakeBuildBlock(kShipped));
        // A single Set makes the whole file rewritten in the plain form, which loses both the
        // comment and the note.
        store.Set("Window Coords", "%d,%d", 3, 4);
        EXPECT_TRUE(store.IsChanged());
    }
    EXPECT_EQ(ReadText(path), "[fullscreen]=[yes]\n[Window Coords]=[3,4]\n");
}

TEST_F(SettingsTest, SaveWritesThroughASymbolicLink) {
    const std::string real = dir.File("real.ini");
    WriteText(real, "[a]=[1]\n");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(real, path);
    {
        CSettings store(path, testsupport::MakeBuildBlock(kShipped));
        store.Set("b", "2");
    }
    // Saving replaces the contents of the link's target rather than the link itself, so the link
    // remains and real.ini gains the new entry.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadText(real), "[a]=[1]\n[b]=[2]\n");
}

TEST_F(SettingsTest, UnwritableFileIsSkipped) {
    const std::string unwritable = dir.File("no/such/folder/User.ini");
    CSettings store(unwritable, testsupport::MakeBuildBlock(kShipped));
    store.Set("x", "y");
    // The folder does not exist, so Save reports failure rather than throwing.
    EXPECT_FALSE(store.Save());
}

TEST_F(SettingsTest, LongLinesAreReadInPieces) {
    // A line longer than the read buffer becomes several lines; the piece holding both pairs
    // still counts, the rest is skipped, and nothing crashes.
    WriteText(path, "[long]=[" + std::string(3000, 'v') + "]\n[short]=[ok]\n");
    CSettings store(path, testsupport::MakeBuildBlock(kShipped));
    EXPECT_EQ(store.Find("long", SETTING_USER), nullptr);
    EXPECT_EQ(Text(store.Find("short", SETTING_USER)), "ok");
}

TEST(BuildBlock, RecordsStopAtTheEndMarkerOrArea) {
    // Count says 11 but only 3 records fit before the filler runs into the end marker: the
    // block is cut so that the end marker starts where record 4 would.
    auto block = testsupport::MakeBuildBlockRaw(11, {{5}, {6}, {7}});
    CSettings store("unused-User.ini", block);
    EXPECT_EQ(store.Find("3", SETTING_BUILD)[0], 7);
    // Record 4 reads the filler "**" as a length, which runs past the area: absent.
    EXPECT_EQ(store.Find("4", SETTING_BUILD), nullptr);

    // A multi-byte record keeps its exact bytes.
    CSettings wide("unused-User.ini", testsupport::MakeBuildBlockRaw(1, {{'a', 'b', 'c'}}));
    ASSERT_EQ(wide.Entries().size(), 1u);
    // valueLength counts all three bytes of the record.
    EXPECT_EQ(wide.Entries()[0]->valueLength, 3u);

    // Not a block at all: no build keys.
    const std::vector<uint8_t> junk(400, 'x');
    CSettings none("unused-User.ini", junk);
    EXPECT_EQ(none.Count(), 0u);
}

}  // namespace
