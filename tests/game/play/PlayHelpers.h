// What the play tests share: running PlayGame with a hook at the start of every frame, clicks
// injected into g_Input, and the checks that must hold after every frame of any game.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>

#include "QuestionFixture.h"

#include "engine/core/EngineClock.h"
#include "engine/video/Input.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionRound.h"

namespace playtest {

inline double NowSeconds() {
    return static_cast<double>(EngineClock::Now()) / 1e9;
}

// Runs PlayGame with `perFrame` called at the start of every frame (before that frame's state
// step; frame counts from 0). Questions are answered correctly as soon as they can be, so that
// a game goes on past them; without a scene the questions come from a small bank of the test's
// own. Returns the frames the game ran.
inline int32_t PlayWith(const std::function<void(int32_t frame)>& perFrame) {
    if (GameQuestionBank().TotalQuestions() == 0) {
        std::string error;
        EXPECT_TRUE(GameQuestionBank().LoadBytes(
            questiondb::WriteDatabase(fixture::AllGroups(2), fixture::TestKey()), &error))
            << error;
    }
    int32_t frames = 0;
    bool releaseAnswer = false;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        const SRect& area = kAnswerTouchAreas[static_cast<size_t>(CurrentGame.CorrectSlot & 3)];
        if (releaseAnswer) {
            g_Input.OnMouse(CInput::MouseEvent::LeftRelease, area.left, area.top);
            releaseAnswer = false;
        } else if (CurrentGame.State == PlayState::Question && QuestionRoundStep() == 1) {
            g_Input.OnMouse(CInput::MouseEvent::LeftPress, area.left, area.top);
            releaseAnswer = true;
        }
        perFrame(frames++);
    });
    PlayGame();
    g_VideoDevice.RemoveFrameHook(hook);
    ClearSimulatedPress();
    return frames;
}

inline void Press(int32_t x, int32_t y) {
    g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
}
inline void Release(int32_t x, int32_t y) {
    g_Input.OnMouse(CInput::MouseEvent::LeftRelease, x, y);
}

// Checks what must hold after every frame of every game; returns false at the first fault.
inline bool CheckInvariants(const SCurrentGame& game) {
    const int32_t flags =
        std::accumulate(game.MonsterCollected.begin(), game.MonsterCollected.end(), 0);
    const int32_t state = StateNumber(game.State);
    EXPECT_GE(game.Position, 0);
    EXPECT_LT(game.Position, kSegmentCount);
    EXPECT_GE(game.Score, 0);
    EXPECT_EQ(game.CashWon + game.CashLeft, kTotalMonsterCash);
    EXPECT_EQ(game.MonstersCollected, flags);
    for (int32_t help : {game.TryAgains, game.Passes, game.RemoveAnswers, game.TryAgainStock,
                         game.PassStock, game.RemoveAnswerStock}) {
        EXPECT_GE(help, 0);
    }
    EXPECT_GE(state, 0);
    EXPECT_LT(state, kPlayStateCount);
    return !::testing::Test::HasFailure();
}

}  // namespace playtest
