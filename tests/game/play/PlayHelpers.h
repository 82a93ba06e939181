// What the play tests share: running PlayGame with a hook at the start of every frame, clicks
// injected into g_Input, and the checks that must hold after every frame of any game.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>

#include "QuestionFixture.h"

#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Input.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BoardTables.h"
#include "game/play/CurrentGame.h"
#include "game/play/MoveRules.h"
#include "game/play/PlayGame.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionRound.h"

namespace playtest {

inline double NowSeconds() {
    return static_cast<double>(EngineClock::Now()) / 1e9;
}

// Runs PlayGame with `perFrame` called at the start of every frame (before that frame's state
// step; frame counts from 0). The first `questionsKnown` questions of the game are answered
// correctly as soon as they can be, so that a game goes on past them; later ones get a wrong
// answer (the first open wrong slot) and so end the game. Without a scene the questions come
// from a small bank of the test's own. Returns the frames the game ran.
inline int32_t PlayWith(const std::function<void(int32_t frame)>& perFrame,
                        uint32_t questionsKnown = UINT32_MAX) {
    if (GameQuestionBank().TotalQuestions() == 0) {
        std::string error;
        EXPECT_TRUE(GameQuestionBank().LoadBytes(
            questiondb::WriteDatabase(fixture::AllGroups(2), fixture::TestKey()), &error))
            << error;
    }
    int32_t frames = 0;
    bool releaseAnswer = false;
    SRect area{};
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        if (releaseAnswer) {
            g_Input.OnMouse(CInput::MouseEvent::LeftRelease, area.left, area.top);
            releaseAnswer = false;
        } else if (CurrentGame.State == PlayState::Question && QuestionRoundStep() == 1) {
            int32_t slot = CurrentGame.CorrectSlot & 3;
            if (CurrentGame.QuestionsAsked > questionsKnown) {
                for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
                    if (k != CurrentGame.CorrectSlot &&
                        CurrentGame.SlotClosed[static_cast<size_t>(k)] == 0) {
                        slot = k;
                        break;
                    }
                }
            }
            area = kAnswerTouchAreas[static_cast<size_t>(slot)];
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

// Steers a game between frames, as play sets its record (the game's own draws and rules do the
// rest): a lower prize target once the profile is drawn, and the move chosen by the first number
// stop after some questions landing on a chosen segment, with what that segment needs left (a
// skill stop, a bonus game).
struct SSteering {
    int32_t landOn = -1;  // a segment, or -1
    uint32_t afterQuestions = 0;
    int32_t prizeTarget = 0;  // 0 leaves the drawn target
};

class Steerer {
public:
    explicit Steerer(SSteering steering) : m_Steering(steering) {}
    // Call at the start of every frame; true in the frame it changed the record.
    bool Frame() {
        if (CurrentGame.State == PlayState::Setup) {
            return false;
        }
        if (m_Steering.prizeTarget > 0) {
            CurrentGame.ScoreCeiling += m_Steering.prizeTarget - CurrentGame.PrizeTarget;
            CurrentGame.PrizeTarget = m_Steering.prizeTarget;
            m_Steering.prizeTarget = 0;
            return true;
        }
        // The move is chosen as the stop starts: it shows from the stop's second frame.
        if (m_Steering.landOn >= 0 && CurrentGame.State == PlayState::NumberStop &&
            CurrentGame.QuestionsAsked >= m_Steering.afterQuestions && CurrentGame.MoveCount > 0 &&
            m_StopFrames++ > 0) {
            CurrentGame.Position = SegmentAfterMove(m_Steering.landOn, -CurrentGame.MoveCount);
            const int32_t type = BoardSegments[static_cast<size_t>(m_Steering.landOn)].type;
            if (type == kSegmentTorchlight) {
                CurrentGame.SkillStopsLeft = std::max(CurrentGame.SkillStopsLeft, 1);
            } else if (type == kSegmentBonusGame) {
                CurrentGame.BonusGamesLeft = std::max(CurrentGame.BonusGamesLeft, 1);
            }
            m_Steering.landOn = -1;
            return true;
        }
        if (CurrentGame.State != PlayState::NumberStop) {
            m_StopFrames = 0;
        }
        return false;
    }
    bool Done() const { return m_Steering.landOn < 0 && m_Steering.prizeTarget == 0; }
    // Whether the number stop running now is the one to be steered (the player leaves it alone).
    bool SteersThisStop() const {
        return m_Steering.landOn >= 0 && CurrentGame.QuestionsAsked >= m_Steering.afterQuestions;
    }

private:
    SSteering m_Steering;
    int32_t m_StopFrames = 0;
};

// The first torchlight and bonus-game segments of the board.
inline constexpr int32_t kTorchlightSegment = 11;
inline constexpr int32_t kBonusGameSegment = 2;
static_assert(BoardSegments[kTorchlightSegment].type == kSegmentTorchlight);
static_assert(BoardSegments[kBonusGameSegment].type == kSegmentBonusGame);

// A player who presses the stop as soon as a number stop runs, until the game reaches a skill
// stop; true in the frames it is in one. With `steer`, the first move lands on a torchlight
// segment; without, the game's own moves find one.
class ToSkillStop {
public:
    explicit ToSkillStop(bool steer) : m_Steerer(SSteering{steer ? kTorchlightSegment : -1}) {}
    bool Frame() {
        if (CurrentGame.State == PlayState::SkillStop) {
            return true;
        }
        if (!m_Steerer.Frame() && CurrentGame.State == PlayState::NumberStop && m_Steerer.Done()) {
            SimulatePress("StopIcon", 0);
        }
        return false;
    }

private:
    Steerer m_Steerer;
};

// A player who clicks about the screen at random and now and then presses the stop, the lever
// or the "ENTER PRIZE ROUND" button, from its own generator (apart from the game's draws).
struct SPlayerHabits {
    uint32_t clickOneIn = 8;      // a click (press, release next frame) in one frame of this many
    uint32_t pressOneIn = 40;     // a press of an item in one frame of this many
    bool aimsAtBats = false;      // half the clicks go at a flying bat when one is drawn
    bool spareQuestions = false;  // no clicks while a question is up (it is answered right)
    bool takesPrizeRound = true;  // presses "ENTER PRIZE ROUND" as soon as it is offered
};

class RandomPlayer {
public:
    RandomPlayer(uint32_t seed, SPlayerHabits habits) : m_Random(seed), m_Habits(habits) {}

    // One frame of the player's actions; `bat` finds a flying bat's centre when one is drawn.
    void Frame(const std::function<bool(int32_t& x, int32_t& y)>& bat = nullptr) {
        if (m_Habits.takesPrizeRound && CurrentGame.PrizeRoundOffered != 0) {
            SimulatePress("GVB-Ingame", 0);
        }
        if (m_ReleasePending) {
            Release(g_Input.left.pressX, g_Input.left.pressY);
            m_ReleasePending = false;
        } else if (m_Random() % m_Habits.clickOneIn == 0) {
            int32_t x = static_cast<int32_t>(m_Random() % 800);
            int32_t y = static_cast<int32_t>(m_Random() % 600);
            if (m_Habits.aimsAtBats && m_Random() % 2 == 0 && bat) {
                bat(x, y);
            }
            if (!m_Habits.spareQuestions || CurrentGame.State != PlayState::Question) {
                Press(x, y);
                m_ReleasePending = true;
                ++m_Clicks;
            }
        }
        switch (m_Random() % m_Habits.pressOneIn) {
            case 0:
                SimulatePress("StopIcon", 0);
                break;
            case 1:
                SimulatePress("Torchy", 0);
                break;
            default:
                break;
        }
    }
    int32_t Clicks() const { return m_Clicks; }

private:
    std::mt19937 m_Random;
    SPlayerHabits m_Habits;
    bool m_ReleasePending = false;
    int32_t m_Clicks = 0;
};

// What a game went through: the invariants after every frame (until the first fault) and the
// states it was seen in.
class GameWatch {
public:
    // Call at the start of every frame after the first (the record then holds a whole frame).
    bool Frame() {
        if (m_Ok) {
            m_Ok = CheckInvariants(CurrentGame);
        }
        const int32_t state = StateNumber(CurrentGame.State);
        if (state >= 0 && state < kPlayStateCount) {
            m_Seen[static_cast<size_t>(state)] = true;
        }
        return m_Ok;
    }
    bool Ok() const { return m_Ok; }
    // Adds what another game went through.
    void Add(const GameWatch& other) {
        m_Ok = m_Ok && other.m_Ok;
        for (size_t i = 0; i < m_Seen.size(); ++i) {
            m_Seen[i] = m_Seen[i] || other.m_Seen[i];
        }
    }
    bool Seen(PlayState state) const { return m_Seen[static_cast<size_t>(StateNumber(state))]; }
    bool SeenBonusGame() const {
        for (int32_t state = kFirstBonusGame; state < kPlayStateCount; ++state) {
            if (m_Seen[static_cast<size_t>(state)]) {
                return true;
            }
        }
        return false;
    }

private:
    bool m_Ok = true;
    std::array<bool, kPlayStateCount> m_Seen{};
};

}  // namespace playtest
