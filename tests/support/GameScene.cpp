#include "support/GameScene.h"

#include <cstdlib>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/QuestionDatabase.h"
#include "support/TestSupport.h"

namespace testsupport {

bool UseShippedArchives(const std::filesystem::path& folder) {
    const char* built = std::getenv("GB_GAME_DATA");
    // A missing or empty GB_GAME_DATA leaves the folder and the archive settings untouched.
    if (built == nullptr || *built == '\0') {
        return false;
    }
    for (const char* name : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
        // std::filesystem::create_symlink throws if a link of that name already exists in the
        // folder.
        std::filesystem::create_symlink(std::filesystem::path(built) / name, folder / name);
    }
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    return true;
}

void WriteOneQuestionDatabase() {
    questiondb::Group group{"[Sport][1]", {}};
    group.records.push_back({"Question", "Right", "Wrong", "Wrong"});
    // "Datafile" is written with one group holding a single record of a question and three
    // answers.
    WriteBytes("Datafile", questiondb::WriteDatabase({group}, {7, 1, 3}));
}

void GiveStandInCubes(const char* name, int32_t count, CNode3D* parent) {
    for (int32_t i = 0; i < count; ++i) {
        CNode3D* node = FindNode3D(name, i);
        if (node != nullptr && !node->HasSceneNode() &&
            node->Create(CNode3D::kKindCube, parent, nullptr, nullptr, nullptr)) {
            node->SetName("stand-in %s %d", name, i);
        }
    }
}

HeadlessScene::HeadlessScene() {
    EngineClock::UseVirtualTime();
    CEng::ClearQuitRequest();
    CEng::SetRandomState(20261213);
    ClearSimulatedPress();
    g_VideoDevice.SetLogicalSize(0, 0);
    g_VideoDevice.SetFrameRate(24);
    // The result is kept, so Build can refuse to initialise a scene without a device.
    m_Created = g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                     false, false);
    g_VideoDevice.clearColour = 0xFF000000u;
    g_Audio.CreateLoopback(1);
    InstallMediaFactory();
    InstallNode3DFrameHooks(g_VideoDevice);  // 3D callbacks run in the frame cycle
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
}

HeadlessScene::~HeadlessScene() {
    ClearSimulatedPress();
    // Pop-ups and marks still on their way are the game's to delete.
    for (CNode2D* node : GameNodes2D) {
        delete node;
    }
    GameNodes2D.clear();
    ReleaseGameScene();
    // The level that Build wrote is cleared, and the cached level is forgotten so the next test
    // reads it again.
    g_Settings.Set("PlatformPerformanceLevel", "%s", "");
    ForgetPlatformPerformanceLevel();
    CurrentGame = SCurrentGame{};
    g_Audio.Close();
    g_VideoDevice.Close();
    g_VideoDevice.SetFrameRate(CVideoDevice::kDefaultFrameRate);
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    CEng::ClearQuitRequest();
    EngineClock::UseRealTime();
}

bool HeadlessScene::Build(int32_t level) {
    g_Settings.Set("PlatformPerformanceLevel", "%d", level);
    // The cached level is dropped so the value just set is the one used. InitialiseGameScene is
    // never called when device creation failed.
    ForgetPlatformPerformanceLevel();
    return m_Created && InitialiseGameScene();
}

}  // namespace testsupport
