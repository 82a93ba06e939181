// Games played on the game's own scene, built by the real set-up on the headless renderer in
// virtual time: the board animator and the in-game display run in every frame as they do in
// the cabinet. Without the shipped archives the models are missing; the segments, drums and
// television get plain cubes and the bats blank pictures, so their movements and hits can be
// followed. The player's side is clicks injected into g_Input and simulated presses.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PlayHelpers.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/assets/SceneLights.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/PointerList.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/InGameDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/play/QuestionDatabase.h"
#include "game/play/SkillStop.h"
#include "support/GameHarness.h"
#include "support/GameScene.h"

using namespace testsupport;
using namespace playtest;

namespace {

constexpr float kNear = 1e-3f;

class PlaySceneTest : public ::testing::Test {
protected:
    // A session with the game's scene built, on a fast machine unless `level` says otherwise.
    void Start(uint32_t seed = 20261213, int32_t level = 20) {
        session = std::make_unique<GameSession>("play-scene", EnvironmentSession(seed, level));
        shipped = withAssets && UseShippedArchives(session->Folder());
        if (!shipped) {
            // Questions of every group and difficulty, so that every question the game asks
            // can be picked.
            WriteBytes("Datafile",
                       questiondb::WriteDatabase(fixture::AllGroups(2), fixture::TestKey()));
        }
        ASSERT_TRUE(InitialiseGameScene());
        if (!shipped) {
            GiveStandIns();
        }
    }
    void TearDown() override { session.reset(); }

    // Cubes where the models are missing, blank pictures for the bats.
    static void GiveStandIns() {
        GiveStandInCubes("BoardSegment", kBoardSegmentCount, FindNode3D("Board", 0));
        GiveStandInCubes("PointsSpindle", kDrumRows * kDrumsPerRow);
        GiveStandInCubes("TV", 1);
        const SRect batPicture = {0, 0, 64, 64};
        for (int32_t i = 0; i < kBoardBatCount; ++i) {
            CNode2D* bat = FindNode2D("Bat", i);
            ASSERT_NE(bat, nullptr);
            ASSERT_TRUE(bat->Load(nullptr, nullptr, &batPicture));
        }
    }

    // A flying bat whose last drawn rectangle is known, or -1.
    static int32_t DrawnBat(SRect& rect) {
        for (int32_t i = 0; i < kBoardBatCount; ++i) {
            if (BoardBatRectangle(i, rect) && rect.right - rect.left > 4 &&
                rect.bottom - rect.top > 4) {
                return i;
            }
        }
        return -1;
    }

    std::unique_ptr<GameSession> session;
    // Start() builds the scene from the shipped archives when GB_GAME_DATA names them and this
    // is set (only the screenshots do: the other tests need the stand-ins' known sizes).
    bool withAssets = false;
    bool shipped = false;
};

void ExpectNear3(const CNode3D::Vec3& a, const std::array<float, 3>& b, const char* what) {
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], b[i], kNear) << what << " [" << i << "]";
    }
}

// Every game starts with the board standing at its position at once, the ambience at play's
// start values, the target drums on the new target and the television in its place; the second
// game does not turn the board back from where the first one left it.
TEST_F(PlaySceneTest, SetupStartsTheBoardTheDisplayAndTheAmbienceForEveryGame) {
    Start();
    int32_t lastPosition = 0;
    for (int32_t game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        // Whatever the previous game (or a bonus game) left behind.
        BoardAmbience().smokeChance = 7;
        BoardAmbience().lightningOn = 0;
        BoardAmbience().backdropScrolling = 0;
        bool checked = false;
        PlayWith([&](int32_t frame) {
            if (frame == 1) {
                checked = true;
                EXPECT_EQ(CurrentGame.BoardMoving, 0);
                EXPECT_EQ(BoardMotion().displayed, 0);
                EXPECT_NEAR(BoardMotion().axisAngle, BoardAngleAt(0), kNear);
                EXPECT_NEAR(FindNode3D("BoardSegment", 0)->GetRelativePosition()[1], kRaisedSegment,
                            kNear);
                if (lastPosition != 0) {
                    EXPECT_NEAR(FindNode3D("BoardSegment", lastPosition)->GetRelativePosition()[1],
                                0.0f, kNear);
                }
                const SBoardAmbience start;
                EXPECT_EQ(BoardAmbience().smokeChance, start.smokeChance);
                EXPECT_EQ(BoardAmbience().lightningOn, start.lightningOn);
                EXPECT_EQ(BoardAmbience().backdropScrolling, start.backdropScrolling);
                const int32_t target = CurrentGame.PrizeTarget;
                const int32_t digits[4] = {target / 1000 % 10, target / 100 % 10, target / 10 % 10,
                                           target % 10};
                for (int32_t column = 0; column < kDrumsPerRow; ++column) {
                    EXPECT_FLOAT_EQ(DrumTargetAngle(1, column), 36.0f * digits[column]) << column;
                }
                // Behind the board's left, clear of the monster cards.
                ExpectNear3(FindNode3D("TV", 0)->GetRelativePosition(), {-101.7f, 59.8f, 116.0f},
                            "television");
                EXPECT_TRUE(FindNode3D("TV", 0)->IsVisible());
            }
            // Then move on until the board stands somewhere else.
            if (CurrentGame.State == PlayState::NumberStop) {
                SimulatePress("StopIcon", 0);
            }
            if (frame > 2 && CurrentGame.Position != 0 && CurrentGame.BoardMoving == 0 &&
                CurrentGame.State == PlayState::NumberStop) {
                CEng::RequestQuit();
            }
            if (frame > 20000) {
                CEng::RequestQuit();
            }
        });
        EXPECT_TRUE(checked);
        lastPosition = CurrentGame.Position;
        EXPECT_NE(lastPosition, 0);
        CEng::ClearQuitRequest();
    }
}

