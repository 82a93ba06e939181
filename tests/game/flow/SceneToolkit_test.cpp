// The scene toolkit on the headless renderer in virtual time: effects are run by the frame cycle
// (the runner installed as each node's per-frame callback), presses arrive through g_Input as a
// player's clicks do, or through SimulatePress.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/assets/MediaFactory.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/ImageFiles.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/SceneToolkit.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kFrameRate = 24;

// Buttons for the press and reset tests: four 2D items of one name and one 3D item.
const SMediaRow kButtons[] = {
    {"Button", ".image", 4, {}},
    {"Other", ".image", 0, {}},
    {"Cube", ".model", 0, {}},
    {nullptr, nullptr, 0, {}},
};

class SceneToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineClock::UseVirtualTime();
        g_VideoDevice.SetLogicalSize(0, 0);
        g_VideoDevice.SetFrameRate(kFrameRate);
        ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 800, 600, 32, false, 0, false,
                                         false, false));
        g_VideoDevice.SetActiveLayer(0);
        // The device keeps its frame pacing across sessions: one frame settles it on this
        // session's clock before anything is timed.
        Frame();
        InstallMediaFactory();
        InstallNode3DFrameHooks(g_VideoDevice);  // 3D callbacks run in the frame cycle
        g_Input.Flush();
        ClearSimulatedPress();
    }
    void TearDown() override {
        for (CNode2D* node : GameNodes2D) {
            delete node;
        }
        GameNodes2D.clear();
        g_MediaLibrary.Clear();
        CEng::ClearGroups();
        g_Input.Flush();
        ClearSimulatedPress();
        g_VideoDevice.Close();
        EngineClock::UseRealTime();
    }

    static void Frame() {
        g_VideoDevice.BeginFrame();
        g_VideoDevice.EndFrame();
        g_Input.ClearEvents();
    }
    static double Seconds() { return static_cast<double>(EngineClock::Now()) / 1e9; }

    // A run-time node as game code makes one: a blank picture on layer 0, owned by GameNodes2D,
    // its effects run by the frame cycle.
    static CNode2D* MakeGameNode() {
        auto* node = new CNode2D();
        const SRect size = {0, 0, 32, 32};
        node->Load(nullptr, nullptr, &size);
        node->AddToLayers(0);
        node->frameCallback = RunEffectsEachFrame;
        GameNodes2D.push_back(node);
        return node;
    }
    static bool Owned(const CNode2D* node) {
        return std::find(GameNodes2D.begin(), GameNodes2D.end(), node) != GameNodes2D.end();
    }

    void LoadButtons() {
        ASSERT_GT(g_MediaLibrary.Load(kButtons, false), 0);
        const SRect size = {0, 0, 100, 50};
        for (int32_t i = 0; i < 4; ++i) {
            CNode2D* button = g_MediaLibrary.FindNode2D("Button", i);
            ASSERT_NE(button, nullptr);
            button->Load(nullptr, nullptr, &size);
            button->x = 100.0f + 200.0f * static_cast<float>(i);
            button->y = 100.0f;
            button->AddToLayers(0);
        }
        CNode2D* other = g_MediaLibrary.FindNode2D("Other", 0);
        other->Load(nullptr, nullptr, &size);
        other->x = 100.0f;
        other->y = 400.0f;
        other->AddToLayers(0);
        const float edge[3] = {8.0f, 0.0f, 0.0f};
        CNode3D* cube = g_MediaLibrary.FindNode3D("Cube", 0);
        ASSERT_TRUE(cube->Create(CNode3D::kKindCube, nullptr, edge, nullptr, nullptr));
        cube->SetPosition(0.0f, 0.0f, 50.0f);  // in front of the default camera, at the centre
        Frame();                               // drawing gives the 2D items their rectangles
    }
    // The press of a click; its release comes in a later frame (on a plain machine a release
    // ends the press at once).
    static void Press(int32_t x, int32_t y) {
        g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
    }
    static void Release() {
        g_Input.OnMouse(CInput::MouseEvent::LeftRelease, 0, 0);
        g_Input.ClearEvents();
    }
};

