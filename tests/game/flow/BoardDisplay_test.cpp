// The board and the in-game display after the real scene set-up, on the headless renderer in
// virtual time at 24 frames a second, with a fixed seed. Play's side is played by setting the
// fields of CurrentGame between frames, as the play states do; the display follows after each
// frame. Without the shipped archives the models are missing; the segments and drums then get
// plain cubes so their movements can still be followed. With GB_GAME_DATA (the built archives)
// a screenshot of the board is saved for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneLights.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/Effect.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/Pick3D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/InGameDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/QuestionDatabase.h"
#include "support/GameScene.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kFastLevel = 10;
constexpr int32_t kSlowLevel = 41;

class BoardDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        shipped = testsupport::UseShippedArchives(data.Path());
        if (!shipped) {
            testsupport::WriteOneQuestionDatabase();
        }
    }
    void TearDown() override {
        if (g_VideoDevice.TogglePostFrameCallback(InGameDisplayFrame)) {
            g_VideoDevice.TogglePostFrameCallback(InGameDisplayFrame);
        }
    }

    // The scene as the game builds it, on a machine of the given speed, then the game screen:
    // the board groups shown and a game started at `position`. Models missing from the scratch
    // folder become cubes where the board puts them.
    void Build(int32_t level, int32_t position = 0) {
        ASSERT_TRUE(scene.Build(level));
        testsupport::GiveStandInCubes("BoardSegment", kBoardSegmentCount, FindNode3D("Board", 0));
        testsupport::GiveStandInCubes("PointsSpindle", kDrumRows * kDrumsPerRow);
        CommandGroup("3DBoard", EGroupCode::Show3D);
        CommandGroup("2DBoard", EGroupCode::Show2D);
        g_VideoDevice.SetActiveLayer(0);
        CurrentGame = SCurrentGame{};
        CurrentGame.Position = position;
        BoardAnimator(nullptr, nullptr);
        PositionBoard(position, true, true, true);
    }

    // Models missing from the scratch folder become cubes where the board puts them.
    void GiveStandInModels() {
        CNode3D* axis = FindNode3D("Board", 0);
        ASSERT_NE(axis, nullptr);
        for (int32_t i = 0; i < kBoardSegmentCount; ++i) {
            CNode3D* segment = FindNode3D("BoardSegment", i);
            ASSERT_NE(segment, nullptr) << i;
            if (!segment->HasSceneNode()) {
                ASSERT_TRUE(segment->Create(CNode3D::kKindCube, axis, nullptr, nullptr, nullptr));
                segment->SetName("stand-in segment %d", i);
            }
        }
        for (int32_t i = 0; i < kDrumRows * kDrumsPerRow; ++i) {
            CNode3D* drum = FindNode3D("PointsSpindle", i);
            ASSERT_NE(drum, nullptr) << i;
            if (!drum->HasSceneNode()) {
                ASSERT_TRUE(drum->Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
                drum->SetName("stand-in drum %d", i);
            }
        }
    }

    static void Frame() {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    static void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            Frame();
        }
    }
    // Starts a move as play does and runs frames until the board stands (at most `limit`);
    // returns the segments that faced the player, in order, without repeats.
    static std::vector<int32_t> Move(int32_t target, int32_t direction, int32_t limit = 200) {
        CurrentGame.Position = target;
        CurrentGame.MoveDirection = direction;
        std::vector<int32_t> faced = {SegmentAtAngle(BoardMotion().axisAngle)};
        for (int32_t i = 0; i < limit; ++i) {
            Frame();
            const int32_t now = SegmentAtAngle(BoardMotion().axisAngle);
            if (now != faced.back()) {
                faced.push_back(now);
            }
            if (i > 0 && CurrentGame.BoardMoving == 0) {
                break;
            }
        }
        return faced;
    }

    testsupport::ScratchDir data{"board"};
    testsupport::WorkingDirectory inData{data.Path()};
    testsupport::HeadlessScene scene;
    bool shipped = false;
};

