// The name entry and the table view on the headless renderer in virtual time, driven by clicks
// injected at the keys' positions through the input script, over a small scene of blank,
// coloured pictures standing in for the shipped ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/Node3DInternal.h"
#include "engine/assets/MediaFactory.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/Text.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/HighScores.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/HighScoreScreens.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "support/GameHarness.h"

using namespace testsupport;

namespace {

const SMediaRow kScene[] = {
    {"HoboTTF", nullptr, 0, {}},
    {"Dynamic2D", nullptr, 30, {}},
    {"EnterHighScoreScreen", ".image", 0, {}},
    {"HighScoreButton", ".image", 28, {}},
    {"HighScoreScreen", ".image", 0, {}},
    {"HighScoresForeground", ".image", 0, {}},
    {"HighScoreReturn", ".image", 0, {}},
    {nullptr, nullptr, 0, {}},
};

constexpr int32_t kLetterWidth = 50;  // 1.0625 x 50 = 53.125: the keys stand 53 apart
constexpr int32_t kArrowWidth = 96;
constexpr int32_t kEnterWidth = 128;
constexpr int32_t kArrow = 26;
constexpr int32_t kEnter = 27;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrey = 0xFF808080u;

void Paint(CNode2D* node, int32_t width, int32_t height, uint32_t argb) {
    const SRect size = {0, 0, width, height};
    ASSERT_TRUE(node->Load(nullptr, nullptr, &size));
    int32_t pitch = 0;
    uint8_t* pixels = node->LockPixels(&pitch);
    ASSERT_NE(pixels, nullptr);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + y * pitch);
        for (int32_t x = 0; x < width; ++x) {
            // A darker frame shows each key's edge.
            const bool edge = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            row[x] = edge ? 0xFF202020u : argb;
        }
    }
    node->UnlockPixels();
}

double Seconds(uint64_t from) {
    return static_cast<double>(EngineClock::Now() - from) /
           static_cast<double>(EngineClock::kFrequency);
}