// Wait 0.1 s, fade 1.0 -> 0.01 over 0.75 s (blocking), end of life: the node keeps its alpha
// through the wait (a wait always blocks), then fades, and is deleted once the fade is over.
TEST_F(SceneToolkitTest, WaitFadeAndEndOfLife) {
    CNode2D* node = MakeGameNode();
    node->opacity = 0.5f;
    node->AddEffect(MakeEffect(EEffectKind::Wait, 0.1f));
    node->AddEffect(MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.01f, 0.75f, true, false, false));
    node->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    const double start = Seconds();
    double previous = 2.0;
    double deletedAt = -1.0;
    for (int frame = 0; frame < 48 && deletedAt < 0; ++frame) {
        const double t = Seconds() - start;  // the time of this frame's pass
        Frame();
        if (!Owned(node)) {
            deletedAt = t;
            break;
        }
        if (t < 0.1) {
            EXPECT_FLOAT_EQ(node->opacity, 0.5f) << "during the wait, at " << t;
        } else if (t > 0.2 && t < 0.8) {
            EXPECT_LT(node->opacity, 1.0f) << t;
            EXPECT_LE(node->opacity, previous) << "the fade only goes down, at " << t;
            previous = node->opacity;
        }
    }
    EXPECT_GE(deletedAt, 0.85);
    EXPECT_LT(deletedAt, 1.05);
    EXPECT_TRUE(GameNodes2D.empty());
    EXPECT_EQ(g_VideoDevice.Layer(0)->Count(), 0) << "the deleted node left its layer";
}

// A blocking effect holds back every effect after it; those before it run alongside.
TEST_F(SceneToolkitTest, BlockingEffectHoldsBackLaterOnes) {
    struct Case {
        bool blocking[3];
        bool runs[3];  // changed the node in the first frame
    };
    const Case cases[] = {
        {{true, false, false}, {true, false, false}},
        {{false, true, false}, {true, true, false}},
        {{false, false, true}, {true, true, true}},
        {{false, false, false}, {true, true, true}},
    };
    for (const Case& c : cases) {
        CNode2D* node = MakeGameNode();
        node->x = 0.0f;
        node->scaleX = 0.0f;
        node->angle = 0.0f;
        node->AddEffect(
            MakeRangeEffect(EEffectKind::Move, 10.0f, 20.0f, 0.5f, c.blocking[0], false, false));
        node->AddEffect(
            MakeRangeEffect(EEffectKind::Scale, 2.0f, 3.0f, 0.5f, c.blocking[1], false, false));
        node->AddEffect(
            MakeRangeEffect(EEffectKind::Rotate, 30.0f, 40.0f, 0.5f, c.blocking[2], false, false));
        Frame();
        const bool ran[3] = {node->x != 0.0f, node->scaleX != 0.0f, node->angle != 0.0f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ran[i], c.runs[i]) << "case " << (&c - cases) << " effect " << i;
        }
        // Once the blocking effect has finished the rest follow; then the runner lets go.
        for (int frame = 0; frame < 2 * kFrameRate; ++frame) {
            Frame();
        }
        EXPECT_FLOAT_EQ(node->x, 20.0f);
        EXPECT_FLOAT_EQ(node->scaleX, 3.0f);
        EXPECT_FLOAT_EQ(node->angle, 40.0f);
        EXPECT_TRUE(node->Effects().empty());
        EXPECT_EQ(node->frameCallback, nullptr);
        GameNodes2D.erase(std::find(GameNodes2D.begin(), GameNodes2D.end(), node));
        delete node;
    }
}

int g_Calls = 0;
void* g_LastUser = &g_Calls;
void CountCall(void* user) {
    ++g_Calls;
    g_LastUser = user;
}
bool MarkFrame(CNode2D* node) {
    node->counter += 1;
    return true;
}