TEST(BoardAngles, SegmentAtAngleAndTheAngleOfEachPosition) {
    struct Case {
        float angle;
        int32_t segment;
    };
    const Case cases[] = {
        {22.0f, 0}, {13.0f, 1}, {31.0f, 39}, {382.0f, 0}, {-338.0f, 0},
        {0.0f, 2},  {4.0f, 2},  {21.9f, 0},  {22.1f, 39}, {202.0f, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentAtAngle(c.angle), c.segment) << c.angle;
    }
    // Every position's own angle puts that position in front.
    for (int32_t p = 0; p < kBoardSegmentCount; ++p) {
        EXPECT_EQ(SegmentAtAngle(BoardAngleAt(p)), p) << p;
    }
    EXPECT_FLOAT_EQ(BoardAngleAt(1), 13.0f);
    EXPECT_FLOAT_EQ(BoardAngleAt(0), 22.0f);
}

TEST_F(BoardDisplayTest, PositionBoardTurnsTheAxisAndRaisesOnlyTheSegmentThere) {
    Build(kFastLevel);
    PositionBoard(1, true, true, true);
    CNode3D* axis = FindNode3D("Board", 0);
    EXPECT_NEAR(axis->GetRotation()[1], 13.0f, 1e-3f);
    EXPECT_NEAR(axis->GetRotation()[2], 3.0f, 1e-3f) << "the tilt stays";
    const CNode3D::Vec3 raised = FindNode3D("BoardSegment", 1)->GetRelativePosition();
    const CNode3D::Vec3 other = FindNode3D("BoardSegment", 2)->GetRelativePosition();
    EXPECT_NEAR(raised[1], kRaisedSegment, 1e-4f);
    EXPECT_NEAR(other[1], 0.0f, 1e-4f);
    // Rest positions lie on the ring of radius 141.
    EXPECT_NEAR(std::hypot(other[0], other[2]), 141.0f, 1e-3f);

    // Not immediate: the new segment rises in 0.5 s, the old one settles.
    PositionBoard(2, false, false, true);
    Frames(24);
    EXPECT_NEAR(FindNode3D("BoardSegment", 2)->GetRelativePosition()[1], kRaisedSegment, 1e-3f);
    EXPECT_NEAR(FindNode3D("BoardSegment", 1)->GetRelativePosition()[1], 0.0f, 1e-3f);
}

// Turns across position 0 both ways go the short way round in the asked direction, on a fast
// machine (smooth turn) and a slower one (three jumps), and end standing exactly there.
TEST_F(BoardDisplayTest, TurnsAcrossZeroInBothDirections) {
    struct Case {
        int32_t level;
        int32_t from;
        int32_t to;
        int32_t direction;
        std::vector<int32_t> faced;
    };
    const Case cases[] = {
        {kFastLevel, 39, 2, 1, {39, 0, 1, 2}},
        {kFastLevel, 1, 38, -1, {1, 0, 39, 38}},
        {kSlowLevel, 39, 2, 1, {39, 0, 2}},
        {kSlowLevel, 1, 38, -1, {1, 0, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " " << c.from << " -> " << c.to);
        Build(c.level, c.from);
        EXPECT_EQ(Move(c.to, c.direction), c.faced);
        EXPECT_EQ(CurrentGame.BoardMoving, 0);
        EXPECT_EQ(BoardMotion().displayed, c.to);
        EXPECT_NEAR(BoardMotion().axisAngle, BoardAngleAt(c.to), 1e-3f);
        EXPECT_NEAR(FindNode3D("BoardSegment", c.to)->GetRelativePosition()[1], kRaisedSegment,
                    1e-3f);
        ReleaseGameScene();
    }
}

// A turn of ten segments at 24 frames a second: 3 degrees a frame, slowing by 1.125 once 12
// degrees or less remain (never below 0.5), BoardMoving set throughout and cleared on arrival;
// the segments passed on the way dip and come back.
TEST_F(BoardDisplayTest, FastTurnEasesIntoItsStop) {
    Build(kFastLevel, 5);
    CurrentGame.Position = 15;
    CurrentGame.MoveDirection = 1;
    Frame();
    EXPECT_EQ(CurrentGame.BoardMoving, 1);
    EXPECT_FLOAT_EQ(BoardMotion().speed, 3.0f);
    EXPECT_FLOAT_EQ(BoardMotion().remainingAngle, 90.0f);
    float remaining = 90.0f;
    float speed = 3.0f;
    int32_t frames = 0;
    bool dipped = false;
    while (CurrentGame.BoardMoving != 0 && frames < 200) {
        if (remaining <= 12.0f && speed > 0.5f) {
            speed /= 1.125f;
        }
        remaining -= speed;
        Frame();
        ++frames;
        if (CurrentGame.BoardMoving != 0) {
            ASSERT_NEAR(BoardMotion().speed, speed, 1e-4f) << "frame " << frames;
            ASSERT_NEAR(BoardMotion().remainingAngle, remaining, 1e-3f) << "frame " << frames;
        }
        const CNode3D* passing = FindNode3D("BoardSegment", 10);
        dipped = dipped || passing->GetRelativePosition()[1] < -1.0f;
    }
    EXPECT_LT(remaining, 0.0f) << "arrived exactly when the angle ran out";
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, 40) << "about 1.25 s and a little easing";
    EXPECT_TRUE(dipped) << "segment 10 dips as it passes";
    EXPECT_NEAR(BoardMotion().axisAngle, BoardAngleAt(15), 1e-3f);
    Frames(12);
    EXPECT_NEAR(FindNode3D("BoardSegment", 10)->GetRelativePosition()[1], 0.0f, 1e-3f)
        << "and comes back";
}

