// Texture pack entries whose rectangle or fields are damaged are refused with a report; good
// ones load at their rectangle's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/RarWriter.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "support/TestSupport.h"

namespace {

// A 64x32 uncompressed 24-bit TGA.
std::vector<uint8_t> Page() {
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 32, 0, 24, 0};
    tga.resize(tga.size() + 64 * 32 * 3, 0x80);
    return tga;
}

class PackEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
        testsupport::WriteBytes("page.tga", Page());
    }
    void TearDown() override {
        g_VideoDevice.Close();
        EngineClock::UseRealTime();
    }
    std::string Log() const {
        return std::filesystem::exists("output/error.txt")
                   ? testsupport::ReadText("output/error.txt")
                   : "";
    }
    testsupport::ScratchDir dir{"pack_entries"};
    testsupport::WorkingDirectory cwd{dir.Path()};
};

TEST_F(PackEntryTest, RectangleMustLieInsideItsPageAndEveryFieldBeANumber) {
    struct Case {
        const char* fields;  // after "Entry page.tga"
        bool loads;
        const char* problem;
    };
    const Case cases[] = {
        {"0 0 64 32 0 0 0 0 0", true, ""},
        {"8, 4, 40, 20, 0.5, 0.5, 1, 1, 1", true, ""},
        {"-2147483648 0 100 100 0 0 0 0 0", false, "is not inside the 64x32 page"},
        {"0 0 65 32 0 0 0 0 0", false, "is not inside"},
        {"0 0 64 33 0 0 0 0 0", false, "is not inside"},
        {"10 0 10 32 0 0 0 0 0", false, "is not inside"},
        {"0 20 64 10 0 0 0 0 0", false, "is not inside"},
        {"0 0 12px 32 0 0 0 0 0", false, "the line is damaged"},
        {"0 0 2147483648 32 0 0 0 0 0", false, "the line is damaged"},
        {"0 0 64 32 0 0 zero 0 0", false, "the line is damaged"},
        {"0 0 64 32", false, "the line is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        testsupport::WriteText("pack.tid", std::string("Entry page.tga ") + c.fields + "\r\n");
        const size_t before = Log().size();
        CNode2D node;
        EXPECT_EQ(node.Load("pack.tid>>Entry"), c.loads);
        const std::string reported = Log().substr(before);
        if (c.loads) {
            EXPECT_EQ(reported, "");
            EXPECT_EQ(node.imageWidth, node.sourceRect.right - node.sourceRect.left);
            EXPECT_GT(node.imageWidth, 0);
        } else {
            EXPECT_NE(reported.find(c.problem), std::string::npos) << reported;
            EXPECT_NE(reported.find("\"Entry\" in \"pack.tid\""), std::string::npos) << reported;
            EXPECT_FALSE(node.HasPicture());
        }
    }
}

}  // namespace

// A pack read from an archive is kept between loads, but an archive replaced on disk (a new
// data file during a service visit) is read again.
TEST_F(PackEntryTest, APackInAnArchiveIsReadAgainWhenTheArchiveChanges) {
    const std::vector<uint8_t> page = Page();
    const auto writeArchive = [&page](const std::string& line) {
        std::filesystem::remove("data.dpk");
        CRarWriter writer;
        ASSERT_TRUE(writer.Open("data.dpk", {}));
        const std::string pack = line + "\r\n";
        ASSERT_TRUE(writer.AddMember("pack.tid", reinterpret_cast<const uint8_t*>(pack.data()),
                                     pack.size()));
        ASSERT_TRUE(writer.AddMember("page.tga", page.data(), page.size()));
        ASSERT_TRUE(writer.Close());
    };
    std::filesystem::remove("pack.tid");  // from the archive, not a loose file
    const std::string previous = GetDefaultArchive();
    SetDefaultArchive("data.dpk");
    writeArchive("Entry page.tga 0 0 64 32 0 0 0 0 0");
    CNode2D node;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(node.Load("pack.tid>>Entry"));
        EXPECT_EQ(node.imageWidth, 64);
    }
    // Another pack line of another length: the archive's size and time both change.
    writeArchive("Entry page.tga 8 4 40 20 0 0 0 0 0 ");
    ASSERT_TRUE(node.Load("pack.tid>>Entry"));
    EXPECT_EQ(node.imageWidth, 32);
    EXPECT_EQ(node.imageHeight, 16);
    // Gone from disk: nothing is loaded from the kept copy.
    std::filesystem::remove("data.dpk");
    CNode2D other;
    EXPECT_FALSE(other.Load("pack.tid>>Entry"));
    SetDefaultArchive(previous.c_str());
}
