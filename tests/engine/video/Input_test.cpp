/*
 * Tests the mouse and key bookkeeping of CInput, then the capacity and ordering of CPointerList.
 * Each InputTest case gets a fresh CInput and a virtual clock that starts at 5'000'000'000, so
 * held times come only from explicit Advance calls. A static protocol query decides whether a
 * cabinet is present, and it changes how a release treats the press. TearDown resets that query
 * and returns the clock to real time, so no case sees another's setting. Event calls set per-frame
 * flags and running counters, and ClearEvents, NewFrame and Flush each clear a different subset of
 * them.
 */
#include <gtest/gtest.h>

#include "engine/core/EngineClock.h"
#include "engine/video/Input.h"
#include "engine/video/PointerList.h"

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Time is counted in nanoseconds here: the later Advance of 250'000'000 reads as 250 ms.
        EngineClock::UseVirtualTime(5'000'000'000ull);
        // Assigning a freshly built CInput clears whatever the previous test left in the member.
        input = CInput();
    }
    void TearDown() override {
        // The protocol query is static, so it is cleared here to keep a cabinet setting from
        // leaking into later tests.
        CInput::SetProtocolQuery(nullptr);
        EngineClock::UseRealTime();
    }
    CInput input;
};

TEST_F(InputTest, LeftPressRecordsPositionsCountAndTime) {
    input.OnMouse(CInput::MouseEvent::Move, 30, 40);
    input.OnMouse(CInput::MouseEvent::LeftPress, 31, 41);
    EXPECT_EQ(input.left.pressed, 1);
    EXPECT_EQ(input.left.down, 1);
    EXPECT_EQ(input.left.presses, 1);
    // The start position comes from the Move before the press, while pressX and pressY come from
    // the press event itself.
    EXPECT_EQ(input.left.startX, 30);
    EXPECT_EQ(input.left.startY, 40);
    EXPECT_EQ(input.left.pressX, 31);
    EXPECT_EQ(input.left.pressY, 41);
    EngineClock::Advance(250'000'000ull);
    input.OnMouse(CInput::MouseEvent::LeftRelease, 31, 41);
    // The release leaves minus the held time in milliseconds.
    EXPECT_EQ(input.left.time, -250);
    EXPECT_EQ(input.left.releases, 1);
    EXPECT_EQ(input.left.released, 1);
}

// Without a cabinet a release clears the press, except the release of a press of the same
// frame (a quick click whose two events reach the window together): that press stays until
// ClearEvents. A cabinet's release always leaves the press and the held state.
TEST_F(InputTest, ReleaseClearsThePressOnlyWithoutACabinetAndNeverInThePressFrame) {
    struct Case {
        int32_t protocol;
        bool sameFrame;
        uint8_t pressedAfterRelease;
        uint8_t downAfterRelease;
        int32_t startXAfterRelease;
    };
    // With protocol 0, a release ends the held state and zeroes startX, and it clears pressed
    // unless it came in the press's own frame. The other protocols keep pressed, down and
    // startX=12 either way.
    const Case cases[] = {{0, true, 1, 0, 0},   {0, false, 0, 0, 0}, {3, true, 1, 1, 12},
                          {3, false, 1, 1, 12}, {6, true, 1, 1, 12}, {6, false, 1, 1, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "protocol " << c.protocol << ", same frame " << c.sameFrame);
        // The query is set before the CInput is constructed, and it captures the protocol by value
        // for this case.
        CInput::SetProtocolQuery([p = c.protocol] { return p; });
        CInput in;
        in.OnMouse(CInput::MouseEvent::Move, 12, 13);
        in.OnMouse(CInput::MouseEvent::LeftPress, 12, 13);
        if (!c.sameFrame) {
            in.NewFrame();  // the press not consumed: it stays set into the release's frame
        }
        in.OnMouse(CInput::MouseEvent::LeftRelease, 12, 13);
        EXPECT_EQ(in.left.pressed, c.pressedAfterRelease);
        EXPECT_EQ(in.left.released, 1);
        EXPECT_EQ(in.left.releases, 1);
        EXPECT_EQ(in.left.down, c.downAfterRelease);
        EXPECT_EQ(in.left.startX, c.startXAfterRelease);
        // ClearEvents drops the pressed and released flags but keeps the running presses count.
        in.ClearEvents();
        EXPECT_EQ(in.left.pressed, 0);
        EXPECT_EQ(in.left.released, 0);
        EXPECT_EQ(in.left.presses, 1);
    }
}