// The drums of row 0 for a score going from 180 to 240 on a fast machine: each turns in 2 s by
// 36 degrees per step of its place value: tens 8 -> 4 by 216, hundreds by 36, units by 2160
// (six whole turns), thousands not at all.
TEST_F(BoardDisplayTest, DrumsTurnByDigit) {
    Build(kFastLevel);
    CurrentGame.PrizeTarget = 1500;
    UpdateInGameDisplay(false);
    EXPECT_FLOAT_EQ(DrumTargetAngle(1, 0), 36.0f);
    EXPECT_FLOAT_EQ(DrumTargetAngle(1, 1), 180.0f);
    CurrentGame.Score = 180;
    Frames(60);
    CurrentGame.Score = 240;
    Frame();
    struct Case {
        int32_t column;
        float travel;
        float end;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f}, {1, 36.0f, 72.0f}, {2, 216.0f, 144.0f}, {3, 2160.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const CNode3D* drum = FindNode3D("PointsSpindle", c.column);
        EXPECT_FLOAT_EQ(DrumTargetAngle(0, c.column), c.end);
        const CEffect* turn = nullptr;
        for (const auto& effect : drum->Effects()) {
            if (effect->kind == static_cast<int32_t>(EEffectKind::Rotate)) {
                turn = effect.get();
            }
        }
        if (c.travel == 0.0f) {
            EXPECT_EQ(turn, nullptr);
            continue;
        }
        ASSERT_NE(turn, nullptr);
        EXPECT_FLOAT_EQ(turn->duration, kDrumTurnSeconds);
        // The keyframes wrap at 360: add up the forward steps between them.
        float travel = 0.0f;
        const auto& keys = turn->Keyframes();
        for (size_t i = 1; i < keys.size(); ++i) {
            float step = keys[i][0] - keys[i - 1][0];
            if (step < 0.0f) {
                step += 360.0f;
            }
            travel += step;
        }
        EXPECT_NEAR(travel, c.travel, 0.01f);
        EXPECT_NEAR(keys.front()[0], std::fmod(c.end - c.travel + 3600.0f, 360.0f), 0.01f);
    }
    EXPECT_TRUE(IsDrumRowTurning(0));
    Frames(60);
    EXPECT_FALSE(IsDrumRowTurning(0));
    for (const Case& c : cases) {
        const float x = FindNode3D("PointsSpindle", c.column)->GetRotation()[0];
        EXPECT_NEAR(std::fmod(x + 360.0f, 360.0f), c.end, 0.05f) << c.column;
    }
    // A slower machine's drums jump straight to the digit.
    ReleaseGameScene();
    Build(kSlowLevel);
    CurrentGame.PrizeTarget = 1500;
    UpdateInGameDisplay(false);
    CurrentGame.Score = 180;
    Frame();
    EXPECT_FALSE(IsDrumRowTurning(0));
    EXPECT_NEAR(FindNode3D("PointsSpindle", 2)->GetRotation()[0], 288.0f, 0.01f);
}