std::string ShotPath(const char* name) {
    const char* dir = std::getenv("GB_SHOTS");
    const std::filesystem::path folder = dir != nullptr && *dir != '\0'
                                             ? std::filesystem::path(dir)
                                             : std::filesystem::current_path();
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

class HighScoreScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.CreateEnvironment());
        session.RunFrames(1);  // the frame pacing starts on this session's clock
        InstallMediaFactory();
        InstallNode3DFrameHooks(g_VideoDevice);  // 3D callbacks run in the frame cycle
        ASSERT_GT(g_MediaLibrary.Load(kScene, false), 0);
        auto font = std::make_unique<CText>();
        font->SetFont(nullptr, 32);
        if (g_MediaLibrary.SetItem("HoboTTF", 0, font.get(), MEDIA_TEXT) != nullptr) {
            font.release();
        }
        CEng::CreateGroup("2DDynamic", nullptr, 0);
        for (int32_t i = 0; i < 30; ++i) {
            auto node = std::make_unique<CNode2D>();
            if (g_MediaLibrary.SetItem("Dynamic2D", i, node.get(), MEDIA_IMAGE) != nullptr) {
                CEng::AddToGroup("2DDynamic", node.release());
            }
        }
        Paint(FindNode2D("EnterHighScoreScreen", 0), 780, 470, 0xFF3A1050u);
        for (int32_t i = 0; i < 28; ++i) {
            const int32_t width = i == kArrow   ? kArrowWidth
                                  : i == kEnter ? kEnterWidth
                                                : kLetterWidth;
            Paint(FindNode2D("HighScoreButton", i), width, 60, 0xFFE0E0E0u);
        }
        Paint(FindNode2D("HighScoreScreen", 0), 800, 600, 0xFF102040u);
        Paint(FindNode2D("HighScoresForeground", 0), 500, 80, 0x40FFFFFFu);
        Paint(FindNode2D("HighScoreReturn", 0), 160, 50, 0xFF20A020u);
        if (CNode2D* fg = FindNode2D("HighScoresForeground", 0)) {
            fg->hasAlpha = 1;
        }
        BuildHighScoreItems();
        CommandGroup("EnterHighScoreDesc", EGroupCode::Hide2D);
        CommandGroup("ShowHighScoreDesc", EGroupCode::Hide2D);
        // A known table: ten scores from 1000 down to 100, the lower seven with a lifetime.
        g_HighScores.Clear();
        for (int32_t i = 0; i < 12; ++i) {
            g_HighScores.Add(("ROW" + std::to_string(i)).c_str(), 1000 - 100 * i,
                             i < 3 ? 0 : 86400 * i);
        }
        CText* text = FindText("HoboTTF", 0);
        text->outline = false;
        text->shadow = false;
        text->gradient = false;
        text->size = 32;
    }
    void TearDown() override {
        for (CNode2D* node : GameNodes2D) {
            delete node;
        }
        GameNodes2D.clear();
        ClearSimulatedPress();
        g_MediaLibrary.Clear();
        CEng::ClearGroups();
    }

    // Where a key stands on the keyboard (its centre, kept in its user slots 0 and 1; a key
    // tossed by an earlier ENTER is somewhere else until the next entry puts it back).
    static std::pair<int32_t, int32_t> Key(int32_t index) {
        const CNode2D* key = FindNode2D("HighScoreButton", index);
        return {static_cast<int32_t>(reinterpret_cast<intptr_t>(key->GetItem(0))),
                static_cast<int32_t>(reinterpret_cast<intptr_t>(key->GetItem(1)))};
    }
    // Clicks on the keys of `keys` (letters, '<' delete, '!' ENTER), two frames apart, from the
    // first frame after the screen is built.
    static std::vector<SInputStep> Typing(const std::string& keys) {
        std::vector<SInputStep> steps;
        int32_t frame = 2;
        for (char c : keys) {
            const int32_t index = c == '<' ? kArrow : c == '!' ? kEnter : c - 'A';
            const auto [x, y] = Key(index);
            for (const SInputStep& step : ClickAt(frame, x, y)) {
                steps.push_back(step);
            }
            frame += 2;
        }
        return steps;
    }
    static void ExpectTextRestored() {
        const CText* text = FindText("HoboTTF", 0);
        EXPECT_FALSE(text->outline);
        EXPECT_FALSE(text->shadow);
        EXPECT_FALSE(text->gradient);
        EXPECT_EQ(text->size, 32);
    }

    GameSession session{"highscores"};
};

TEST_F(HighScoreScreensTest, TheKeyboardIsLaidOutFromThePictureWidths) {
    struct Case {
        int32_t button, x, y;
    };
    // Each key stands at the previous key's whole x plus 1.0625 of its own width, truncated.
    const Case cases[] = {
        {0, 63, 351},  {1, 116, 351},  {9, 540, 351},  {10, 78, 429},  {18, 502, 429},
        {19, 56, 507}, {25, 374, 507}, {26, 476, 507}, {27, 612, 507},
    };
    for (const Case& c : cases) {
        const CNode2D* key = FindNode2D("HighScoreButton", c.button);
        EXPECT_EQ(key->x, static_cast<float>(c.x)) << c.button;
        EXPECT_EQ(key->y, static_cast<float>(c.y)) << c.button;
        EXPECT_EQ(reinterpret_cast<intptr_t>(key->GetItem(0)), c.x) << c.button;
        EXPECT_EQ(reinterpret_cast<intptr_t>(key->GetItem(1)), c.y) << c.button;
    }
    EXPECT_EQ(FindNode2D("HighScoreReturn", 0)->x, 399.0f);
    EXPECT_EQ(FindNode2D("HighScoreReturn", 0)->y, 563.0f);
}