// The once-on kinds act once and, where the kind says so, are dropped at once.
TEST_F(SceneToolkitTest, OnceOnKindsActOnceAndDrop) {
    g_Calls = 0;
    CNode2D* node = MakeGameNode();
    node->AddEffect(MakeCallbackEffect(&CountCall, 0.0f, false, false));
    node->AddEffect(MakeInstantEffect(EEffectKind::Hide));
    Frame();  // the callback fires and is dropped; being blocking it holds the hide back
    EXPECT_EQ(g_Calls, 1);
    EXPECT_EQ(g_LastUser, nullptr);
    EXPECT_TRUE(node->IsVisible());
    ASSERT_EQ(node->Effects().size(), 1u);
    Frame();
    EXPECT_FALSE(node->IsVisible());
    Frame();
    EXPECT_EQ(g_Calls, 1);
    EXPECT_TRUE(node->Effects().empty());
    EXPECT_EQ(node->frameCallback, nullptr);

    // A frame-callback effect hands the node over to another per-frame callback.
    node->blinkPeriod = 0.5f;
    node->AddEffect(MakeInstantEffect(EEffectKind::Show));
    node->AddEffect(MakeCallbackEffect(&MarkFrame, 0.0f, false, false));
    node->frameCallback = RunEffectsEachFrame;
    Frame();
    EXPECT_EQ(node->blinkPeriod, 0.0f) << "show stops blinking";
    EXPECT_TRUE(node->IsVisible());
    EXPECT_EQ(node->frameCallback, &RunEffectsEachFrame) << "the show blocks the hand-over";
    Frame();
    EXPECT_EQ(node->frameCallback, &MarkFrame);
    EXPECT_TRUE(node->Effects().empty());
    EXPECT_EQ(node->counter, 0);
    Frame();
    EXPECT_EQ(node->counter, 1);

    // A remove-effect effect takes out the effect at the position it names.
    node->RemoveEffect(nullptr);
    node->angle = 0.0f;
    node->AddEffect(MakeRangeEffect(EEffectKind::Rotate, 10.0f, 20.0f, 1.0f, false, false, false));
    CEffect* remove =
        CEffect::CreateToggle(static_cast<int32_t>(EEffectKind::RemoveEffect), 0, 0.0f);
    node->AddEffect(remove);
    node->frameCallback = RunEffectsEachFrame;
    Frame();
    EXPECT_TRUE(node->Effects().empty());
}

// The runner on one effect by index, or applying values without advancing them.
TEST_F(SceneToolkitTest, EffectIndexAndStepSelectWhatRuns) {
    CNode2D* node = MakeGameNode();
    node->frameCallback = nullptr;  // driven by hand here
    node->AddEffect(MakeRangeEffect(EEffectKind::Move, 100.0f, 200.0f, 1.0f, false, false, false));
    node->AddEffect(MakeRangeEffect(EEffectKind::Scale, 2.0f, 4.0f, 1.0f, false, false, false));
    node->x = 0.0f;
    node->scaleX = 0.0f;
    EXPECT_TRUE(RunNodeEffects(node, 1, 0));
    EXPECT_EQ(node->x, 0.0f);
    EXPECT_FLOAT_EQ(node->scaleX, 2.0f) << "step 0 puts the node at the start value";
    EngineClock::AdvanceSeconds(0.5);
    EXPECT_TRUE(RunNodeEffects(node, 1, 0));
    EXPECT_FLOAT_EQ(node->scaleX, 2.0f) << "step 0 never advances";
    EXPECT_TRUE(RunNodeEffects(node, 0, -1));
    EXPECT_FLOAT_EQ(node->x, 100.0f);
    EXPECT_FLOAT_EQ(node->scaleX, 2.0f);
}