// A watched value play makes negative is stored and shown as 0; a help count going to 0 greys
// its icon and number and shows a loss pop-up.
TEST_F(BoardDisplayTest, NegativeValuesShowAsZeroAndEmptyHelpsGreyOut) {
    Build(kFastLevel);
    CurrentGame.PrizeTarget = 500;
    CurrentGame.TryAgains = 1;
    CurrentGame.Passes = 2;
    CurrentGame.RemoveAnswers = 1;
    UpdateInGameDisplay(false);
    Frame();
    EXPECT_FLOAT_EQ(FindNode2D("TryAgainIcon", 0)->opacity, 1.0f);
    const size_t before = GameNodes2D.size();
    CurrentGame.TryAgains = 0;
    CurrentGame.Passes = -3;
    CurrentGame.RemoveAnswers = -1;
    CurrentGame.Score = -40;
    Frame();
    EXPECT_EQ(CurrentGame.TryAgains, 0);
    EXPECT_EQ(CurrentGame.Passes, 0);
    EXPECT_EQ(CurrentGame.RemoveAnswers, 0);
    EXPECT_EQ(CurrentGame.Score, 0);
    for (const char* name : {"TryAgainIcon", "TryAgainText", "PassIcon", "PassText"}) {
        EXPECT_FLOAT_EQ(FindNode2D(name, 0)->opacity, 0.25f) << name;
    }
    EXPECT_EQ(GameNodes2D.size(), before + 3) << "one pop-up per help that changed";
    EXPECT_FLOAT_EQ(DrumTargetAngle(0, 3), 0.0f);
    // The pop-ups go by themselves.
    Frames(48);
    EXPECT_TRUE(GameNodes2D.empty());
}

// Reaching the target offers the prize round once (logo over the board, pulsing); falling
// below withdraws it.
TEST_F(BoardDisplayTest, PrizeRoundOfferedOnceAndWithdrawn) {
    Build(kFastLevel);
    CurrentGame.PrizeTarget = 500;
    UpdateInGameDisplay(false);
    CNode2D* logo = FindNode2D("GVB-Ingame", 0);
    ASSERT_NE(logo, nullptr);
    CurrentGame.Score = 400;
    Frame();
    EXPECT_EQ(CurrentGame.PrizeRoundOffered, 0);
    CurrentGame.Score = 500;
    Frame();
    EXPECT_EQ(CurrentGame.PrizeRoundOffered, 1);
    EXPECT_EQ(logo->over3D, 1);
    EXPECT_EQ(logo->Effects().size(), 1u) << "the pulse";
    CurrentGame.Score = 650;
    Frames(3);
    EXPECT_EQ(CurrentGame.PrizeRoundOffered, 1);
    EXPECT_EQ(logo->Effects().size(), 1u) << "offered once: no second pulse";
    CurrentGame.Score = 450;
    Frame();
    EXPECT_EQ(CurrentGame.PrizeRoundOffered, 0);
    EXPECT_EQ(logo->over3D, 0);
    EXPECT_TRUE(logo->Effects().empty());
    EXPECT_FLOAT_EQ(logo->scaleX, 1.0f);
}

