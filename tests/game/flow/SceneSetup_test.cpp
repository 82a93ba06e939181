// The scene set-up on the headless renderer in virtual time, in a scratch data folder: without
// any archive (every asset missing), with only a plain question database, and, when the shipped
// assets have been built (GB_GAME_DATA names their folder; scene_assets_test.sh sets it), from
// the encrypted archives with screenshots of the loading screen and the first frame after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneLights.h"
#include "engine/assets/Text.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/AssetTable.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Items the table makes: one per row, or the row's count.
size_t TableItemCount() {
    size_t n = 0;
    for (int32_t i = 0; i < kGameAssetRowCount; ++i) {
        n += static_cast<size_t>(std::max(GameAssetTable[i].count, 1));
    }
    return n;
}

// Groups whose members are 3D nodes; the others hold 2D nodes.
bool Is3DGroup(const std::string& group) {
    return group == "3DBoard" || group == "3DBonusIcons" || group == "Bonus3DDiscs" ||
           group == "Bonus3DCards";
}

struct SGroupProbe {
    bool threeD = false;
    int members = 0;
    int visible = 0;
};
void Probe(void* item, void* data, intptr_t) {
    auto* probe = static_cast<SGroupProbe*>(data);
    ++probe->members;
    const bool visible = probe->threeD ? static_cast<CNode3D*>(item)->IsVisible()
                                       : static_cast<CNode2D*>(item)->IsVisible();
    probe->visible += visible ? 1 : 0;
}

// What the scene holds: items with objects, group members, nodes on layers, lights.
struct SSceneCensus {
    size_t items = 0;
    size_t objects = 0;
    std::map<std::string, SGroupProbe> groups;
    int layered = 0;
    size_t gameNodes = 0;
    size_t lights = 0;
    int visibleLights = 0;

    static SSceneCensus Take() {
        SSceneCensus c;
        c.items = g_MediaLibrary.ItemCount();
        for (size_t i = 0; i < c.items; ++i) {
            c.objects += g_MediaLibrary.Item(i).object != nullptr ? 1 : 0;
        }
        for (const char* group : kSceneGroups) {
            SGroupProbe probe;
            probe.threeD = Is3DGroup(group);
            CEng::ForEachInGroup(group, Probe, &probe, 0);
            c.groups[group] = probe;
        }
        for (int32_t layer = 0; layer < CVideoDevice::kLayerCount; ++layer) {
            c.layered += g_VideoDevice.Layer(layer)->Count();
        }
        c.gameNodes = GameNodes2D.size();
        c.lights = GameSceneLights().LightCount();
        for (size_t i = 0; i < c.lights; ++i) {
            c.visibleLights += GameSceneLights().Node(i)->isVisible() ? 1 : 0;
        }
        return c;
    }
};

class SceneSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        CEng::ClearQuitRequest();
        g_VideoDevice.SetLogicalSize(0, 0);
        g_VideoDevice.SetFrameRate(24);
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
        g_VideoDevice.clearColour = 0xFF000000u;
        g_Audio.CreateLoopback(1);
        InstallMediaFactory();
        InstallNode3DFrameHooks(g_VideoDevice);  // 3D callbacks run in the frame cycle
        SetDefaultArchive("data2.dpk");
        SetArchivePassword(GetGameArchivePassword().c_str());
    }
    void TearDown() override {
        ReleaseGameScene();
        g_Audio.Close();
        g_VideoDevice.Close();
        CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
        CEng::ClearQuitRequest();
        EngineClock::UseRealTime();
    }
    static void Frame() {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
    }
    static void WriteQuestions(const std::string& path, int questions) {
        questiondb::Group group{"[Sport][1]", {}};
        for (int i = 0; i < questions; ++i) {
            group.records.push_back({"Question " + std::to_string(i), "Right", "Wrong", "Wrong"});
        }
        testsupport::WriteBytes(path, questiondb::WriteDatabase({group}, {7, 1, 3}));
    }
    // After the set-up nothing of any group shows and every light is off.
    static void ExpectAllHidden(const SSceneCensus& census) {
        for (const auto& [group, probe] : census.groups) {
            EXPECT_EQ(probe.visible, 0) << group << " has visible members";
        }
        EXPECT_EQ(census.lights, 6u);
        EXPECT_EQ(census.visibleLights, 0);
    }
    // The set-up works relative to the data folder: the working directory.
    testsupport::ScratchDir data{"scene"};
    testsupport::WorkingDirectory inData{data.Path()};
};