// An end-of-life effect on an item the media library owns hides it; only run-time nodes die.
TEST_F(SceneToolkitTest, EndOfLifeDeletesOnlyRunTimeNodes) {
    LoadButtons();
    CNode2D* button = g_MediaLibrary.FindNode2D("Button", 0);
    button->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    button->frameCallback = RunEffectsEachFrame;
    Frame();
    EXPECT_EQ(g_MediaLibrary.FindNode2D("Button", 0), button);
    EXPECT_FALSE(button->IsVisible());
    EXPECT_TRUE(button->Effects().empty());
}

TEST_F(SceneToolkitTest, GroupCommandCodes2D) {
    struct Case {
        EGroupCode code;
        intptr_t data;
        bool visible;
        float opacity;
        bool effects;
    };
    const Case cases[] = {
        {EGroupCode::Hide2D, 0, false, 0.5f, true},
        {EGroupCode::Show2D, 0, true, 0.0f, true},
        {EGroupCode::Alpha2D, 250, false, 0.25f, true},
        {EGroupCode::Reset2D, 0, false, 0.5f, false},
        {static_cast<EGroupCode>(77), 0, false, 0.5f, true},
    };
    for (const Case& c : cases) {
        CNode2D node;
        node.SetVisible(false);
        node.opacity = 0.5f;
        node.blinkPeriod = 0.25f;
        node.counter = 7;
        node.sourceRect = {1, 2, 3, 4};
        node.items = {&node, &node};
        node.AddEffect(MakeEffect(EEffectKind::Wait, 1.0f));
        ASSERT_TRUE(CEng::CreateGroup("Probe", nullptr, 0));
        ASSERT_TRUE(CEng::AddToGroup("Probe", &node));
        EXPECT_TRUE(CommandGroup("Probe", c.code, c.data));
        CEng::ClearGroups();
        const int n = static_cast<int>(&c - cases);
        EXPECT_EQ(node.IsVisible(), c.visible) << n;
        EXPECT_FLOAT_EQ(node.opacity, c.opacity) << n;
        EXPECT_EQ(!node.Effects().empty(), c.effects) << n;
        const bool blinkOff = c.code == EGroupCode::Hide2D || c.code == EGroupCode::Show2D ||
                              c.code == EGroupCode::Reset2D;
        EXPECT_EQ(node.blinkPeriod, blinkOff ? 0.0f : 0.25f) << n;
        if (c.code == EGroupCode::Reset2D) {
            EXPECT_EQ(node.counter, 0);
            EXPECT_EQ(node.sourceRect.right, 0);
            EXPECT_EQ(node.items, (std::vector<void*>{nullptr, nullptr}));
        }
    }
    EXPECT_FALSE(CommandGroup("No such group", EGroupCode::Hide2D));
}

// Fades through the group command: the node reaches its end alpha, and a fade-out ends hidden.
TEST_F(SceneToolkitTest, GroupFadesRunOnTheFrameCycle) {
    CNode2D* out = MakeGameNode();
    CNode2D* in = MakeGameNode();
    out->frameCallback = nullptr;
    in->frameCallback = nullptr;
    in->SetVisible(false);
    CEng::CreateGroup("Out", nullptr, 0);
    CEng::AddToGroup("Out", out);
    CEng::CreateGroup("In", nullptr, 0);
    CEng::AddToGroup("In", in);
    CommandGroup("Out", EGroupCode::FadeOut2D, 500);
    CommandGroup("In", EGroupCode::FadeIn2D, 500);
    EXPECT_TRUE(in->IsVisible());
    Frame();
    EXPECT_TRUE(out->IsVisible());
    EXPECT_GT(out->opacity, 0.5f);
    EXPECT_LT(in->opacity, 0.5f);
    for (int frame = 0; frame < kFrameRate; ++frame) {
        Frame();
    }
    EXPECT_FALSE(out->IsVisible());
    EXPECT_FLOAT_EQ(out->opacity, 0.01f);
    EXPECT_TRUE(in->IsVisible());
    EXPECT_FLOAT_EQ(in->opacity, 1.0f);
    EXPECT_EQ(out->frameCallback, nullptr);
    EXPECT_EQ(in->frameCallback, nullptr);
}