// What the player types, what is stored, and the colours the keys are left in.
TEST_F(HighScoreScreensTest, TypingDeletingAndEnter) {
    struct Case {
        const char* keys;
        const char* stored;
        uint32_t letters;  // colour of the letter keys at the end
        uint32_t arrow;
    };
    const Case cases[] = {
        {"AB!", "AB", kWhite, kWhite},
        {"ABCDEFGHI!", "ABCDEFGH", kGrey, kWhite},  // the ninth letter is ignored
        {"ABCDEFGH<!", "ABCDEFG", kWhite, kWhite},  // a deletion frees the letters again
        {"AB<C!", "AC", kWhite, kWhite},
        {"A<!", "Unknown", kWhite, kWhite},  // deleting the last letter leaves the arrow white
        {"<!", "Unknown", kWhite, kGrey},
        {"!", "Unknown", kWhite, kGrey},
    };
    int32_t score = 2000;
    for (const Case& c : cases) {
        InputScript script(Typing(c.keys));
        const uint64_t start = EngineClock::Now();
        const int32_t position = EnterHighScore(++score);
        EXPECT_TRUE(script.Done()) << c.keys;
        ASSERT_EQ(position, 0) << c.keys;
        const SHighScoreEntry* entry = g_HighScores.GetEntry(position);
        EXPECT_STREQ(CHighScores::GetName(entry), c.stored) << c.keys;
        EXPECT_EQ(CHighScores::GetScore(entry), score);
        EXPECT_EQ(FindNode2D("HighScoreButton", 0)->colour, c.letters) << c.keys;
        EXPECT_EQ(FindNode2D("HighScoreButton", 25)->colour, c.letters) << c.keys;
        EXPECT_EQ(FindNode2D("HighScoreButton", kArrow)->colour, c.arrow) << c.keys;
        EXPECT_EQ(FindNode2D("HighScoreButton", kEnter)->colour, 0xFFC8C8C8u) << c.keys;
        // ENTER leaves 1.5 s later, long before the idle time-out.
        EXPECT_LT(Seconds(start), 3.0) << c.keys;
        ExpectTextRestored();
    }
}

TEST_F(HighScoreScreensTest, ThirtySecondsWithoutAPressActAsEnter) {
    InputScript script(Typing("AB"));
    const uint64_t start = EngineClock::Now();
    const int32_t position = EnterHighScore(550);
    const double seconds = Seconds(start);
    EXPECT_GT(seconds, 31.5);
    EXPECT_LT(seconds, 32.0);
    ASSERT_EQ(position, 5);  // below 600, above 500
    EXPECT_STREQ(CHighScores::GetName(g_HighScores.GetEntry(5)), "AB");
    // The rows from the fourth down that had no lifetime now last a week.
    EXPECT_EQ(CHighScores::GetLifetime(g_HighScores.GetEntry(5)), 604800);
    EXPECT_EQ(CHighScores::GetLifetime(g_HighScores.GetEntry(0)), 0);
}

TEST_F(HighScoreScreensTest, AScoreOffTheTableShowsNothing) {
    for (const int32_t score : {0, -5, 1, 50}) {
        const int32_t count = g_HighScores.Count();
        const uint64_t start = EngineClock::Now();
        EXPECT_EQ(EnterHighScore(score), -1) << score;
        EXPECT_EQ(EngineClock::Now(), start) << score << ": no frame was drawn";
        EXPECT_EQ(g_HighScores.Count(), count) << score;
    }
}

TEST_F(HighScoreScreensTest, AQuitEndsTheEntryButKeepsTheLettersTyped) {
    InputScript script(Typing("GB"));
    int32_t frames = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        if (++frames == 7) {
            CEng::RequestQuit();
        }
    });
    const int32_t position = EnterHighScore(5000);
    g_VideoDevice.RemoveFrameHook(hook);
    CEng::ClearQuitRequest();
    ASSERT_EQ(position, 0);
    EXPECT_STREQ(CHighScores::GetName(g_HighScores.GetEntry(0)), "GB");
    ExpectTextRestored();

    // A quit already set: one frame, then the entry is made without a name.
    CEng::RequestQuit();
    EXPECT_EQ(EnterHighScore(6000), 0);
    CEng::ClearQuitRequest();
    EXPECT_STREQ(CHighScores::GetName(g_HighScores.GetEntry(0)), "Unknown");
}

