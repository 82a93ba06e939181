// Lights hung below an engine node move with it; a null parent gives them back to the scene.
#include <gtest/gtest.h>

#include "engine/assets/SceneLights.h"
#include "engine/core/EngineClock.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

TEST(SceneLightsParent, LightsFollowAnEngineNodeAndReturnToTheScene) {
    EngineClock::UseVirtualTime();
    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 320, 240, 32, false, 0, false,
                                     false, false));
    irr::scene::ISceneManager* scene = RendererScene();
    {
        CSceneLights lights;
        lights.Attach(
            scene, [] { return 1u; }, 24);
        const float position[3] = {0, 0, 0};
        const float colour[4] = {1, 1, 1, 1};
        ASSERT_TRUE(lights.AddLight("TV", "#1", position, colour, 100.0f, 0));
        CNode3D tv;
        ASSERT_TRUE(tv.Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));

        EXPECT_TRUE(lights.SetParent("TV", "#1", &tv));
        EXPECT_EQ(lights.Node(0)->getParent(), CNode3DInternal::SceneNode(tv));
        EXPECT_TRUE(lights.SetParent("TV", "#1", nullptr));
        EXPECT_EQ(lights.Node(0)->getParent(), scene->getRootSceneNode());
        EXPECT_FALSE(lights.SetParent("Nobody", nullptr, &tv));
        lights.Detach();
    }
    g_VideoDevice.Close();
    EngineClock::UseRealTime();
}

}  // namespace
