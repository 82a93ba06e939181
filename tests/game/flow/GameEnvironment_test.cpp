// CreateGameEnvironment: the merge of the game's record with the build keys and User.ini, the
// payout lists, the cursor rule, the device attempts and the performance level.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineWiring.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/services/GameSettings.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/StartGame.h"
#include "support/BuildBlock.h"
#include "support/GameHarness.h"

using namespace testsupport;

namespace {

// A settings store of its own: User.ini lines and build keys "1" to "11" (index 0 is key "1").
class Store {
public:
    // Writes User.ini first, one "[name]=[value]" line per pair in the given order, and only then
    // builds CSettings on that file, so the settings read the lines the case asked for. An empty
    // pair list still writes an empty User.ini.
    Store(const std::vector<std::pair<std::string, std::string>>& user,
          const std::vector<uint8_t>& build)
        : m_Dir("environment-store") {
        std::string ini;
        for (const auto& [name, value] : user) {
            ini += "[" + name + "]=[" + value + "]\n";
        }
        WriteText(m_Dir.File("User.ini"), ini);
        m_Settings = std::make_unique<CSettings>(m_Dir.File("User.ini"), MakeBuildBlock(build));
        m_Settings->SetSaveOnExit(false);
    }
    CSettings& operator*() { return *m_Settings; }

private:
    // Declared before m_Settings, so the scratch directory is built first and destroyed last,
    // outliving the settings that read its file.
    ScratchDir m_Dir;
    std::unique_ptr<CSettings> m_Settings;
};

// Starts from the full test build block and overwrites only the listed keys, with key numbers
// counted from 1. For example, Keys({{2, 8}}) sets index 1 to 8. Each key must be within the size
// of TestBuildKeys().
std::vector<uint8_t> Keys(std::initializer_list<std::pair<int, uint8_t>> set) {
    std::vector<uint8_t> keys = TestBuildKeys();
    for (const auto& [key, value] : set) {
        keys[static_cast<size_t>(key - 1)] = value;
    }
    return keys;
}

// Build keys "1" to `last` only, all 0.
std::vector<uint8_t> KeysUpTo(size_t last) {
    std::vector<uint8_t> keys = TestBuildKeys();
    // Truncating drops every key after `last`, so KeysUpTo(7) makes key 8 absent rather than 0.
    keys.resize(last);
    return keys;
}

}  // namespace