// The table view's ends: the front end's view times out after 30 s or leaves by its return
// button; the view after a name entry times out after 7.5 s, without a return button, its new
// row blinking.
TEST_F(HighScoreScreensTest, TheTableViewTimesOutOrLeaves) {
    struct Case {
        const char* what;
        int32_t highlight;
        int32_t clickFrame;  // on the return button; -1 none
        double from, to;     // seconds the view lasts
        bool returnShown;
    };
    const Case cases[] = {
        {"from the front end", -1, -1, 30.4, 31.0, true},
        {"after a name entry", 4, -1, 7.9, 8.5, false},
        {"return pressed", -1, 60, 2.9, 3.2, true},
        {"no return after an entry", 4, 60, 7.9, 8.5, false},
        {"from the front end again", -1, -1, 30.4, 31.0, true},
    };
    for (const Case& c : cases) {
        std::vector<SInputStep> steps;
        if (c.clickFrame >= 0) {
            steps = ClickAt(c.clickFrame, 399, 563);
        }
        InputScript script(steps);
        bool returnShown = false;
        bool blinked = false;
        // Timed from the end of the first frame: the engine clock also counts a frame's own
        // work when it overruns, and the first view opens the font.
        uint64_t start = 0;
        int32_t frames = 0;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            if (++frames == 2) {
                start = EngineClock::Now();
            }
            returnShown = returnShown || FindNode2D("HighScoreReturn", 0)->IsVisible();
            if (c.highlight >= 0) {
                blinked = blinked || FindNode2D("Dynamic2D", 3 * c.highlight)->blinkPeriod > 0.0f;
            }
        });
        ShowHighScores(c.highlight);
        const double seconds = Seconds(start) + 1.0 / 24.0;
        g_VideoDevice.RemoveFrameHook(hook);
        EXPECT_GT(seconds, c.from) << c.what;
        EXPECT_LT(seconds, c.to) << c.what;
        EXPECT_EQ(returnShown, c.returnShown) << c.what;
        EXPECT_EQ(blinked, c.highlight >= 0) << c.what;
        ExpectTextRestored();
        EXPECT_FALSE(FindNode2D("HighScoreScreen", 0)->IsVisible()) << c.what;
        EXPECT_FALSE(FindNode2D("Dynamic2D", 0)->IsVisible()) << c.what;
    }
}

// The rows: names, scores and dates in their columns, the top three apart from the rest.
TEST_F(HighScoreScreensTest, TheTableRowsAndScreenshots) {
    // The name entry with three letters typed.
    InputScript typing(Typing("GRA"));
    int32_t frames = 0;
    int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        if (++frames == 12) {
            g_VideoDevice.RequestScreenshot(ShotPath("highscore-entry.png").c_str());
        }
        if (frames == 14) {
            SimulatePress("HighScoreButton", kEnter);
        }
    });
    const int32_t position = EnterHighScore(750);
    g_VideoDevice.RemoveFrameHook(hook);
    ASSERT_EQ(position, 3);

    std::vector<float> nameY;
    frames = 0;
    hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        // Well after the rows' slide of 2 s.
        if (++frames == 100) {
            g_VideoDevice.RequestScreenshot(ShotPath("highscore-table.png").c_str());
            for (int32_t j = 0; j < 10; ++j) {
                nameY.push_back(FindNode2D("Dynamic2D", 3 * j)->y);
            }
        }
    });
    ShowHighScores(position);
    g_VideoDevice.RemoveFrameHook(hook);
    ASSERT_EQ(nameY.size(), 10u);
    EXPECT_EQ(nameY[0], 107.0f) << "the first row ends its slide at y 107";
    for (size_t j = 1; j < nameY.size(); ++j) {
        EXPECT_GT(nameY[j], nameY[j - 1]) << j;
    }
    // The gap after the third row is 15 wider than the others.
    EXPECT_FLOAT_EQ((nameY[3] - nameY[2]) - (nameY[2] - nameY[1]), 15.0f);
}

}  // namespace
