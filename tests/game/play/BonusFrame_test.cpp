// The bonus frame around a mini-game, as the player sees it: while the game runs the camera
// looks at the table, the display is away, the board's backdrop stands still and the "SKILL"
// sign stands behind the table; afterwards everything is back as it was. With GB_GAME_DATA (the
// built archives) the scene is the real one and each game's table is saved as a screenshot for
// a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "BonusFixture.h"
#include "engine/video/Pick3D.h"
#include "game/flow/BoardDisplay.h"

using namespace bonustest;

namespace {

struct SSeen {
    bool hudHidden = true;
    bool scrollingOff = true;
    bool cameraAtTable = true;
    bool logoHidden = true;
    bool signShown = true;
    bool segmentHidden = true;
    bool timerShown = true;
    int32_t frames = 0;
};

void Observe(SSeen& seen, int32_t position) {
    ++seen.frames;
    seen.hudHidden = seen.hudHidden && CurrentGame.HudHidden == 1;
    seen.scrollingOff = seen.scrollingOff && BoardAmbience().backdropScrolling == 0;
    float at[3] = {};
    float target[3] = {};
    float fov = 0;
    const SCameraPose table = BonusCameraPose(kBoardCameraPose);
    seen.cameraAtTable = seen.cameraAtTable && ActiveCameraPose(at, target, &fov) &&
                         std::fabs(at[1] - table.position[1]) < 1e-3f &&
                         std::fabs(at[2] - table.position[2]) < 1e-3f &&
                         std::fabs(target[1] - table.target[1]) < 1e-3f;
    const CNode2D* logo = FindNode2D("GVB-Ingame", 0);
    seen.logoHidden = seen.logoHidden && logo != nullptr && !logo->IsVisible();
    const CNode3D* sign = FindNode3D("QuestionSegment", 0);
    seen.signShown = seen.signShown && sign != nullptr && sign->IsVisible();
    const CNode3D* segment = FindNode3D("BoardSegment", position);
    seen.segmentHidden = seen.segmentHidden && segment != nullptr && !segment->IsVisible();
    const CNode2D* timer = FindNode2D("Timer2", 0);
    seen.timerShown = seen.timerShown && timer != nullptr && timer->IsVisible();
}

}  // namespace

TEST(BonusFrame, DuringTheGameTheTableIsShownAndAfterwardsTheBoardIsBack) {
    BonusScene scene("frame");
    SSeen seen;
    const SBonusRun run =
        RunBonus(PlayState::SimpleSatan, Prepare(300, 12), [&] { Observe(seen, 12); });
    ASSERT_TRUE(run.finished);
    EXPECT_GT(seen.frames, 24 * 15);
    EXPECT_TRUE(seen.hudHidden);
    EXPECT_TRUE(seen.scrollingOff);
    EXPECT_TRUE(seen.cameraAtTable);
    EXPECT_TRUE(seen.logoHidden);
    EXPECT_TRUE(seen.signShown);
    EXPECT_TRUE(seen.segmentHidden);
    EXPECT_TRUE(seen.timerShown);
    EXPECT_EQ(OffersCounted("Simple Satan"), 1) << "counted though the game was lost";
    EXPECT_EQ(run.after.BonusGamesLeft, run.before.BonusGamesLeft - 1);

    // Back on the board.
    EXPECT_EQ(CurrentGame.HudHidden, 0);
    EXPECT_EQ(BoardAmbience().backdropScrolling, 1);
    float at[3] = {};
    float target[3] = {};
    float fov = 0;
    ASSERT_TRUE(ActiveCameraPose(at, target, &fov));
    EXPECT_NEAR(at[1], kBoardCameraPose.position[1], 1e-3f);
    EXPECT_NEAR(at[2], kBoardCameraPose.position[2], 1e-3f);
    EXPECT_NEAR(target[1], kBoardCameraPose.target[1], 1e-3f);
    EXPECT_TRUE(FindNode2D("GVB-Ingame", 0)->IsVisible());
    EXPECT_FALSE(FindNode3D("QuestionSegment", 0)->IsVisible());
    EXPECT_TRUE(FindNode3D("BoardSegment", 12)->IsVisible());
    EXPECT_FALSE(FindNode2D("Timer2", 0)->IsVisible());
    for (int32_t i = 0; i < PieceCount(EBonusPieces::Discs); ++i) {
        EXPECT_FALSE(FindPiece(EBonusPieces::Discs, i)->IsVisible()) << i;
    }
    ExpectItemsBack(run);
}