// Each case starts a fresh store from its build keys and User.ini lines, merges the same game
// record under the case's run options, and checks the merged kind, forced flag, size, full screen
// flag and colour depth.
TEST(GameEnvironment, BuildKeysAndUserKeysMergeIntoTheConfiguration) {
    struct SCase {
        const char* what;
        std::vector<uint8_t> build;
        std::vector<std::pair<std::string, std::string>> user;
        SRunOptions run;
        int32_t kind;
        bool forced;
        int32_t width;
        int32_t height;
        uint8_t fullScreen;
        int32_t depth;
    };
    // Only the driver kind is set here, and only the window flag below; every other run option
    // keeps its default, so each case isolates one engineer override.
    SRunOptions headless;
    headless.driverKind = CVideoDevice::kKindHeadless;
    SRunOptions windowed;
    windowed.windowed = true;
    const SCase cases[] = {
        {"the game's record as it is", Keys({}), {}, {}, 4, false, 800, 600, 0, 32},
        {"key 1 forces the kind", Keys({{1, 6}}), {}, {}, 6, true, 800, 600, 0, 32},
        {"key 2 = 8 is 1650 x 1050", Keys({{2, 8}}), {}, {}, 4, false, 1650, 1050, 0, 32},
        {"key 2 = 1 is 160 x 120", Keys({{2, 1}}), {}, {}, 4, false, 160, 120, 0, 32},
        {"key 2 = 9 is ignored", Keys({{2, 9}}), {}, {}, 4, false, 800, 600, 0, 32},
        {"fullscreen OFF keeps a window",
         Keys({}),
         {{"fullscreen", "OFF"}},
         {},
         4,
         false,
         800,
         600,
         0,
         32},
        {"fullscreen Yes", Keys({}), {{"fullscreen", "Yes"}}, {}, 4, false, 800, 600, 1, 32},
        {"fullscreen 'of' is the start of off",
         Keys({}),
         {{"fullscreen", "of"}},
         {},
         4,
         false,
         800,
         600,
         0,
         32},
        {"fullscreen 'y' is the start of yes",
         Keys({}),
         {{"fullscreen", "y"}},
         {},
         4,
         false,
         800,
         600,
         1,
         32},
        {"fullscreen 'maybe' changes nothing",
         Keys({}),
         {{"fullscreen", "maybe"}},
         {},
         4,
         false,
         800,
         600,
         0,
         32},
        {"key 4 = 1 is full screen whatever User.ini says",
         Keys({{4, 1}}),
         {{"fullscreen", "off"}},
         {},
         4,
         false,
         800,
         600,
         1,
         32},
        {"key 4 = 2 is a window whatever User.ini says",
         Keys({{4, 2}}),
         {{"fullscreen", "yes"}},
         {},
         4,
         false,
         800,
         600,
         0,
         32},
        {"key 3 = 2 is 16 bits", Keys({{3, 2}}), {}, {}, 4, false, 800, 600, 0, 16},
        {"bpp 16 after key 3 = 1", Keys({{3, 1}}), {{"bpp", "16"}}, {}, 4, false, 800, 600, 0, 16},
        {"bpp 3 is the start of 32", Keys({{3, 2}}), {{"bpp", "3"}}, {}, 4, false, 800, 600, 0, 32},
        {"bpp 24 changes nothing", Keys({{3, 2}}), {{"bpp", "24"}}, {}, 4, false, 800, 600, 0, 16},
        {"an engineer's driver replaces key 1",
         Keys({{1, 5}}),
         {},
         headless,
         16,
         true,
         800,
         600,
         0,
         32},
        {"an engineer's window beats key 4",
         Keys({{4, 1}}),
         {},
         windowed,
         4,
         false,
         800,
         600,
         0,
         32},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store store(c.user, c.build);
        VideoConfig config = GameVideoConfig();
        // The record's Options[0], Options[4] and Reserved are set to non-zero values so the
        // checks below can tell whether the merge cleared or kept them.
        config.Options[0] = 7;
        config.Options[4] = 9;
        config.Reserved = 5;
        const SEngineConfig merged = MergeVideoConfig(config, *store, c.run);
        // The merge writes back into the caller's record, since these checks read `config` and not
        // `merged`.
        EXPECT_EQ(config.Options[0], 0) << "cleared in the caller's record";
        EXPECT_EQ(config.Options[4], 0);
        EXPECT_EQ(merged.video.DriverKind, c.kind);
        EXPECT_EQ(merged.kindForced, c.forced);
        EXPECT_EQ(merged.width, c.width);
        EXPECT_EQ(merged.height, c.height);
        EXPECT_EQ(merged.video.FullScreen, c.fullScreen);
        EXPECT_EQ(merged.video.ColourDepth, c.depth);
        // Reserved survives as 5 only in a window and reads 0 whenever the merged result is full
        // screen, as in the "fullscreen Yes" and "key 4 = 1" cases.
        EXPECT_EQ(merged.video.Reserved, c.fullScreen != 0 ? 0 : 5);
        // Key 2 changes merged.width and merged.height, for example 1650 x 1050, while the
        // record's own DisplayWidth stays at 800.
        EXPECT_EQ(merged.video.DisplayWidth, 800) << "the record keeps its own size";
    }
}