// No archives at all, no question database: every asset is missing and reported, the set-up goes
// on to the question database, then stops with the "Fatal Error" box (on standard error without
// a window), the quit request and false.
TEST_F(SceneSetupTest, MissingQuestionDatabaseIsFatal) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitialiseGameScene());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fatal Error"), std::string::npos) << err;
    EXPECT_NE(err.find("Failed to load question database"), std::string::npos) << err;
    EXPECT_NE(CEng::IsQuitRequested(), 0);
    // What was made before the database stays: the table's items and the fonts.
    EXPECT_EQ(g_MediaLibrary.ItemCount(), TableItemCount());
    EXPECT_NE(g_MediaLibrary.FindText("QuestionFont", 0), nullptr);
    EXPECT_NE(g_MediaLibrary.FindText("BankCreditFont", 0), nullptr);
    // Every missing asset was reported once: pictures, models, sounds, the loading screen.
    const std::string log =
        testsupport::ReadText(std::string(CEng::DataFolder()) + "/output/error.txt");
    for (const char* source : {"Gravebeat loading screen.png", "TexPack.tid>>sky.png (Sky)",
                               "segment.x (BoardSegment)", "data3.dpk::type1.wav (KeyStroke)"}) {
        EXPECT_NE(log.find(source), std::string::npos) << source;
    }
    const std::string segment = "Missing asset segment.x";
    EXPECT_EQ(log.find(segment), log.rfind(segment)) << "one report per source";
    // The loading screen went with the set-up.
    EXPECT_EQ(g_VideoDevice.Layer(30)->Count(), 0);
}

// With no "data1.dpk" a readable plain "Datafile" serves; the scene is built once, everything
// in it hidden and every light off; a second call creates nothing.
TEST_F(SceneSetupTest, PlainDatafileServesAndSecondCallCreatesNothing) {
    WriteQuestions("Datafile", 12);
    g_VideoDevice.clearColour = CVideoDevice::kCreationClearColour;
    ASSERT_TRUE(InitialiseGameScene());
    EXPECT_EQ(g_VideoDevice.clearColour, 0xFF000000u) << "the scene's frames clear to black";
    EXPECT_EQ(CEng::IsQuitRequested(), 0);
    EXPECT_TRUE(IsGameSceneBuilt());
    EXPECT_EQ(GameQuestionBank().TotalQuestions(), 12);
    const SSceneCensus first = SSceneCensus::Take();
    ExpectAllHidden(first);
    EXPECT_EQ(first.groups.at("2DDynamic").members, 30);
    EXPECT_EQ(first.groups.at("Cash Cards").members, 10);
    EXPECT_EQ(first.groups.at("2DEndGame").members, 2);
    EXPECT_EQ(first.groups.at("Bonus3DDiscs").members, 20);
    EXPECT_EQ(first.groups.at("Bonus3DCards").members, 30);
    // The spare nodes, the fonts, the videos and the full-screen node exist with their kinds.
    for (int32_t i = 0; i < 30; ++i) {
        EXPECT_NE(g_MediaLibrary.FindNode2D("Dynamic2D", i), nullptr) << i;
    }
    for (const char* font :
         {"BonusFont", "SkillStopFont", "QuestionFont", "BankCreditFont", "HoboTTF"}) {
        EXPECT_NE(g_MediaLibrary.FindText(font, 0), nullptr) << font;
    }
    EXPECT_NE(g_MediaLibrary.FindVideo("TV-Video", 0), nullptr)
        << "no TV model, but the video exists";
    CNode2D* fullScreen = g_MediaLibrary.FindNode2D("FullScreenVideo#1", 0);
    ASSERT_NE(fullScreen, nullptr);
    EXPECT_FALSE(fullScreen->IsVisible());
    EXPECT_EQ(fullScreen->imageWidth, 800);
    EXPECT_EQ(fullScreen->GetItem(0), g_MediaLibrary.FindVideo("FullScreenVideo#2", 0));
    EXPECT_NE(fullScreen->GetItem(1), nullptr);
    EXPECT_EQ(fullScreen->GetItem(1), g_MediaLibrary.Find("FullScreenVideo#3", 0));

    EXPECT_TRUE(InitialiseGameScene());
    const SSceneCensus second = SSceneCensus::Take();
    EXPECT_EQ(second.items, first.items);
    EXPECT_EQ(second.objects, first.objects);
    EXPECT_EQ(second.layered, first.layered);
    EXPECT_EQ(second.gameNodes, first.gameNodes);
    EXPECT_EQ(second.lights, first.lights);
    for (const auto& [group, probe] : first.groups) {
        EXPECT_EQ(second.groups.at(group).members, probe.members) << group;
    }
}