// HudHidden hides the drums and their overlay, and shows them again when cleared.
TEST_F(BoardDisplayTest, HudHiddenHidesThePoints) {
    Build(kFastLevel);
    UpdateInGameDisplay(false);
    CurrentGame.HudHidden = 1;
    Frame();
    EXPECT_FALSE(FindNode3D("PointsSpindle", 0)->IsVisible());
    EXPECT_FALSE(FindNode2D("PointsOverlay", 0)->IsVisible());
    CurrentGame.HudHidden = 0;
    Frame();
    EXPECT_TRUE(FindNode3D("PointsSpindle", 7)->IsVisible());
    EXPECT_TRUE(FindNode2D("PointsOverlay", 0)->IsVisible());
}

// The same on the shipped archives (scene_assets_test.sh runs these with GB_GAME_DATA set).
class BoardAssets : public BoardDisplayTest {
protected:
    void SetUp() override {
        BoardDisplayTest::SetUp();
        if (!shipped) {
            GTEST_SKIP() << "GB_GAME_DATA is not set (scene_assets_test.sh builds the assets)";
        }
    }
};

// The board on screen after the set-up, from the shipped archives, with a camera in front.
TEST_F(BoardAssets, ScreenshotOfTheBoard) {
    Build(kFastLevel, 0);
    irr::scene::ISceneManager* scene = RendererScene();
    ASSERT_NE(scene, nullptr);
    scene->addCameraSceneNode(nullptr, irr::core::vector3df(33.0f, 90.0f, -290.0f),
                              irr::core::vector3df(33.0f, 10.0f, -60.0f));
    GameSceneLights().Show("Dynamic", nullptr);
    GameSceneLights().Show("TorchLight", nullptr);
    CurrentGame.PrizeTarget = 1500;
    CurrentGame.TryAgains = 1;
    CurrentGame.Passes = 2;
    CurrentGame.RemoveAnswers = 0;
    UpdateInGameDisplay(false);
    Frames(60);  // the help pop-ups have gone
    const char* dir = std::getenv("GB_SHOTS");
    const fs::path folder = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::current_path();
    g_VideoDevice.RequestScreenshot((folder / "board-after-setup.png").string().c_str());
    Frame();
    EXPECT_GT(g_VideoDevice.NodesDrawn(), 10);
    const std::vector<uint32_t> withBoard = g_VideoDevice.LastFrame();
    ASSERT_EQ(withBoard.size(), 800u * 600u);
    const testsupport::SFrameLook look = testsupport::LookAt(withBoard);
    EXPECT_GT(look.drawnPercent, 50);
    EXPECT_GT(look.colours, 200);
    // The ring is really drawn where it stands: without it the pixels of the segments in front
    // of the camera change, over a good part of the frame.
    std::vector<SRect> segments;
    for (int32_t i : {kBoardSegmentCount - 1, 0, 1}) {
        SRect bounds{};
        if (ProjectNode3DBounds(FindNode3D("BoardSegment", i), bounds)) {
            segments.push_back(bounds);
        }
    }
    ASSERT_FALSE(segments.empty()) << "no segment in front of the camera";
    CommandGroup("3DBoard", EGroupCode::Hide3D);
    g_VideoDevice.RequestScreenshot(nullptr);
    Frame();
    const std::vector<uint32_t> withoutBoard = g_VideoDevice.LastFrame();
    ASSERT_EQ(withoutBoard.size(), withBoard.size());
    for (const SRect& r : segments) {
        int32_t area = 0;
        int32_t changed = 0;
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, 600); ++y) {
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, 800); ++x) {
                const size_t i = static_cast<size_t>(y) * 800u + static_cast<size_t>(x);
                ++area;
                changed += (withBoard[i] & 0xFFFFFFu) != (withoutBoard[i] & 0xFFFFFFu) ? 1 : 0;
            }
        }
        EXPECT_GT(area, 100) << r.left << "," << r.top;
        EXPECT_GT(changed, area / 3) << r.left << "," << r.top << " " << changed << "/" << area;
    }
}