// Each User.ini list is spread over the stake groups in order, and its last accepted item fills
// the groups after it. For example, "20,40" gives prices 20, 40, 40, 40. Refused or ignored lists
// leave the starting values in place.
TEST(GameEnvironment, PayoutListsFillEveryStakeGroup) {
    struct SCase {
        const char* what;
        std::vector<uint8_t> build;
        std::vector<std::pair<std::string, std::string>> user;
        int32_t price[4];
        float percent[4];
        int32_t prize[4];
    };
    // Four groups start at price 10, 30 percent, prize 100.
    const SCase cases[] = {
        {"one price for all four groups",
         Keys({}),
         {{"PRICEOFPLAY", " \t50\t "}},
         {50, 50, 50, 50},
         {30, 30, 30, 30},
         {100, 100, 100, 100}},
        {"percentages above 100 are refused, the last item repeats",
         Keys({}),
         {{"PAYOUTPERCENTAGE", "30,150,40"}},
         {10, 10, 10, 10},
         {30, 30, 40, 40},
         {100, 100, 100, 100}},
        {"decimals",
         Keys({}),
         {{"PAYOUTPERCENTAGE", "12.5,0,100"}},
         {10, 10, 10, 10},
         {12.5f, 0, 100, 100},
         {100, 100, 100, 100}},
        {"negative prizes are refused, a non-number is 0",
         Keys({}),
         {{"MAXIMUMPRIZE", "500,-1,abc,700"}},
         {10, 10, 10, 10},
         {30, 30, 30, 30},
         {500, 100, 0, 700}},
        {"key 8 = 1 ignores the prices",
         Keys({{8, 1}}),
         {{"PRICEOFPLAY", "50"}},
         {10, 10, 10, 10},
         {30, 30, 30, 30},
         {100, 100, 100, 100}},
        {"key 8 absent ignores the prices",
         KeysUpTo(7),
         {{"PRICEOFPLAY", "50"}},
         {10, 10, 10, 10},
         {30, 30, 30, 30},
         {100, 100, 100, 100}},
        {"all three lists",
         Keys({}),
         {{"PRICEOFPLAY", "20,40"}, {"PAYOUTPERCENTAGE", "70"}, {"MAXIMUMPRIZE", "1000,2000"}},
         {20, 40, 40, 40},
         {70, 70, 70, 70},
         {1000, 2000, 2000, 2000}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store store(c.user, c.build);
        std::vector<SStakeGroup> groups(4);
        // Every group gets one handle named "Main", because the check on group 4 shows that groups
        // without handles are not filled.
        for (SStakeGroup& group : groups) {
            group.priceOfPlay = 10;
            group.payoutPercentage = 30;
            group.maximumPrize = 100;
            SHandleDefinition main;
            main.name = "Main";
            group.handles.push_back(main);
        }
        CGameSettings settings(groups);
        ApplyPayoutLists(*store, settings);
        for (int32_t g = 0; g < 4; ++g) {
            EXPECT_EQ(settings.GetPriceOfPlay(g), c.price[g]) << "group " << g;
            EXPECT_FLOAT_EQ(settings.GetPayoutPercentage(g), c.percent[g]) << "group " << g;
            EXPECT_EQ(settings.GetMaximumPrize(g), c.prize[g]) << "group " << g;
        }
        // Only four groups exist, so index 4 is outside them and reads 0.
        EXPECT_EQ(settings.GetPriceOfPlay(4), 0) << "groups without handles are not walked";
    }
}

// In a window the cursor is shown unless SHOWCURSOR holds the single byte 1, which hides it. Full
// screen hides it. A protocol of 0 or below leaves the cursor as it is in both modes.
TEST(GameEnvironment, TheCursorRule) {
    struct SCase {
        bool fullScreen;
        const char* showCursor;  // null: no key
        int32_t protocol;
        ECursorAction action;
    };
    // The byte 1 followed by a terminator, so the key's value is one control byte and not the
    // digit "1".
    const char byteOne[] = {1, 0};
    const SCase cases[] = {
        {false, nullptr, 3, ECursorAction::Show},
        {false, "1", 3, ECursorAction::Show},  // text "1" is not the byte 1
        {false, byteOne, 3, ECursorAction::Hide},
        {false, byteOne, 0, ECursorAction::Leave},
        {true, nullptr, 1, ECursorAction::Hide},
        {true, nullptr, 6, ECursorAction::Hide},
        {true, nullptr, 0, ECursorAction::Leave},
        {true, nullptr, -1, ECursorAction::Leave},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.fullScreen) + " " + std::to_string(c.protocol));
        std::vector<std::pair<std::string, std::string>> user;
        // A null showCursor writes no SHOWCURSOR line at all, which differs from writing an empty
        // one.
        if (c.showCursor != nullptr) {
            user.push_back({"SHOWCURSOR", c.showCursor});
        }
        Store store(user, Keys({}));
        EXPECT_EQ(CursorRule(c.fullScreen, *store, c.protocol), c.action);
    }
}