// Damaged databases: "data1.dpk" that is no archive falls back to "Datafile"; when that is
// damaged too the set-up stops.
TEST_F(SceneSetupTest, DamagedDatabaseFallsBackOrStops) {
    testsupport::WriteText("data1.dpk", "not an archive");
    struct Case {
        const char* datafile;  // null: a good one
        bool built;
    };
    const Case cases[] = {{nullptr, true}, {"\x05\x00\x00\x00key", false}, {"", false}};
    for (const Case& c : cases) {
        if (c.datafile == nullptr) {
            WriteQuestions("Datafile", 3);
        } else {
            testsupport::WriteText("Datafile", c.datafile);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(InitialiseGameScene(), c.built);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Fatal Error") != std::string::npos, !c.built) << err;
        EXPECT_EQ(CEng::IsQuitRequested() != 0, !c.built);
        ReleaseGameScene();
        CEng::ClearQuitRequest();
    }
}

// The shipped assets, from the encrypted archives.
class SceneAssets : public SceneSetupTest {
protected:
    void SetUp() override {
        const char* built = std::getenv("GB_GAME_DATA");
        if (built == nullptr || *built == '\0') {
            GTEST_SKIP() << "GB_GAME_DATA is not set (scene_assets_test.sh builds the assets)";
        }
        for (const char* name : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
            fs::create_symlink(fs::path(built) / name, data.Path() / name);
        }
        SceneSetupTest::SetUp();
    }
    static std::string ShotPath(const char* name) {
        const char* dir = std::getenv("GB_SHOTS");
        const fs::path folder = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::current_path();
        fs::create_directories(folder);
        return (folder / name).string();
    }
};

TEST_F(SceneAssets, EveryRowLoadsAndTheScreenShowsTheLoadingPicture) {
    g_VideoDevice.RequestScreenshot(ShotPath("scene-loading.png").c_str());
    ASSERT_TRUE(InitialiseGameScene());
    ASSERT_EQ(g_VideoDevice.LastFrameWidth(), 800);
    // The loading screen fills the frame: its centre is no background black.
    const uint32_t centre = g_VideoDevice.LastFrame()[300 * 800 + 400] & 0xFFFFFFu;
    EXPECT_NE(centre, 0u);

    // Every row with a source made its object from the archives.
    for (size_t i = 0; i < g_MediaLibrary.ItemCount(); ++i) {
        const SMediaItem& item = g_MediaLibrary.Item(i);
        if (item.source == nullptr) {
            continue;
        }
        ASSERT_NE(item.object, nullptr) << item.name << " " << item.source;
        if (item.kind == MEDIA_IMAGE) {
            EXPECT_TRUE(static_cast<CNode2D*>(item.object)->HasPicture()) << item.source;
        } else if (item.kind == MEDIA_MODEL) {
            EXPECT_TRUE(static_cast<CNode3D*>(item.object)->HasSceneNode()) << item.source;
        } else {
            EXPECT_EQ(item.kind, MEDIA_SOUND) << item.source;
        }
    }
    EXPECT_GT(GameQuestionBank().TotalQuestions(), 1000);
    EXPECT_TRUE(g_MediaLibrary.FindText("HoboTTF", 0)->UsesFontFile())
        << "the display face came from data2";
    const std::string bank =
        "\xA3"
        "12.34";
    CText* money = g_MediaLibrary.FindText("BankCreditFont", 0);
    EXPECT_GT(money->Measure("%s", bank.c_str()).width, 0);
    ExpectAllHidden(SSceneCensus::Take());
    EXPECT_TRUE(BackgroundMusic().IsPlaying());

    // The next frame shows nothing of the scene: every item waits hidden for its screen.
    g_VideoDevice.RequestScreenshot(ShotPath("scene-after-setup.png").c_str());
    Frame();
    EXPECT_EQ(g_VideoDevice.NodesDrawn(), 0);

    // The in-game items the set-up placed itself, shown for a look: the logo, the cash cards
    // (faint) in their monster places and their title.
    CommandGroup("2DBoard", EGroupCode::Show2D);
    CommandGroup("Cash Cards", EGroupCode::Alpha2D, 400);
    g_VideoDevice.RequestScreenshot(ShotPath("scene-board-items.png").c_str());
    Frame();
    // At least the set-up's own twelve; the board and in-game displays add theirs to the group.
    EXPECT_GE(g_VideoDevice.NodesDrawn(), 12);
    CommandGroup("2DBoard", EGroupCode::Hide2D);
}

}  // namespace
