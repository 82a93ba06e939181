/*
 * Tests CEng's shared services: the additive key stream and its inverse, named groups of item
 * pointers, point-in-rectangle, the data folder, the state table saved to Save.dat, and the
 * application version. Groups, the variable-path provider and the state table are global, so each
 * test that sets one puts it back at its end. Tests that use files run inside a scratch folder
 * made the working directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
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
    // The first call uses key indices 2, 3, 0, 1, 2 on bytes 0 to 4 and leaves position at 3; the
    // second call carries on from there for the other six bytes.
    CEng::AddKeystream(data.data(), 5, key, 4, &position);
    CEng::AddKeystream(data.data() + 5, 6, key, 4, &position);
    // The position moves one step per byte, wrapping at the key length: 2 + 11 = 13, and 13 mod 4
    // = 1.
    EXPECT_EQ(position, (2 + 11) % 4);
    // Byte 0 got key[2], byte 1 key[3], byte 2 key[0], modulo 256.
    EXPECT_EQ(data[0], static_cast<uint8_t>(0 + 99));
    // 1 + 255 = 256 wraps to 0 in a byte.
    EXPECT_EQ(data[1], static_cast<uint8_t>(1 + 255));
    EXPECT_EQ(data[2], static_cast<uint8_t>(2 + 200));

    position = 2;
    // The subtraction is split at a different point (3 + 8) from the addition; because the
    // position is carried over, the bytes still come back exactly.
    CEng::SubtractKeystream(data.data(), 3, key, 4, &position);
    CEng::SubtractKeystream(data.data() + 3, 8, key, 4, &position);
    EXPECT_EQ(data, plain);
}

TEST(Keystream, InvalidArgumentsDoNothing) {
    std::vector<uint8_t> data = {1, 2, 3};
    const uint8_t key[] = {5};
    int32_t position = 0;
    // Each call has exactly one bad argument: a null buffer, zero length, zero key length, a null
    // key or a null position. None may change the data or the position.
    CEng::AddKeystream(nullptr, 3, key, 1, &position);
    CEng::AddKeystream(data.data(), 0, key, 1, &position);
    CEng::AddKeystream(data.data(), 3, key, 0, &position);
    CEng::AddKeystream(data.data(), 3, nullptr, 1, &position);
    CEng::AddKeystream(data.data(), 3, key, 1, nullptr);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(position, 0);
}

// The key stream one byte at a time, as first written: the runs-of-key form must match it.
void BytewiseKeystream(uint8_t* buffer, int32_t length, const uint8_t* key, int32_t keyLength,
                       int32_t* position, int sign) {
    // Brings any position into [0, keyLength), negatives included: for -7 with a key of 5, -7 % 5
    // is -2, plus 5 gives 3, and 3 % 5 stays 3.
    int32_t j = ((*position % keyLength) + keyLength) % keyLength;
    for (int32_t i = 0; i < length; ++i) {
        // The product is computed as an int and the cast back to a byte wraps modulo 256, so sign
        // -1 undoes sign +1.
        buffer[i] = static_cast<uint8_t>(buffer[i] + sign * key[j]);
        j = (j + 1) % keyLength;
    }
    *position = j;
}

TEST(Keystream, MatchesTheBytewiseFormOnRandomInputs) {
    std::mt19937 random(12);
    struct Case {
        int32_t length;
        int32_t keyLength;
        int32_t position;
    };
    // Lengths shorter than, equal to and many times the key; odd keys; start positions at the
    // key's end, beyond it and negative (taken modulo the key length).
    const Case cases[] = {
        {1, 1, 0},    {7, 3, 2},       {3, 3, 0},       {4, 3, 1},      {1000, 256, 255},
        {1001, 7, 6}, {257, 256, 0},   {5, 64, 63},     {4099, 13, 26}, {333, 5, -7},
        {64, 1, 0},   {999, 999, 998}, {2, 4096, 4095},
    };
    for (const Case& c : cases) {
        for (int sign : {+1, -1}) {
            SCOPED_TRACE(testing::Message() << c.length << " bytes, key " << c.keyLength << " at "
                                            << c.position << ", sign " << sign);
            // Three spare bytes, one before the range and two after, are compared along with the
            // rest, so any write outside the range shows up.
            std::vector<uint8_t> data(static_cast<size_t>(c.length) + 3);
            std::vector<uint8_t> key(static_cast<size_t>(c.keyLength));
            for (uint8_t& b : data) {
                b = static_cast<uint8_t>(random());
            }
            for (uint8_t& b : key) {
                b = static_cast<uint8_t>(random());
            }
            // Start one byte into the buffer, and in two calls, so that odd offsets and a
            // position carried between calls are covered.
            const int32_t first = c.length / 3;
            std::vector<uint8_t> expected = data;
            int32_t expectedPosition = c.position;
            BytewiseKeystream(expected.data() + 1, first, key.data(), c.keyLength,
                              &expectedPosition, sign);
            BytewiseKeystream(expected.data() + 1 + first, c.length - first, key.data(),
                              c.keyLength, &expectedPosition, sign);
            int32_t position = c.position;
            // Both functions take the same arguments, so a function pointer selects the direction
            // being tested.
            auto apply = sign > 0 ? CEng::AddKeystream : CEng::SubtractKeystream;
            apply(data.data() + 1, first, key.data(), c.keyLength, &position);
            apply(data.data() + 1 + first, c.length - first, key.data(), c.keyLength, &position);
            EXPECT_EQ(data, expected);
            EXPECT_EQ(position, expectedPosition);
        }
    }
}

// Group walk callback: appends the item's int value and the user value passed through
// ForEachInGroup to the vector given as data.
void Collect(void* item, void* data, intptr_t user) {
    auto* out = static_cast<std::vector<std::pair<int, intptr_t>>*>(data);
    out->emplace_back(*static_cast<int*>(item), user);
}

TEST(Groups, CreateAddAndWalk) {
    // Groups are global and other tests may have left some, so the test starts and ends by
    // clearing them.
    CEng::ClearGroups();
    int a = 1, b = 2, c = 3;
    void* items[] = {&a, &b};
    static const char* kName = "3DBoard";
    ASSERT_TRUE(CEng::CreateGroup(kName, items, 2));
    EXPECT_FALSE(CEng::CreateGroup("3dboard", items, 2)) << "names are unique ignoring case";
    EXPECT_FALSE(CEng::AddToGroup("3dboard", &c)) << "adding matches the exact name";
    EXPECT_TRUE(CEng::AddToGroup("3DBoard", &c));
    // After this call the order is b, c, a, which the walk below must follow.
    EXPECT_TRUE(CEng::AddToGroup("3DBoard", &a)) << "an item already present moves to the end";

    std::vector<std::pair<int, intptr_t>> seen;
    // ForEachInGroup returns 1 for a known group, and 0 for an unknown one without calling the
    // callback.
    EXPECT_EQ(CEng::ForEachInGroup("3DBoard", Collect, &seen, 42), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, intptr_t>>{{2, 42}, {3, 42}, {1, 42}}));

    seen.clear();
    EXPECT_EQ(CEng::ForEachInGroup("2DBoard", Collect, &seen, 0), 0);
    EXPECT_TRUE(seen.empty());

    // An item leaves every group it is in (a destroyed object), the groups stay.
    static const char* kOther = "Cash Cards";
    // The second group holds the same a and b, so removing a must take it out of both groups.
    ASSERT_TRUE(CEng::CreateGroup(kOther, items, 2));
    CEng::RemoveFromGroups(&a);
    seen.clear();
    CEng::ForEachInGroup("3DBoard", Collect, &seen, 0);
    CEng::ForEachInGroup("Cash Cards", Collect, &seen, 1);
    // 3DBoard keeps b and c in order, and Cash Cards keeps only b.
    EXPECT_EQ(seen, (std::vector<std::pair<int, intptr_t>>{{2, 0}, {3, 0}, {2, 1}}));
    CEng::ClearGroups();
}

TEST(PointInRect, EdgesAreInside) {
    // The (30, 40) case is inside, so the last two values act as inclusive right and bottom edges,
    // not width and height.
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
    // A null rectangle contains no point.
    EXPECT_FALSE(CEng::PointInRect(0, 0, nullptr));
}

TEST(DataFolder, WorkingDirectoryThenVariablePath) {
    ScratchDir dir("datafolder");
    WorkingDirectory cwd(dir.Path());
    // With no provider, DataFolder is the working directory with a trailing slash.
    EXPECT_EQ(std::string(CEng::DataFolder()), dir.Path().string() + "/");

    CEng::SetVariablePathProvider([] { return std::string("cabinet/7"); });
    // With a provider, its relative path is joined to the working directory with no trailing
    // slash, and the folder is created.
    EXPECT_EQ(std::string(CEng::DataFolder()), dir.Path().string() + "/cabinet/7");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "cabinet" / "7"));
    // Clears the provider so later tests see the plain working directory again.
    CEng::SetVariablePathProvider(nullptr);
}

TEST(SaveState, EmptyTableLeavesNoFileAndBlocksRoundTrip) {
    ScratchDir dir("savestate");
    WorkingDirectory cwd(dir.Path());
    // With an empty state table, saving writes no file at all.
    CEng::SaveState();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Save.dat"));

    int32_t counter = 1234;
    char name[8] = "GHOST";
    CEng::SetStateTable({{&counter, sizeof counter}, {name, sizeof name}});
    CEng::SaveState();
    // Save.dat is the table's entries back to back: 4 bytes of counter plus 8 of name, 12 in all.
    EXPECT_EQ(std::filesystem::file_size(dir.Path() / "Save.dat"), sizeof counter + sizeof name);
    // Both values are cleared first, so the checks below only pass if LoadState restored them from
    // the file.
    counter = 0;
    name[0] = 0;
    CEng::LoadState();
    EXPECT_EQ(counter, 1234);
    EXPECT_STREQ(name, "GHOST");
    // Empties the global table so later saves write nothing.
    CEng::SetStateTable({});
}

TEST(ApplicationVersion, UnknownWhileUnset) {
    EXPECT_STREQ(CEng::ApplicationVersion(), "unknown");
}

}  // namespace