// A monster's cash card, once collected, blinks a moment, then stays shown and turns opaque;
// the title above the cards blinks and stays too.
TEST_F(PlaySceneTest, ACollectedCashCardBlinksThenStaysOpaque) {
    Start();
    int32_t collectedAt = -1;
    int32_t monster = -1;
    bool checked = false;
    PlayWith([&](int32_t frame) {
        if (frame > 20000) {
            CEng::RequestQuit();
        }
        if (frame == 0) {
            return;  // the record is the last game's until the set-up in this frame
        }
        if (collectedAt < 0) {
            if (CurrentGame.State == PlayState::NumberStop) {
                SimulatePress("StopIcon", 0);
            }
            for (int32_t m = 0; m < kMonsterCount; ++m) {
                if (CurrentGame.MonsterCollected[static_cast<size_t>(m)] != 0) {
                    monster = m;
                    collectedAt = frame;
                }
            }
            return;
        }
        if (frame == collectedAt + 72) {  // 3 s: blinks of 0.75 s and 1.5 s, a 1 s fade
            const CNode2D* card = FindNode2D("Cash Cards", monster);
            const CNode2D* title = FindNode2D("Cash Title", 0);
            EXPECT_TRUE(card->IsVisible());
            EXPECT_EQ(card->blinkPeriod, 0.0f);
            EXPECT_NEAR(card->opacity, 1.0f, 0.02f);
            EXPECT_TRUE(title->IsVisible());
            EXPECT_EQ(title->blinkPeriod, 0.0f);
            for (int32_t m = 0; m < kMonsterCount; ++m) {
                if (CurrentGame.MonsterCollected[static_cast<size_t>(m)] == 0) {
                    EXPECT_NEAR(FindNode2D("Cash Cards", m)->opacity, 0.25f, 0.01f) << m;
                }
            }
            checked = true;
            CEng::RequestQuit();
        }
    });
    EXPECT_TRUE(checked);
}