TEST_F(SceneToolkitTest, GroupCommandCodes3D) {
    LoadButtons();
    CNode3D* cube = g_MediaLibrary.FindNode3D("Cube", 0);
    CEng::CreateGroup("Cubes", nullptr, 0);
    CEng::AddToGroup("Cubes", cube);
    cube->blinkPeriod = 0.5f;
    CommandGroup("Cubes", EGroupCode::Show3D);
    EXPECT_TRUE(cube->IsVisible());
    CommandGroupScale("Cubes", 2.5f);
    EXPECT_FLOAT_EQ(cube->Scale()[0], 2.5f);
    EXPECT_FLOAT_EQ(cube->Scale()[2], 2.5f);
    CommandGroup("Cubes", EGroupCode::Hide3D);
    EXPECT_FALSE(cube->IsVisible());
    EXPECT_EQ(cube->blinkPeriod, 0.0f);
    CommandGroup("Cubes", EGroupCode::Show3D);
    cube->AddEffect(MakeEffect(EEffectKind::Wait, 1.0f));
    CommandGroup("Cubes", EGroupCode::Clear3D);
    EXPECT_FALSE(cube->IsVisible());
    EXPECT_TRUE(cube->Effects().empty());
    EXPECT_EQ(CNode3DInternal::Texture(*cube), nullptr);
}

// The 3D runner moves and hides a node through its per-frame callback, keeps that callback while
// effects finish one by one, and drops it when the last one has finished.
TEST_F(SceneToolkitTest, Runner3DWalksEffectsAndLetsGo) {
    LoadButtons();
    CNode3D* cube = g_MediaLibrary.FindNode3D("Cube", 0);
    cube->SetName("Cube");  // listed: the frame cycle calls its callback
    cube->SetVisible(true);
    cube->AddEffect(MakeRangeEffect(EEffectKind::Move, 0.0f, 10.0f, 0.25f, true, false, false));
    cube->AddEffect(MakeInstantEffect(EEffectKind::Hide));
    cube->callback = RunEffectsEachFrame3D;
    Frame();
    EXPECT_TRUE(cube->IsVisible());
    for (int frame = 0; frame < kFrameRate / 2; ++frame) {
        Frame();
    }
    EXPECT_FLOAT_EQ(cube->GetPosition()[0], 10.0f);
    EXPECT_FALSE(cube->IsVisible());
    Frame();
    EXPECT_TRUE(cube->Effects().empty());
    EXPECT_EQ(cube->callback, nullptr);
}

TEST_F(SceneToolkitTest, PressesHitVisibleItemsUnderTheClick) {
    LoadButtons();
    struct Case {
        const char* what;
        int32_t x, y;
        EItemMode mode;
        bool visible;
        bool pressed;
    };
    // "Button" 1 stands at (300, 100), 100 x 50; the cube covers the screen centre.
    const Case cases[] = {
        {"inside", 300, 100, EItemMode::Flat, true, true},
        {"edge", 250, 75, EItemMode::Flat, true, true},
        {"outside", 360, 100, EItemMode::Flat, true, false},
        {"hidden", 300, 100, EItemMode::Flat, false, false},
        {"cube as 2D", 400, 300, EItemMode::Flat, true, false},
        {"unknown mode", 300, 100, static_cast<EItemMode>(2), true, false},
    };
    for (const Case& c : cases) {
        CNode2D* button = g_MediaLibrary.FindNode2D("Button", 1);
        button->SetVisible(c.visible);
        Press(c.x, c.y);
        const char* name = std::string(c.what) == "cube as 2D" ? "Cube" : "Button";
        const int32_t index = std::string(c.what) == "cube as 2D" ? 0 : 1;
        EXPECT_EQ(IsPressed(name, index, c.mode), c.pressed) << c.what;
        Release();
        EXPECT_FALSE(IsPressed(name, index, c.mode)) << c.what << ": no press waiting";
    }
    CNode3D* cube = g_MediaLibrary.FindNode3D("Cube", 0);
    cube->SetVisible(true);
    Press(400, 300);
    EXPECT_TRUE(IsPressed("Cube", 0, EItemMode::Scene));
    EXPECT_FALSE(IsPressed("Button", 1, EItemMode::Scene)) << "a 2D item is no 3D item";
    Release();
    Press(10, 10);
    EXPECT_FALSE(IsPressed("Cube", 0, EItemMode::Scene));
    Release();
    cube->SetVisible(false);
    Press(400, 300);
    EXPECT_FALSE(IsPressed("Cube", 0, EItemMode::Scene));
    EXPECT_FALSE(IsPressed("Missing", 0, EItemMode::Flat));
}