// Creation first tries the game's kind with the record's anti-alias, stencil and no-setup options.
// If that fails and the kind was not forced by key 1, it retries once with kind 1 as a plain
// set-up window. A case where nothing works reports two errors and keeps kind 10.
TEST(GameEnvironment, TheAutomaticKindFallsBackToAPlainWindowUnlessForced) {
    struct SAttempt {
        int32_t kind;
        bool antiAlias;
        bool stencil;
        bool setUp;
    };
    struct SCase {
        const char* what;
        std::vector<uint8_t> build;
        std::vector<int32_t> working;  // kinds that can be created
        std::vector<int32_t> attempts;
        int32_t storedKind;
        bool ok;
        bool reported;
    };
    const SCase cases[] = {
        {"renderer works", Keys({}), {4, 1}, {4}, 4, true, false},
        {"no renderer: plain window", Keys({}), {1}, {4, 1}, 1, true, false},
        {"nothing works", Keys({}), {}, {4, 1}, 10, false, true},
        {"forced 10 by key 1: no fallback", Keys({{1, 10}}), {1}, {10}, 10, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SGameSessionOptions options;
        options.buildKeys = c.build;
        GameSession session("environment-fallback", options);
        // Clears any engineer run options left by an earlier test, so the driver kind comes only
        // from the build keys and the record.
        SetRunOptions({});
        std::vector<SAttempt> attempts;
        const std::vector<int32_t> working = c.working;
        SetVideoDeviceCreator([&attempts, working](int32_t kind, int32_t, int32_t, int32_t, bool,
                                                   int32_t, bool antiAlias, bool stencil,
                                                   bool setUp) {
            attempts.push_back({kind, antiAlias, stencil, setUp});
            return std::find(working.begin(), working.end(), kind) != working.end();
        });
        VideoConfig config = GameVideoConfig();
        config.DriverKind = 10;
        config.AudioKind = 0;
        config.Options[kVideoOptionAntiAlias] = 1;
        config.Options[kVideoOptionStencil] = 1;
        config.Options[kVideoOptionNoWindowSetUp] = 1;
        EXPECT_EQ(CreateGameEnvironment(&config), c.ok);
        // ASSERT rather than EXPECT, so a wrong attempt count stops before the loop indexes past
        // c.attempts.
        ASSERT_EQ(attempts.size(), c.attempts.size());
        for (size_t i = 0; i < attempts.size(); ++i) {
            EXPECT_EQ(attempts[i].kind, c.attempts[i]);
            const bool fallback = attempts[i].kind == 1;
            EXPECT_EQ(attempts[i].antiAlias, !fallback);
            EXPECT_EQ(attempts[i].stencil, !fallback);
            EXPECT_EQ(attempts[i].setUp, fallback) << "the fallback always sets its window up";
        }
        // After a successful fallback the stored kind is 1. After total failure it stays 10, the
        // record's kind.
        EXPECT_EQ(GetEngineConfig().video.DriverKind, c.storedKind);
        const std::string log = session.ErrorLog();
        EXPECT_EQ(log.find("[ Kiln ] Failed to create video device (10)") != std::string::npos,
                  c.reported)
            << log;
        EXPECT_EQ(log.find("[ Kiln ] Failed to create game environment!") != std::string::npos,
                  c.reported);
    }
}

TEST(GameEnvironment, ANullRecordIsRefused) {
    GameSession session("environment-null");
    EXPECT_FALSE(CreateGameEnvironment(nullptr));
    EXPECT_NE(session.ErrorLog().find("[ Kiln ] Invalid parameters (null)"), std::string::npos);
    // Kind 0 shows that a null record is refused before any video device is made.
    EXPECT_EQ(g_VideoDevice.Kind(), 0);
}

TEST(GameEnvironment, TheGameRecordOnTheHeadlessRenderer) {
    SGameSessionOptions options;
    // Key 2 = 8 asks for a 1650 x 1050 display. Key 8 = 0 lets PRICEOFPLAY apply, unlike key 8 = 1
    // or a missing key 8 in the payout test.
    options.buildKeys = Keys({{2, 8}, {8, 0}});
    options.userKeys = {{"PRICEOFPLAY", "70"}, {"PlatformPerformanceLevel", "41"}};
    GameSession session("environment-headless", options);
    ASSERT_TRUE(session.CreateEnvironment()) << session.ErrorLog();
    EXPECT_EQ(g_VideoDevice.Kind(), CVideoDevice::kStoredHeadless);
    EXPECT_EQ(g_VideoDevice.DisplayWidth(), 1650);
    EXPECT_EQ(g_VideoDevice.DisplayHeight(), 1050);
    // The logical size stays the record's 800 x 600 while the display is larger, which is why
    // scaling is on.
    EXPECT_EQ(g_VideoDevice.LogicalWidth(), 800);
    EXPECT_EQ(g_VideoDevice.LogicalHeight(), 600);
    EXPECT_TRUE(g_VideoDevice.IsScaling());
    EXPECT_EQ(g_VideoDevice.FrameRate(), 24);
    EXPECT_TRUE(g_VideoDevice.MipMaps());
    EXPECT_FALSE(g_VideoDevice.IsPhysicsOn());
    EXPECT_EQ(g_Audio.Kind(), 2);
    EXPECT_EQ(g_GameSettings.GetPriceOfPlay(0), 70);
    // A PlatformPerformanceLevel key in User.ini is taken as the level instead of running the
    // sphere measurement.
    EXPECT_EQ(GetPlatformPerformanceLevel(), 41) << "the key replaces the measurement";
    EXPECT_TRUE(g_VideoDevice.IsCursorVisible()) << "a window on the local platform";
    // A fully successful creation leaves nothing in the error log.
    EXPECT_EQ(session.ErrorLog(), "");
}

TEST(GameEnvironment, ThePerformanceLevelIsMeasuredOnceFromTheEngineGenerator) {
    GameSession session("environment-performance");
    // Without a 3D scene there is nothing to measure and nothing is kept.
    EXPECT_EQ(GetPlatformPerformanceLevel(), -1);
    ASSERT_TRUE(session.CreateEnvironment());
    // Virtual time stands still while the spheres are drawn: the fastest machine.
    EXPECT_EQ(GetPlatformPerformanceLevel(), 0);
    // The measurement drew two numbers for each of the 500 spheres.
    CEng::SetRandomState(20261213);
    // Replays from the same seed the draws the measurement makes, two per sphere, to learn the
    // generator state it should leave behind.
    for (int i = 0; i < 2 * kPerformanceSpheres; ++i) {
        CEng::RandomFloat(4.0f, 1000);
    }
    const uint32_t expected = CEng::GetRandomState();
    // The level is forgotten and the wiring, audio and video are closed so that a second
    // CreateEnvironment measures again instead of keeping the first level.
    ForgetPlatformPerformanceLevel();
    RemoveEngineWiring();
    g_Audio.Close();
    g_VideoDevice.Close();
    CEng::SetRandomState(20261213);
    ASSERT_TRUE(session.CreateEnvironment());
    // An equal state shows the measurement consumed exactly 2 * kPerformanceSpheres draws from the
    // engine's shared generator.
    EXPECT_EQ(CEng::GetRandomState(), expected);
}