// A click on a flying bat during a number stop splats it; the splat adds 5 points while bat
// bonuses are left (without marking the score as changed by a landing). In other states a
// click on a bat does nothing to it.
TEST_F(PlaySceneTest, ClickingAFlyingBat) {
    struct SCase {
        const char* what;
        PlayState clickIn;
        int32_t bonusesLeft;
        bool splats;
        int32_t points;
    };
    const SCase cases[] = {
        {"during a number stop", PlayState::NumberStop, 2, true, 5},
        {"with no bat bonus left", PlayState::NumberStop, 0, true, 0},
        {"while landing", PlayState::Landing, 2, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        int32_t clickedAt = -1;
        int32_t bat = -1;
        SRect rect{};
        int32_t scoreBefore = 0;
        bool done = false;
        PlayWith([&](int32_t frame) {
            if (frame > 5000) {
                CEng::RequestQuit();
                return;
            }
            if (frame == 0) {
                return;  // the set-up resets the ambience in this frame
            }
            if (clickedAt < 0) {
                BoardAmbience().batChance = 1;  // every idle bat takes off at once
                if (c.clickIn != PlayState::NumberStop &&
                    CurrentGame.State == PlayState::NumberStop) {
                    SimulatePress("StopIcon", 0);
                }
                if (CurrentGame.State != c.clickIn || frame < 3) {
                    return;
                }
                bat = DrawnBat(rect);
                if (bat < 0) {
                    return;
                }
                CurrentGame.BatBonusesLeft = c.bonusesLeft;
                CurrentGame.ScoreChanged = 0;
                scoreBefore = CurrentGame.Score;
                BoardAmbience().batsOn = 0;  // no bat takes off again after the click
                Press((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
                clickedAt = frame;
                return;
            }
            Release((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
            const CNode2D* node = FindNode2D("Bat", bat);
            EXPECT_EQ(!node->IsVisible(), c.splats);
            EXPECT_EQ(CurrentGame.Score, scoreBefore + c.points);
            EXPECT_EQ(CurrentGame.BatBonusesLeft,
                      c.splats && c.bonusesLeft > 0 ? c.bonusesLeft - 1 : c.bonusesLeft);
            EXPECT_EQ(CurrentGame.ScoreChanged, 0);
            done = true;
            CEng::RequestQuit();
        });
        EXPECT_TRUE(done);
        session.reset();
    }
}

// The skill stop sinks the torchlight segment and blackens it, hangs the torch's light over
// each segment the sweep shows, and after the press puts the origin back at rest. The game is
// steered onto the torchlight segment by its first move.
TEST_F(PlaySceneTest, TheSkillStopSinksItsSegmentAndTheLightFollowsTheSweep) {
    Start();
    ASSERT_EQ(GameSceneLights().LightCount(), 6u);
    irr::scene::ILightSceneNode* torch = GameSceneLights().Node(3);  // "TorchLight" "#1"
    ASSERT_NE(torch, nullptr);
    ToSkillStop toSkillStop(true);
    double start = -1;
    int32_t origin = -1;
    int32_t phase = 0;
    int32_t lightChecks = 0;
    std::vector<int32_t> lit;
    bool sunk = false;
    PlayWith([&](int32_t frame) {
        if (frame > 2000) {
            CEng::RequestQuit();  // fails below: the skill stop was never reached or never ended
            return;
        }
        if (start < 0) {
            if (toSkillStop.Frame()) {
                start = NowSeconds();
                origin = CurrentGame.Position;
            }
            return;
        }
        const double t = NowSeconds() - start;
        if (phase == 0 && CurrentGame.State == PlayState::SkillStop) {
            // Where the light hangs: below the segment the sweep shows now.
            const std::array<float, 3> rest = SegmentRestPosition(TorchlightSegment());
            const irr::core::vector3df at = torch->getPosition();
            EXPECT_NEAR(at.X, rest[0], kNear);
            EXPECT_NEAR(at.Y, rest[1] - 15.75f, kNear);
            EXPECT_NEAR(at.Z, rest[2], kNear);
            ++lightChecks;
            if (lit.empty() || lit.back() != TorchlightSegment()) {
                lit.push_back(TorchlightSegment());
            }
            // It sinks over a second, from raised to 12 below its rest position, and stays
            // there while the sweep runs; once it is down and the light has been round the
            // reach, the player presses.
            const float y = FindNode3D("BoardSegment", origin)->GetRelativePosition()[1];
            const float down = SegmentRestPosition(origin)[1] - 12.0f;
            if (t < 0.5) {
                EXPECT_GT(y, down + kNear);
            }
            sunk = sunk || std::fabs(y - down) < kNear;
            if ((sunk && lit.size() > 12) || t > 14.0) {
                Press(700, 540);
                phase = 1;
            }
        } else if (phase == 1) {
            Release(700, 540);
            phase = 2;
        } else if (phase == 2 && CurrentGame.State != PlayState::SkillStop) {
            EXPECT_EQ(CurrentGame.State, PlayState::Landing);
            EXPECT_NE(CurrentGame.Position, origin);
            ExpectNear3(FindNode3D("BoardSegment", origin)->GetRelativePosition(),
                        SegmentRestPosition(origin), "origin back at rest");
            phase = 3;
            CEng::RequestQuit();
        }
    });
    ASSERT_EQ(origin, kTorchlightSegment) << "no skill stop reached";
    EXPECT_EQ(phase, 3) << "the skill stop did not end";
    EXPECT_TRUE(sunk);
    EXPECT_GT(lightChecks, 20);
    // The light swept the torchlight's reach (5 either side) back and forth, never over the
    // origin itself once it had left it.
    ASSERT_GT(lit.size(), 12u);
    for (size_t i = 1; i < lit.size(); ++i) {
        const int32_t offset = (lit[i] - origin + kSegmentCount + 20) % kSegmentCount - 20;
        EXPECT_NE(offset, 0) << i;
        EXPECT_LE(std::abs(offset), 5) << i;
    }
}

// Whole games with random clicks on the running scene (bats, drums, pop-ups, lightning and
// smoke included), checking the game record after every frame. Each game runs until it ends by
// itself: a question answered wrong or not at all, or the prize round the player takes once it is
// offered. The games are steered (between frames) to a prize target a few questions away, and
// onto a bonus game or a skill stop, so that together they go through questions, bonus games, a
// skill stop and the prize round in a few thousand frames.
TEST_F(PlaySceneTest, RandomPlayOnTheSceneKeepsTheGameRecordConsistent) {
    struct SCase {
        uint32_t seed;
        int32_t level;  // the machine's performance level (41: no decorations, no flights)
        SPlayerHabits habits;
        SSteering steering;
        uint32_t questionsKnown;  // the player answers these right, the next one wrong
    };
    // Players who leave the questions alone and one who clicks anywhere (its clicks may answer
    // a question too); one takes the prize round, the others run out of answers.
    const SCase cases[] = {
        {101, 20, {4, 30, true, true, false}, {kBonusGameSegment, 2, 0}, 3},
        {102, 20, {4, 30, true, false, true}, {-1, 0, 200}, UINT32_MAX},
        {103, 41, {4, 30, false, true, false}, {kTorchlightSegment, 1, 0}, 2},
    };
    constexpr int32_t kFrameLimit = 5000;
    GameWatch all;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.seed);
        Start(c.seed, c.level);
        RandomPlayer player(c.seed, c.habits);
        Steerer steerer(c.steering);
        GameWatch game;
        bool endedByItself = false;
        const int32_t frames = PlayWith(
            [&](int32_t frame) {
                // The game's own loop has ended once the name entry is up.
                if (CurrentScreen() == "nameentry") {
                    endedByItself = true;
                    CEng::RequestQuit();
                    return;
                }
                if ((frame > 0 && !game.Frame()) || frame >= kFrameLimit) {
                    CEng::RequestQuit();
                    return;
                }
                if (frame > 0) {
                    BoardAmbience().batChance = 20;  // plenty of bats to hit
                }
                if (steerer.Frame()) {
                    return;
                }
                if (!steerer.Done()) {
                    // Until the steered stop the player just presses the stop.
                    if (CurrentGame.State == PlayState::NumberStop && !steerer.SteersThisStop()) {
                        SimulatePress("StopIcon", 0);
                    }
                    return;
                }
                player.Frame([](int32_t& x, int32_t& y) {
                    SRect rect{};
                    if (DrawnBat(rect) < 0) {
                        return false;
                    }
                    x = (rect.left + rect.right) / 2;
                    y = (rect.top + rect.bottom) / 2;
                    return true;
                });
            },
            c.questionsKnown);
        endedByItself = endedByItself || CEng::IsQuitRequested() == 0;
        EXPECT_TRUE(game.Ok());
        CheckInvariants(CurrentGame);
        EXPECT_TRUE(endedByItself) << "the game did not end in " << frames << " frames";
        EXPECT_TRUE(steerer.Done()) << "the steered stop never came";
        EXPECT_TRUE(game.Seen(PlayState::Question));
        EXPECT_GT(player.Clicks(), 20);
        all.Add(game);
        session.reset();
        CEng::ClearQuitRequest();
    }
    EXPECT_TRUE(all.Seen(PlayState::Bonus));
    EXPECT_TRUE(all.SeenBonusGame());
    EXPECT_TRUE(all.Seen(PlayState::SkillStop));
    EXPECT_TRUE(all.Seen(PlayState::PrizeRound));
    EXPECT_TRUE(all.Seen(PlayState::GameOver) || all.Seen(PlayState::Congratulations));
}

// A game from the shipped archives, seen at its moments: the first number stop, a turn, the
// board standing after a landing, and later stops with bats, smoke and pop-ups about. The
// pictures are for a person to look at (GB_SHOTS names their folder).
class PlaySceneAssets : public PlaySceneTest {};

TEST_F(PlaySceneAssets, ScreenshotsOfAGame) {
    const char* built = std::getenv("GB_GAME_DATA");
    if (built == nullptr || *built == '\0') {
        GTEST_SKIP() << "GB_GAME_DATA is not set";
    }
    withAssets = true;
    Start(1);
    ASSERT_TRUE(shipped);
    const char* dir = std::getenv("GB_SHOTS");
    const std::filesystem::path folder = dir != nullptr && *dir != '\0'
                                             ? std::filesystem::path(dir)
                                             : std::filesystem::current_path();
    int32_t shots = 0;
    std::string pending;  // the picture taken last frame, to look at
    auto shot = [&](const std::string& name) {
        g_VideoDevice.RequestScreenshot((folder / ("play-" + name + ".png")).string().c_str());
        pending = name;
        ++shots;
    };
    int32_t stops = 0;
    PlayState last = PlayState::Setup;
    PlayWith([&](int32_t frame) {
        const PlayState state = CurrentGame.State;
        if (!pending.empty()) {
            // The board, its drums and the hall behind: most of the frame, many colours.
            const testsupport::SFrameLook look = testsupport::LookAt(g_VideoDevice.LastFrame());
            EXPECT_GT(look.drawnPercent, 50) << pending;
            EXPECT_GT(look.colours, 200) << pending;
            pending.clear();
        }
        if (frame == 30) {
            shot("number-stop");
        }
        // A person looking into a picture may list what is on screen at its frame.
        if (const char* at = std::getenv("GB_LIST_NODES");
            at != nullptr && frame == std::atoi(at)) {
            {
                for (size_t i = 0; i < GameSceneLights().LightCount(); ++i) {
                    irr::scene::ILightSceneNode* l = GameSceneLights().Node(i);
                    const irr::video::SColorf d = l->getLightData().DiffuseColor;
                    const irr::core::vector3df p = l->getAbsolutePosition();
                    std::fprintf(
                        stderr,
                        "light %zu vis %d diffuse %.2f %.2f %.2f at %.1f %.1f %.1f r %.0f\n", i,
                        l->isVisible(), d.r, d.g, d.b, p.X, p.Y, p.Z, l->getRadius());
                }
                irr::scene::ICameraSceneNode* cam = RendererScene()->getActiveCamera();
                std::fprintf(stderr, "camera %.1f %.1f %.1f -> %.1f %.1f %.1f fov %.3f\n",
                             cam->getPosition().X, cam->getPosition().Y, cam->getPosition().Z,
                             cam->getTarget().X, cam->getTarget().Y, cam->getTarget().Z,
                             cam->getFOV());
                for (int32_t i = 0; i < kBoardSegmentCount; ++i) {
                    const CNode3D* seg = FindNode3D("BoardSegment", i);
                    const CNode3D::Vec3 at = seg->GetRelativePosition();
                    std::fprintf(stderr, "segment %d vis %d at %.1f %.1f %.1f\n", i,
                                 seg->IsVisible(), at[0], at[1], at[2]);
                }
                std::fprintf(stderr, "position %d question segment vis %d\n", CurrentGame.Position,
                             FindNode3D("QuestionSegment", 0)->IsVisible());
                CPointerList<CNode2D>* layer = g_VideoDevice.Layer(0);
                for (int32_t i = 0; i < layer->Count(); ++i) {
                    const CNode2D* n = layer->Get(i);
                    if (n != nullptr && n->IsVisible()) {
                        std::fprintf(stderr, "node %s at %.0f,%.0f rect %d,%d-%d,%d\n", n->Name(),
                                     n->x, n->y, n->screenRect.left, n->screenRect.top,
                                     n->screenRect.right, n->screenRect.bottom);
                    }
                }
            }
        }
        if (state == PlayState::NumberStop && last != PlayState::NumberStop) {
            ++stops;
        }
        if (state == PlayState::Landing && last == PlayState::NumberStop && stops <= 2) {
            shot("turn-" + std::to_string(stops));
        }
        if (state == PlayState::SkillStop && last != PlayState::SkillStop) {
            shot("skill-stop");
        }
        if (frame % 240 == 0 && frame > 0) {
            shot("frame-" + std::to_string(frame));
        }
        // A touch just before a picture: its thumb print shows.
        if (frame % 240 == 237) {
            Press(400 + frame % 7 * 20, 300);
        } else if (frame % 240 == 238) {
            Release(400 + frame % 7 * 20, 300);
        }
        // A stop every 2 s or so, as a brisk player.
        if (state == PlayState::NumberStop && frame % 48 == 47) {
            SimulatePress("StopIcon", 0);
        }
        if (state == PlayState::SkillStop && frame % 48 == 20) {
            SimulatePress("Torchy", 0);
        }
        last = state;
        if (frame >= 2400) {
            CEng::RequestQuit();
        }
    });
    EXPECT_GT(shots, 5);
}

}  // namespace
