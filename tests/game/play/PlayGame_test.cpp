// A whole game on the headless renderer in virtual time, driven as a player drives it: presses
// through SimulatePress and clicks injected into g_Input from the video device's frame hook,
// which runs at the start of every frame of the game's own loop. No scene is built here, so
// the states find none of their items and the rules alone are played (PlayScene_test plays
// on the scene).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "PlayHelpers.h"
#include "QuestionFixture.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/Input.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/PrizeRound.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionRound.h"
#include "game/play/SkillStop.h"
#include "support/GameHarness.h"

using namespace testsupport;
using namespace playtest;

namespace {

SGameSessionOptions WithEnvironment(uint32_t seed = 20261213) {
    return EnvironmentSession(seed, 20);
}

// The lengths of the number stops a game has run so far, from the hook's view of the states.
class StopClock {
public:
    void Observe(PlayState state) {
        const bool stopping = state == PlayState::NumberStop;
        if (stopping && !m_Stopping) {
            m_Start = NowSeconds();
        } else if (!stopping && m_Stopping) {
            lengths.push_back(NowSeconds() - m_Start);
        }
        m_Stopping = stopping;
    }
    std::vector<double> lengths;

private:
    bool m_Stopping = false;
    double m_Start = 0;
};

}  // namespace

TEST(PlayGame, NumberStopsShortenDuringAGameAndStartAgainAtFifteen) {
    GameSession session("play-stops", WithEnvironment());
    // No press at all: every stop runs its full time. Frames of the stop's own steps and the
    // frame quantum (1/24 s) come on top of each length; frame times are whole nanoseconds.
    const double slack = 4.0 / 24.0 + 1e-6;
    const std::vector<double> expected = {15.0, 12.5, 10.0, 7.5, 5.0, 5.0, 5.0};
    StopClock first;
    PlayWith([&](int32_t) {
        first.Observe(CurrentGame.State);
        if (first.lengths.size() == expected.size()) {
            CEng::RequestQuit();
        }
    });
    ASSERT_EQ(first.lengths.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(first.lengths[i], expected[i]);
        EXPECT_LE(first.lengths[i], expected[i] + slack);
    }

    CEng::ClearQuitRequest();
    StopClock next;
    PlayWith([&](int32_t) {
        next.Observe(CurrentGame.State);
        if (next.lengths.size() == 1) {
            CEng::RequestQuit();
        }
    });
    ASSERT_EQ(next.lengths.size(), 1u);
    EXPECT_GE(next.lengths[0], 15.0);
    EXPECT_LE(next.lengths[0], 15.0 + slack);
}

TEST(PlayGame, APressOnTheStopIconEndsTheStopAndMovesByTheChosenNumber) {
    GameSession session("play-press-stop", WithEnvironment());
    int32_t stopsSeen = 0;
    int32_t before = -1;
    int32_t move = 0;
    bool pressed = false;
    PlayWith([&](int32_t) {
        if (CurrentGame.State == PlayState::NumberStop && !pressed && CurrentGame.MoveCount > 0) {
            before = CurrentGame.Position;
            move = CurrentGame.MoveCount;
            SimulatePress("StopIcon", 0);
            pressed = true;
        } else if (pressed && CurrentGame.State == PlayState::Landing) {
            ++stopsSeen;
            CEng::RequestQuit();
        }
    });
    ASSERT_EQ(stopsSeen, 1);
    EXPECT_GE(move, 1);
    EXPECT_LE(move, 10);
    EXPECT_EQ(CurrentGame.Position, (before + move) % kSegmentCount);
}

TEST(PlayGame, TheQuitRequestEndsTheGameAfterTheFrameItWasRaisedIn) {
    GameSession session("play-quit", WithEnvironment());
    const int32_t frames = PlayWith([](int32_t frame) {
        if (frame == 50) {
            CEng::RequestQuit();
        }
    });
    EXPECT_EQ(frames, 51);
    EXPECT_EQ(CurrentGame.State, PlayState::NumberStop);  // a stop never ends a game by itself
}

