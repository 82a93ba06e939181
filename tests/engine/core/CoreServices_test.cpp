#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Eng.h"
#include "support/TestSupport.h"

using testsupport::ScratchDir;
using testsupport::WorkingDirectory;

namespace {

TEST(Keystream, AddThenSubtractRestoresAcrossSplitCalls) {
    const std::vector<uint8_t> plain = {0, 1, 2, 250, 255, 128, 7, 9, 100, 200, 33};
    const uint8_t key[] = {200, 17, 99, 255};
    std::vector<uint8_t> data = plain;

    int32_t position = 2;
    CEng::AddKeystream(data.data(), 5, key, 4, &position);
    CEng::AddKeystream(data.data() + 5, 6, key, 4, &position);
    EXPECT_EQ(position, (2 + 11) % 4);
    // Byte 0 got key[2], byte 1 key[3], byte 2 key[0], modulo 256.
    EXPECT_EQ(data[0], static_cast<uint8_t>(0 + 99));
    EXPECT_EQ(data[1], static_cast<uint8_t>(1 + 255));
    EXPECT_EQ(data[2], static_cast<uint8_t>(2 + 200));

    position = 2;
    CEng::SubtractKeystream(data.data(), 3, key, 4, &position);
    CEng::SubtractKeystream(data.data() + 3, 8, key, 4, &position);
    EXPECT_EQ(data, plain);
}

TEST(Keystream, InvalidArgumentsDoNothing) {
    std::vector<uint8_t> data = {1, 2, 3};
    const uint8_t key[] = {5};
    int32_t position = 0;
    CEng::AddKeystream(nullptr, 3, key, 1, &position);
    CEng::AddKeystream(data.data(), 0, key, 1, &position);
    CEng::AddKeystream(data.data(), 3, key, 0, &position);
    CEng::AddKeystream(data.data(), 3, nullptr, 1, &position);
    CEng::AddKeystream(data.data(), 3, key, 1, nullptr);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(position, 0);
}

void Collect(void* item, void* data, intptr_t user) {
    auto* out = static_cast<std::vector<std::pair<int, intptr_t>>*>(data);
    out->emplace_back(*static_cast<int*>(item), user);
}

TEST(Groups, CreateAddAndWalk) {
    CEng::ClearGroups();
    int a = 1, b = 2, c = 3;
    void* items[] = {&a, &b};
    static const char* kName = "3DBoard";
    ASSERT_TRUE(CEng::CreateGroup(kName, items, 2));
    EXPECT_FALSE(CEng::CreateGroup("3dboard", items, 2)) << "names are unique ignoring case";
    EXPECT_FALSE(CEng::AddToGroup("3dboard", &c)) << "adding matches the exact name";
    EXPECT_TRUE(CEng::AddToGroup("3DBoard", &c));
    EXPECT_TRUE(CEng::AddToGroup("3DBoard", &a)) << "an item already present moves to the end";

    std::vector<std::pair<int, intptr_t>> seen;
    EXPECT_EQ(CEng::ForEachInGroup("3DBoard", Collect, &seen, 42), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, intptr_t>>{{2, 42}, {3, 42}, {1, 42}}));

    seen.clear();
    EXPECT_EQ(CEng::ForEachInGroup("2DBoard", Collect, &seen, 0), 0);
    EXPECT_TRUE(seen.empty());
    CEng::ClearGroups();
}

TEST(PointInRect, EdgesAreInside) {
    const SRect r{10, 20, 30, 40};
    struct Case {
        int x, y;
        bool inside;
    };
    for (const Case& c :
         {Case{10, 20, true}, Case{30, 40, true}, Case{20, 30, true}, Case{9, 30, false},
          Case{31, 30, false}, Case{20, 19, false}, Case{20, 41, false}}) {
        EXPECT_EQ(CEng::PointInRect(c.x, c.y, &r), c.inside) << c.x << "," << c.y;
    }
    EXPECT_FALSE(CEng::PointInRect(0, 0, nullptr));
}

TEST(DataFolder, WorkingDirectoryThenVariablePath) {
    ScratchDir dir("datafolder");
    WorkingDirectory cwd(dir.Path());
    EXPECT_EQ(std::string(CEng::DataFolder()), dir.Path().string() + "/");

    CEng::SetVariablePathProvider([] { return std::string("cabinet/7"); });
    EXPECT_EQ(std::string(CEng::DataFolder()), dir.Path().string() + "/cabinet/7");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "cabinet" / "7"));
    CEng::SetVariablePathProvider(nullptr);
}

TEST(SaveState, EmptyTableLeavesNoFileAndBlocksRoundTrip) {
    ScratchDir dir("savestate");
    WorkingDirectory cwd(dir.Path());
    CEng::SaveState();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Save.dat"));

    int32_t counter = 1234;
    char name[8] = "GHOST";
    CEng::SetStateTable({{&counter, sizeof counter}, {name, sizeof name}});
    CEng::SaveState();
    EXPECT_EQ(std::filesystem::file_size(dir.Path() / "Save.dat"), sizeof counter + sizeof name);
    counter = 0;
    name[0] = 0;
    CEng::LoadState();
    EXPECT_EQ(counter, 1234);
    EXPECT_STREQ(name, "GHOST");
    CEng::SetStateTable({});
}

TEST(ApplicationVersion, UnknownWhileUnset) {
    EXPECT_STREQ(CEng::ApplicationVersion(), "unknown");
}

}  // namespace