// A simulated press is reported exactly once, in any mode, for exactly its name and index.
TEST_F(SceneToolkitTest, SimulatedPressIsUsedOnce) {
    LoadButtons();
    const EItemMode modes[] = {EItemMode::Flat, EItemMode::Scene, static_cast<EItemMode>(5)};
    for (EItemMode mode : modes) {
        SimulatePress("Button", 0);
        EXPECT_FALSE(IsPressed("Button", 1, mode)) << "another index";
        EXPECT_FALSE(IsPressed("Other", 0, mode)) << "another name";
        EXPECT_TRUE(IsPressed("Button", 0, mode));
        EXPECT_FALSE(IsPressed("Button", 0, mode)) << "used up";
    }
    SimulatePress("Button", 0);
    SimulatePress("Button", 2);  // replaces the first
    EXPECT_FALSE(IsPressed("Button", 0, EItemMode::Flat));
    EXPECT_TRUE(IsPressed("Button", 2, EItemMode::Flat));
    // A hidden button still takes a simulated press (time-outs press buttons they hid).
    g_MediaLibrary.FindNode2D("Button", 3)->SetVisible(false);
    SimulatePress("Button", 3);
    EXPECT_TRUE(IsPressed("Button", 3, EItemMode::Flat));
}

TEST_F(SceneToolkitTest, ResetButtonsRanges) {
    LoadButtons();
    struct Case {
        int32_t index;
        std::vector<int32_t> reset;
    };
    const Case cases[] = {
        {-1, {0, 1, 2, 3}}, {-3, {0, 1}}, {-2, {0}},          {2, {2}},
        {0, {0}},           {7, {}},      {-9, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 4; ++i) {
            CNode2D* button = g_MediaLibrary.FindNode2D("Button", i);
            button->SetVisible(true);
            button->opacity = 0.5f;
            button->angle = 45.0f;
            button->scaleX = 3.0f;
            button->colour = 0xFF112233u;
            button->blinkPeriod = 0.5f;
            button->sourceRect = {1, 1, 5, 5};
            button->frameCallback = RunEffectsEachFrame;
            button->AddEffect(MakeEffect(EEffectKind::Wait, 1.0f));
        }
        EXPECT_EQ(ResetButtons("Button", c.index, false, EItemMode::Flat),
                  static_cast<int32_t>(c.reset.size()))
            << c.index;
        for (int32_t i = 0; i < 4; ++i) {
            const CNode2D* button = g_MediaLibrary.FindNode2D("Button", i);
            const bool expected = std::find(c.reset.begin(), c.reset.end(), i) != c.reset.end();
            EXPECT_EQ(!button->IsVisible(), expected) << c.index << " item " << i;
            if (expected) {
                EXPECT_EQ(button->opacity, 0.0f);
                EXPECT_EQ(button->angle, 0.0f);
                EXPECT_EQ(button->scaleX, 1.0f);
                EXPECT_EQ(button->colour, 0xFFFFFFFFu);
                EXPECT_EQ(button->blinkPeriod, 0.0f);
                EXPECT_EQ(button->sourceRect.right, 0);
                EXPECT_EQ(button->frameCallback, nullptr);
                EXPECT_TRUE(button->Effects().empty());
            }
        }
    }
    // 3D: the cube turned, scaled and animated comes back plain and visible.
    CNode3D* cube = g_MediaLibrary.FindNode3D("Cube", 0);
    cube->SetRotation(10.0f, 20.0f, 30.0f);
    cube->SetScale(2.0f, 2.0f, 2.0f);
    cube->AddEffect(MakeEffect(EEffectKind::Wait, 1.0f));
    cube->callback = RunEffectsEachFrame3D;
    EXPECT_EQ(ResetButtons("Cube", 0, true, EItemMode::Scene), 1);
    EXPECT_TRUE(cube->IsVisible());
    EXPECT_EQ(cube->GetRotation()[1], 0.0f);
    EXPECT_EQ(cube->Scale()[0], 1.0f);
    EXPECT_TRUE(cube->Effects().empty());
    EXPECT_EQ(cube->callback, nullptr);
    EXPECT_EQ(ResetButtons("Cube", 0, true, EItemMode::Flat), 0) << "a 3D item is no 2D button";
}

}  // namespace