TEST(PlayGame, EnterPrizeRoundAbandonsTheCurrentStateOnlyWhileOffered) {
    struct SCase {
        const char* name;
        PlayState pressIn;
        bool offered;
        bool ends;
    };
    const SCase cases[] = {
        {"mid number stop", PlayState::NumberStop, true, true},
        {"mid skill stop", PlayState::SkillStop, true, true},
        {"not offered", PlayState::NumberStop, false, false},
        // The game is over after a wrong answer, whatever the score.
        {"after a wrong answer", PlayState::GameOver, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession session("play-prize", WithEnvironment());
        int32_t pressedAt = -1;
        std::vector<PlayState> after;
        int32_t seen = 0;
        const int32_t frames = PlayWith(
            [&](int32_t frame) {
                if (pressedAt >= 0) {
                    after.push_back(CurrentGame.State);
                    if (frame > pressedAt + 40) {
                        CEng::RequestQuit();
                    }
                    return;
                }
                // Press stops at once, to reach the state to test in quickly.
                if (CurrentGame.State == PlayState::NumberStop &&
                    c.pressIn != PlayState::NumberStop) {
                    SimulatePress("StopIcon", 0);
                }
                if (CurrentGame.State == c.pressIn && ++seen == 5) {
                    // The in-game display sets the offer while the score stands at the target.
                    CurrentGame.PrizeRoundOffered = c.offered ? 1 : 0;
                    ClearSimulatedPress();
                    SimulatePress("GVB-Ingame", 0);
                    pressedAt = frame;
                }
                if (frame > 100000) {
                    CEng::RequestQuit();
                }
            },
            // The game over comes from a wrong first answer.
            c.pressIn == PlayState::GameOver ? 0u : UINT32_MAX);
        ASSERT_GE(pressedAt, 0);
        if (c.ends) {
            // The prize round takes over in the press's frame and holds the game: it has no way
            // back to the board.
            ASSERT_FALSE(after.empty());
            for (PlayState state : after) {
                EXPECT_EQ(state, PlayState::PrizeRound);
            }
            EXPECT_NE(PrizeRoundPhase(), EPrizeStep::EndOfBoard);
            EXPECT_EQ(frames, pressedAt + 1 + static_cast<int32_t>(after.size()));
            EXPECT_EQ(CurrentGame.Prize, 0);
        } else {
            ASSERT_FALSE(after.empty());
            for (PlayState state : after) {
                EXPECT_NE(state, PlayState::PrizeRound);
            }
        }
    }
}

TEST(PlayGame, ASkillStopPressIsIgnoredAtPointThreeSecondsAndTakenAtPointSix) {
    GameSession session("play-skill", WithEnvironment());
    double start = -1;
    int32_t origin = -1;
    int32_t underLight = -1;
    int32_t afterEarlyPress = -1;
    PlayState afterEarlyState = PlayState::Setup;
    int32_t phase = 0;  // 0 wait, 1 early press, 2 early release, 3 late press, 4 taken
    int32_t taken = -1;
    ToSkillStop toSkillStop(false);  // the game's own moves lead there
    PlayWith([&](int32_t frame) {
        if (frame > 200000) {
            CEng::RequestQuit();
        }
        if (start < 0) {
            if (toSkillStop.Frame()) {
                start = NowSeconds();  // the sweep starts in this frame's step
                origin = CurrentGame.Position;
            }
            return;
        }
        const double t = NowSeconds() - start;
        if (phase == 0 && t >= 0.3) {
            Press(700, 540);
            phase = 1;
        } else if (phase == 1) {
            Release(700, 540);
            afterEarlyPress = CurrentGame.Position;
            afterEarlyState = CurrentGame.State;
            phase = 2;
        } else if (phase == 2 && t >= 0.6) {
            underLight = TorchlightSegment();
            Press(700, 540);
            phase = 3;
        } else if (phase == 3) {
            Release(700, 540);
            taken = CurrentGame.Position;
            phase = 4;
            CEng::RequestQuit();
        }
    });
    ASSERT_GE(origin, 0) << "no skill stop reached";
    ASSERT_EQ(phase, 4);
    EXPECT_EQ(afterEarlyState, PlayState::SkillStop);
    EXPECT_EQ(afterEarlyPress, origin);
    // Several ticks of the sweep have passed by then: the light has left the torchlight segment.
    EXPECT_NE(underLight, origin);
    EXPECT_EQ(taken, underLight);
    const int32_t reach = BoardSegments[static_cast<size_t>(origin)].value;
    const int32_t offset = (taken - origin + kSegmentCount) % kSegmentCount;
    EXPECT_TRUE(offset <= reach || offset >= kSegmentCount - reach) << offset;
}

// Whole games with random clicks and presses, checking the game record after every frame.
TEST(PlayGame, RandomPlayKeepsTheGameRecordConsistent) {
    constexpr int32_t kSeeds = 16;
    constexpr int32_t kFramesPerGame = 1500;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        GameSession session("play-random", WithEnvironment(seed));
        RandomPlayer player(seed, {});
        GameWatch game;
        PlayWith([&](int32_t frame) {
            if ((frame > 0 && !game.Frame()) || frame >= kFramesPerGame) {
                CEng::RequestQuit();
                return;
            }
            player.Frame();
        });
        EXPECT_TRUE(game.Ok());
        CheckInvariants(CurrentGame);
        // The games got beyond the number stop and its landing.
        EXPECT_TRUE(game.Seen(PlayState::Landing));
        EXPECT_TRUE(game.Seen(PlayState::Question));
    }
}

// The automatic player and replays rely on it: the same seed and the same input give the same
// game, draw for draw.
TEST(PlayGame, ASeededGameWithTheSameInputRepeatsExactly) {
    struct SOutcome {
        int32_t score, position, cashWon, questions, helps;
        uint32_t randomState;
        bool operator==(const SOutcome&) const = default;
    };
    auto play = [] {
        GameSession session("play-repeat", WithEnvironment(77));
        std::mt19937 player(77);
        PlayWith([&](int32_t frame) {
            if (frame >= 900) {
                CEng::RequestQuit();
            } else if (player() % 6 == 0) {
                SimulatePress(player() % 2 == 0 ? "StopIcon" : "Torchy", 0);
            }
        });
        return SOutcome{CurrentGame.Score,
                        CurrentGame.Position,
                        CurrentGame.CashWon,
                        static_cast<int32_t>(CurrentGame.QuestionsAsked),
                        CurrentGame.TryAgains + CurrentGame.Passes + CurrentGame.RemoveAnswers,
                        CEng::GetRandomState()};
    };
    const SOutcome first = play();
    const SOutcome second = play();
    EXPECT_TRUE(first == second);
    EXPECT_GT(first.questions, 0);  // the game got somewhere
}