// On the shipped assets, through the game's camera: at rest each points drum shows one whole
// digit in its window, centred (white lettering round the point facing the player), and the
// overlay's plain panel hides the digits above and below it, 36 degrees round the drum.
TEST_F(BoardAssets, DrumsAtRestShowOneDigitInTheirWindows) {
    Build(kFastLevel, 0);
    irr::scene::ISceneManager* scene = RendererScene();
    ASSERT_NE(scene, nullptr);
    irr::scene::ICameraSceneNode* camera =
        scene->addCameraSceneNode(nullptr, irr::core::vector3df(0.0f, 130.8f, -305.6f),
                                  irr::core::vector3df(0.0f, 0.0f, 0.0f));
    camera->setFOV(0.877f);  // the game's board view
    GameSceneLights().Show("Dynamic", nullptr);
    CurrentGame.PrizeTarget = 1234;
    UpdateInGameDisplay(false);
    CurrentGame.Score = 5678;
    Frames(60);  // the turns have ended
    ASSERT_FALSE(IsDrumRowTurning(0));
    const char* dir = std::getenv("GB_SHOTS");
    const fs::path folder = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::current_path();
    g_VideoDevice.RequestScreenshot((folder / "drums-at-rest.png").string().c_str());
    Frame();
    const std::vector<uint32_t> frame = g_VideoDevice.LastFrame();
    ASSERT_EQ(frame.size(), 800u * 600u);

    const auto pixel = [&](int32_t x, int32_t y) {
        return frame[static_cast<size_t>(y) * 800u + static_cast<size_t>(x)];
    };
    const auto channel = [](uint32_t colour, int32_t shift) {
        return static_cast<int32_t>((colour >> shift) & 0xFFu);
    };
    constexpr uint32_t kPanel = 0x24184Fu;  // the overlay's panel
    const auto isPanel = [&](uint32_t colour) {
        for (const int32_t shift : {0, 8, 16}) {
            if (std::abs(channel(colour, shift) - channel(kPanel, shift)) > 8) {
                return false;
            }
        }
        return true;
    };
    const auto isLettering = [&](uint32_t colour) {
        return channel(colour, 0) > 170 && channel(colour, 8) > 170 && channel(colour, 16) > 170;
    };
    constexpr float kDrumRadius = 0.49f * 13.0f;  // the model's radius at the drums' scale
    for (int32_t i = 0; i < kDrumRows * kDrumsPerRow; ++i) {
        SCOPED_TRACE(i);
        const CNode3D* drum = FindNode3D("PointsSpindle", i);
        ASSERT_NE(drum, nullptr);
        const CNode3D::Vec3 at = drum->GetPosition();
        // The front of the drum at `degrees` round from the point facing the camera.
        const auto screenPoint = [&](float degrees, int32_t& x, int32_t& y) {
            const float a = degrees * static_cast<float>(M_PI) / 180.0f;
            const float point[3] = {at[0], at[1] - std::sin(a) * kDrumRadius,
                                    at[2] - std::cos(a) * kDrumRadius};
            return ProjectPoint3D(point, x, y);
        };
        int32_t top = 0;
        int32_t bottom = 0;
        int32_t x = 0;
        ASSERT_TRUE(screenPoint(-12.0f, x, top));
        ASSERT_TRUE(screenPoint(12.0f, x, bottom));
        int32_t lettering = 0;
        for (int32_t y = top; y <= bottom; ++y) {
            for (int32_t dx = -4; dx <= 4; ++dx) {
                lettering += isLettering(pixel(x + dx, y)) ? 1 : 0;
            }
        }
        EXPECT_GE(lettering, 6) << "the digit facing the player shows round " << x << ","
                                << (top + bottom) / 2;
        for (const float neighbour : {-36.0f, 36.0f}) {
            int32_t y = 0;
            ASSERT_TRUE(screenPoint(neighbour, x, y));
            int32_t covered = 0;
            for (int32_t dx = -4; dx <= 4; ++dx) {
                covered += isPanel(pixel(x + dx, y)) ? 1 : 0;
            }
            EXPECT_EQ(covered, 9) << "the digit " << neighbour << " degrees round is hidden at "
                                  << x << "," << y;
        }
    }
}

}  // namespace