// A button cut from a texture pack keeps its picture through a reset, by ResetButtons and by the
// group command alike: its region of the pack page is its whole picture (emptied, the page's
// top-left corner would show instead). A picture of its own still has its rectangle emptied.
TEST_F(SceneToolkitTest, ResetsKeepATexturePackPicturesRegion) {
    testsupport::ScratchDir dir("toolkit-pack");
    std::vector<uint32_t> page = imagefiles::Solid(64, 64, 0xFFFF0000u);
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 64; ++x) {
            page[static_cast<size_t>(y * 64 + x)] = 0xFF0000FFu;
        }
    }
    imagefiles::WriteTga(dir.File("page.tga"), 64, 64, page);
    testsupport::WriteText(dir.File("Pack.tid"),
                           "blue.tga " + dir.File("page.tga") + " 32 0 64 32 0 0 1 1 0\n");
    LoadButtons();
    CNode2D* packed = g_MediaLibrary.FindNode2D("Button", 0);
    ASSERT_TRUE(packed->Load((dir.File("Pack.tid") + ">>blue.tga").c_str()));
    const SRect region = packed->sourceRect;
    CNode2D* own = g_MediaLibrary.FindNode2D("Other", 0);
    CEng::CreateGroup("Packed", nullptr, 0);
    CEng::AddToGroup("Packed", packed);
    CEng::AddToGroup("Packed", own);

    const auto reset = [](int how) {
        if (how == 0) {
            ResetButtons("Button", 0, true, EItemMode::Flat);
            ResetButtons("Other", 0, true, EItemMode::Flat);
        } else {
            CommandGroup("Packed", EGroupCode::Reset2D);
            CommandGroup("Packed", EGroupCode::Show2D);
        }
    };
    for (int how : {0, 1}) {
        SCOPED_TRACE(how == 0 ? "ResetButtons" : "group reset");
        own->sourceRect = {1, 1, 5, 5};
        reset(how);
        EXPECT_EQ(packed->sourceRect.left, region.left);
        EXPECT_EQ(packed->sourceRect.top, region.top);
        EXPECT_EQ(packed->sourceRect.right, region.right);
        EXPECT_EQ(packed->sourceRect.bottom, region.bottom);
        EXPECT_EQ(own->sourceRect.right, 0);
        g_VideoDevice.RequestScreenshot(nullptr);
        Frame();
        const std::vector<uint32_t>& frame = g_VideoDevice.LastFrame();
        ASSERT_EQ(frame.size(), 800u * 600u);
        const uint32_t centre = frame[100 * 800 + 100];
        EXPECT_GT(centre & 0xFFu, 0xC0u) << std::hex << centre << ": the pack entry is blue";
        EXPECT_LT((centre >> 16) & 0xFFu, 0x40u) << std::hex << centre;
    }
}