TEST_F(InputTest, RightButtonFollowsTheSameRules) {
    input.OnMouse(CInput::MouseEvent::RightPress, 5, 6);
    EXPECT_EQ(input.right.pressed, 1);
    EXPECT_EQ(input.left.pressed, 0);
    input.OnMouse(CInput::MouseEvent::RightRelease, 5, 6);
    // The press and release share a frame, so pressed survives. The second press is followed by
    // NewFrame, so its release clears it.
    EXPECT_EQ(input.right.pressed, 1) << "released in its own frame";
    EXPECT_EQ(input.right.releases, 1);
    input.OnMouse(CInput::MouseEvent::RightPress, 5, 6);
    input.NewFrame();
    input.OnMouse(CInput::MouseEvent::RightRelease, 5, 6);
    EXPECT_EQ(input.right.pressed, 0);
    EXPECT_EQ(input.right.releases, 2);
}

TEST_F(InputTest, KeysSetAndClearTheirFlags) {
    // 0x161 is kept as 0x61. The flags after the key are shift, then control.
    input.OnKey(0x161, true, true, false);  // only the low byte is kept
    EXPECT_EQ(input.key, 0x61);
    EXPECT_EQ(input.keyDown, 1);
    EXPECT_EQ(input.keyReleased, 0);
    EXPECT_EQ(input.shift, 1);
    input.OnKey('a', false, false, true);
    EXPECT_EQ(input.keyDown, 0);
    EXPECT_EQ(input.keyReleased, 1);
    EXPECT_EQ(input.control, 1);
    EXPECT_EQ(input.keyPresses, 1);
    EXPECT_EQ(input.keyReleases, 1);
}

// ClearEvents resets the per-frame flags (mouseMoved, keyDown) but keeps held buttons, position
// and counters. Flush also calls the pending-event drop hook and resets everything except origin
// and scale.
TEST_F(InputTest, ClearEventsKeepsStateButFlushKeepsOnlyOriginAndScale) {
    input.OnMouse(CInput::MouseEvent::Move, 7, 8);
    input.OnMouse(CInput::MouseEvent::LeftPress, 7, 8);
    input.OnKey('x', true, false, false);
    input.originX = 3;
    input.scaleY = 2.0f;
    input.ClearEvents();
    EXPECT_EQ(input.mouseMoved, 0);
    EXPECT_EQ(input.keyDown, 0);
    EXPECT_EQ(input.left.down, 1);
    EXPECT_EQ(input.mouseX, 7);
    EXPECT_EQ(input.keyPresses, 1);
    bool dropped = false;
    // The drop hook is installed only around Flush and removed at once, since it captures a local
    // variable.
    CInput::SetPendingEventDrop([&dropped] { dropped = true; });
    input.Flush();
    CInput::SetPendingEventDrop(nullptr);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(input.left.down, 0);
    EXPECT_EQ(input.mouseX, 0);
    EXPECT_EQ(input.keyPresses, 0);
    EXPECT_EQ(input.originX, 3);
    EXPECT_EQ(input.scaleY, 2.0f);
}

// Only 511 of the 600 distinct pointers are kept. Add then fails for a full list, and it also
// fails for a pointer that is already listed, even with room.
TEST(PointerListTest, HoldsAtMost511DistinctEntries) {
    CPointerList<int> list;
    std::vector<int> values(600);
    for (int& v : values) {
        list.Add(&v);
    }
    EXPECT_EQ(list.Count(), 511);
    EXPECT_FALSE(list.Add(&values[0]));
    EXPECT_TRUE(list.Remove(&values[0]));
    EXPECT_FALSE(list.Add(&values[1]));  // already listed
    // After values[0] is removed, values[1] moves to the first slot and values[599] takes the last
    // one. Index 511 is past the end, so Get returns nullptr.
    EXPECT_TRUE(list.Add(&values[599]));
    EXPECT_EQ(list.Get(CPointerList<int>::kFirstIndex), &values[1]);
    EXPECT_EQ(list.Get(CPointerList<int>::kLastIndex), &values[599]);
    EXPECT_EQ(list.Get(511), nullptr);
}

// Removing a middle entry shifts the later ones down by one. Removing a pointer that is not listed
// returns false.
TEST(PointerListTest, RemoveClosesTheGap) {
    int a = 0, b = 0, c = 0;
    CPointerList<int> list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_EQ(list.Get(0), &a);
    EXPECT_EQ(list.Get(1), &c);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.Remove(&b));
}

}  // namespace