TEST(BonusFrameAssets, ScreenshotsOfEachGamesTable) {
    if (std::getenv("GB_GAME_DATA") == nullptr) {
        GTEST_SKIP() << "GB_GAME_DATA is not set (the built archives' folder)";
    }
    struct SCase {
        PlayState game;
        const char* name;
        double at;  // seconds into the game
    };
    const SCase cases[] = {
        {PlayState::SimpleSatan, "satan-showing", 1.1}, {PlayState::Pairs, "pairs-preview", 1.0},
        {PlayState::Pairs, "pairs-flipping", 2.1},      {PlayState::Pairs, "pairs-face-down", 3.0},
        {PlayState::MixUp, "mixup-outcomes", 1.0},      {PlayState::MixUp, "mixup-swapping", 3.4},
    };
    // GB_BONUS_SHOT names one case to take alone.
    const char* only = std::getenv("GB_BONUS_SHOT");
    for (const SCase& c : cases) {
        if (only != nullptr && std::string(only) != c.name) {
            continue;
        }
        BonusScene scene(c.name, 20261213, true);
        double start = -1;
        bool saved = false;
        testsupport::SFrameLook look;
        RunBonus(c.game, Prepare(300, 12), [&] {
            if (start < 0) {
                start = NowSeconds();
            }
            if (saved && look.colours == 0) {
                look = testsupport::LookAt(g_VideoDevice.LastFrame());
            }
            if (!saved && NowSeconds() - start >= c.at) {
                const std::string path =
                    scene.Session().SaveNextFrame(std::string("bonus-") + c.name);
                std::printf("screenshot %s\n", path.c_str());
                saved = true;
            }
        });
        EXPECT_TRUE(saved) << c.name;
        // The table and its pieces fill the picture, lit and coloured.
        EXPECT_GT(look.drawnPercent, 50) << c.name;
        EXPECT_GT(look.colours, 200) << c.name;
    }
}

// With the built archives: every game's table while it plays, and the instruction panel before
// it and the result panel after it, in the camera's final view, saved for a person to look at.
// GB_BONUS_SHOT names one game to take alone.
TEST(BonusFrameAssets, ScreenshotsOfEveryGameWithItsPanels) {
    if (std::getenv("GB_GAME_DATA") == nullptr) {
        GTEST_SKIP() << "GB_GAME_DATA is not set (the built archives' folder)";
    }
    struct SCase {
        PlayState game;
        const char* name;
        double at;  // seconds into the game for the table's picture
    };
    const SCase cases[] = {
        {PlayState::SimpleSatan, "satan", 1.1},
        {PlayState::Pairs, "pairs", 1.0},
        {PlayState::MixUp, "mixup", 1.0},
        {PlayState::PhantomsPath, "phantoms", 1.5},
        {PlayState::Doppelganger, "doppelganger", 1.5},
        {PlayState::SplatABat, "splatabat", 1.5},
    };
    const char* only = std::getenv("GB_BONUS_SHOT");
    for (const SCase& c : cases) {
        if (only != nullptr && std::string(only) != c.name) {
            continue;
        }
        SCOPED_TRACE(c.name);
        BonusScene scene(std::string("panels-") + c.name, 20261213, true);
        const std::string prefix = std::string("bonus-") + c.name;
        // The instruction panel once the camera has risen (the offer's steps), the result panel
        // once it has come in.
        int32_t offerFrames = 0;
        int32_t resultFrames = 0;
        bool instructions = false;
        bool result = false;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            if (CurrentGame.State != PlayState::Bonus) {
                return;
            }
            const int32_t step = BonusFrameStep();
            if (step <= 1 && ++offerFrames == 36 && !instructions) {
                std::printf("screenshot %s\n",
                            scene.Session().SaveNextFrame(prefix + "-instructions").c_str());
                instructions = true;
            }
            if (step == 3 && ++resultFrames == 18 && !result) {
                std::printf("screenshot %s\n",
                            scene.Session().SaveNextFrame(prefix + "-result").c_str());
                result = true;
            }
        });
        double start = -1;
        bool table = false;
        testsupport::SFrameLook look;
        const SBonusRun run = RunBonus(c.game, Prepare(300, 12), [&] {
            if (start < 0) {
                start = NowSeconds();
            }
            if (table && look.colours == 0) {
                look = testsupport::LookAt(g_VideoDevice.LastFrame());
            }
            if (!table && NowSeconds() - start >= c.at) {
                std::printf("screenshot %s\n",
                            scene.Session().SaveNextFrame(prefix + "-table").c_str());
                table = true;
            }
        });
        g_VideoDevice.RemoveFrameHook(hook);
        EXPECT_TRUE(run.finished);
        EXPECT_TRUE(table);
        EXPECT_GT(look.drawnPercent, 50);
        EXPECT_GT(look.colours, 200);
        EXPECT_TRUE(instructions);
        EXPECT_TRUE(result || run.panel.empty()) << "a result panel was due: " << run.panel;
    }
}
