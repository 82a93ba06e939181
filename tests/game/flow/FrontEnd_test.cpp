// The options screen on the headless renderer in virtual time, on the local money platform,
// driven by clicks injected through the input record: buying a game, INSERT COIN, the pretend
// coins of a desktop without a cabinet, the rules screen and the idle time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/Text.h"
#include "engine/audio/Sound.h"
#include "engine/audio/WavFile.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/GameSettings.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/services/platform/PlatformTestSupport.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/Pick3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/Attract.h"
#include "game/flow/FrontEnd.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/InGameDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "support/GameHarness.h"

using namespace testsupport;

namespace {

// The items the options and rules screens use, as blank pictures of these sizes.
struct SBlank {
    const char* name;
    int32_t width;
    int32_t height;
};
constexpr SBlank kBlanks[] = {
    {"OptionsScreen", 800, 600},   {"BankTextIcon", 90, 40},      {"CreditTextIcon", 90, 40},
    {"MenuButton", 120, 60},       {"InfoButton", 120, 60},       {"PlayButton", 120, 60},
    {"InsertCoin", 120, 60},       {"HighScoresButton", 120, 60}, {"PartySign", 80, 60},
    {"PartySign#P", 12, 12},       {"PartySign#A", 12, 12},       {"PartySign#R", 12, 12},
    {"PartySign#T", 12, 12},       {"PartySign#Y", 12, 12},       {"HousePinkLight", 20, 20},
    {"HouseYellowLight", 20, 20},  {"HouseGreenLight", 20, 20},   {"HouseBlueLight", 20, 20},
    {"GVB-MainTitle#1", 400, 120}, {"GVB-MainTitle#2", 400, 120}, {"RulesTitle", 300, 60},
    {"RulesBackground", 800, 520}, {"RulesReturn", 120, 50},      {"RulesFire#1", 700, 200},
    {"RulesFire#2", 200, 100},
};

const SMediaRow kFrontEndRows[] = {
    {"BankCreditFont", nullptr, 0, {}},
    {"HoboTTF", nullptr, 0, {}},
    {"OptionsScreen", ".image", 0, {}},
    {"BankTextIcon", ".image", 0, {}},
    {"BankText", nullptr, 0, {}},
    {"CreditTextIcon", ".image", 0, {}},
    {"CreditText", nullptr, 0, {}},
    {"MenuButton", ".image", 0, {}},
    {"InfoButton", ".image", 0, {}},
    {"PlayButton", ".image", 0, {}},
    {"PartySign", ".image", 0, {}},
    {"PartySign#P", ".image", 0, {}},
    {"PartySign#A", ".image", 0, {}},
    {"PartySign#R", ".image", 0, {}},
    {"PartySign#T", ".image", 0, {}},
    {"PartySign#Y", ".image", 0, {}},
    {"HousePinkLight", ".image", 0, {}},
    {"HouseYellowLight", ".image", 0, {}},
    {"HouseGreenLight", ".image", 0, {}},
    {"HouseBlueLight", ".image", 0, {}},
    {"InsertCoin", ".image", 0, {}},
    {"GVB-MainTitle#1", ".image", 0, {}},
    {"GVB-MainTitle#2", ".image", 0, {}},
    {"RulesTitle", ".image", 0, {}},
    {"RulesBackground", ".image", 0, {}},
    {"RulesReturn", ".image", 0, {}},
    {"RulesFire#1", ".image", 0, {}},
    {"RulesFire#2", ".image", 0, {}},
    {"HighScoresButton", ".image", 0, {}},
    {"CoinIn", nullptr, 0, {}},
    {"TV", nullptr, 0, {}},
    {nullptr, nullptr, 0, {}},
};

// Design positions of the buttons a player presses.
struct SPoint {
    int32_t x;
    int32_t y;
};
constexpr SPoint kPlay = {670, 536};
constexpr SPoint kMenu = {110, 546};
constexpr SPoint kInfo = {388, 531};
constexpr SPoint kHighScores = {633, 418};
constexpr SPoint kCredit = {720, 42};
constexpr SPoint kBank = {78, 43};
constexpr SPoint kRulesReturn = {399, 561};

SGameSessionOptions LocalPlatform() {
    SGameSessionOptions options;
    options.attachPlatform = true;
    options.createEnvironment = true;
    return options;
}

class FrontEndTest : public ::testing::Test {
protected:
    virtual SGameSessionOptions SessionOptions() { return LocalPlatform(); }

    void SetUp() override {
        m_Session = std::make_unique<GameSession>("frontend", SessionOptions());
        InstallMediaFactory();
        InstallNode3DFrameHooks(g_VideoDevice);  // 3D callbacks run in the frame cycle
        ASSERT_GT(g_MediaLibrary.Load(kFrontEndRows, false), 0);
        for (const SBlank& blank : kBlanks) {
            CNode2D* node = FindNode2D(blank.name, 0);
            ASSERT_NE(node, nullptr) << blank.name;
            const SRect size = {0, 0, blank.width, blank.height};
            node->Load(nullptr, nullptr, &size);
        }
        for (const char* font : {"BankCreditFont", "HoboTTF"}) {
            auto text = std::make_unique<CText>();
            text->SetFont(nullptr, 28);
            ASSERT_NE(g_MediaLibrary.SetItem(font, 0, text.get(), MEDIA_TEXT), nullptr);
            text.release();
        }
        // "CoinIn": half a second of silence that keeps time like a heard sound.
        auto coin = std::make_unique<CSound>();
        SWaveFormat format;
        format.formatTag = 1;
        format.channels = 1;
        format.samplesPerSecond = 8000;
        format.bytesPerSecond = 16000;
        format.blockAlign = 2;
        format.bitsPerSample = 16;
        ASSERT_TRUE(coin->LoadPcm(format, std::vector<uint8_t>(8000, 0), "CoinIn"));
        ASSERT_NE(g_MediaLibrary.SetItem("CoinIn", 0, coin.get(), MEDIA_SOUND), nullptr);
        coin.release();
        // The television: a cube stands in for the set.
        auto tv = std::make_unique<CNode3D>();
        ASSERT_TRUE(tv->Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
        tv->SetName("TV");
        ASSERT_NE(g_MediaLibrary.SetItem("TV", 0, tv.get(), MEDIA_MODEL), nullptr);
        tv.release();
        // The device paces frames on the clock of an earlier session: one frame settles it.
        m_Session->RunFrames(1);
        BuildFrontEndItems();
        CommandGroup("Options2D", EGroupCode::Hide2D);
        ClearSimulatedPress();
    }
    void TearDown() override {
        if (m_Hook != 0) {
            g_VideoDevice.RemoveFrameHook(m_Hook);
        }
        for (CNode2D* node : GameNodes2D) {
            delete node;
        }
        GameNodes2D.clear();
        g_MediaLibrary.Clear();
        m_Session.reset();
    }

    static void SetMoney(int32_t credit, int32_t bank, int32_t price) {
        g_GameSettings.SetPriceOfPlay(0, price);
        CPlatformCommunicationProtocols& platform = g_PlatformCommunicationProtocols;
        platform.AddCredit(credit - platform.GetCredit(true));
        platform.AddBank(bank - platform.GetBank(true));
    }

    // Runs the front end with these clicks; the quit request stops it `limit` seconds after the
    // start unless it ends on its own. Returns its result; `seconds` the engine time it took.
    bool Run(const std::vector<SInputStep>& steps, double limit, double* seconds = nullptr) {
        const uint64_t start = EngineClock::Now();
        m_Hook = g_VideoDevice.AddFrameHook([start, limit](int32_t) {
            if (static_cast<double>(EngineClock::Now() - start) / 1e9 > limit) {
                CEng::RequestQuit();
            }
        });
        InputScript script(steps);
        const bool bought = RunFrontEnd();
        g_VideoDevice.RemoveFrameHook(m_Hook);
        m_Hook = 0;
        if (seconds != nullptr) {
            *seconds = static_cast<double>(EngineClock::Now() - start) / 1e9;
        }
        quitByLimit = CEng::IsQuitRequested() != 0;
        CEng::ClearQuitRequest();
        return bought;
    }

    static std::vector<SInputStep> Click(int32_t frame, SPoint at) {
        return ClickAt(frame, at.x, at.y);
    }

    bool quitByLimit = false;
    std::unique_ptr<GameSession> m_Session;
    int32_t m_Hook = 0;
};

}  // namespace

TEST(FrontEndMoney, AmountsAlwaysShowPoundsAndPence) {
    struct SCase {
        int32_t pence;
        const char* text;
    };
    const SCase cases[] = {
        {0,
         "\xA3"
         "0.00"},
        {5,
         "\xA3"
         "0.05"},
        {50,
         "\xA3"
         "0.50"},
        {150,
         "\xA3"
         "1.50"},
        {1000,
         "\xA3"
         "10.00"},
        {123456,
         "\xA3"
         "1234.56"},
        {-150,
         "-\xA3"
         "1.50"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(FrontEndMoneyText(c.pence), c.text) << c.pence;
    }
}

// Play sells a game only when credit and bank together reach the price, and then once.
TEST_F(FrontEndTest, PlaySellsAGameOnlyWhenCreditAndBankReachThePrice) {
    struct SCase {
        int32_t credit, bank, price;
        bool bought;
        int32_t moneyAfter;  // credit + bank
    };
    const SCase cases[] = {
        {30, 20, 50, true, 0},   {50, 0, 50, true, 0}, {0, 100, 50, true, 50},
        {30, 10, 50, false, 40}, {0, 0, 50, false, 0}, {200, 0, 100, true, 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.credit << "+" << c.bank << " at " << c.price);
        SetMoney(c.credit, c.bank, c.price);
        bool playShown = false;
        bool coinBlinking = false;
        int32_t frames = 0;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            if (++frames < 3) {
                return;  // the front end's own first frame sets the buttons
            }
            if (CNode2D* play = FindNode2D("PlayButton", 0); play != nullptr && play->IsVisible()) {
                playShown = true;
            }
            if (CNode2D* coin = FindNode2D("InsertCoin", 0); coin != nullptr) {
                coinBlinking = coinBlinking || coin->blinkPeriod == 0.5f;
            }
        });
        // Two presses on Play: a second press must never take a second price.
        std::vector<SInputStep> steps = Click(6, kPlay);
        for (const SInputStep& s : Click(9, kPlay)) {
            steps.push_back(s);
        }
        const bool bought = Run(steps, 3.0);
        g_VideoDevice.RemoveFrameHook(hook);
        EXPECT_EQ(bought, c.bought);
        EXPECT_EQ(quitByLimit, !c.bought) << "a sale ends the front end on its own";
        EXPECT_EQ(g_PlatformCommunicationProtocols.GetCredit(true) +
                      g_PlatformCommunicationProtocols.GetBank(true),
                  c.moneyAfter);
        EXPECT_EQ(playShown, c.bought);
        EXPECT_EQ(coinBlinking, !c.bought);
    }
}

// The price is read at the press: raised after Play was shown, the press takes nothing.
TEST_F(FrontEndTest, APriceRaisedAfterPlayWasShownTakesNothing) {
    SetMoney(50, 0, 50);
    int32_t frames = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        if (++frames == 5) {
            g_GameSettings.SetPriceOfPlay(0, 100);
        }
    });
    const bool bought = Run(Click(6, kPlay), 2.0);
    g_VideoDevice.RemoveFrameHook(hook);
    EXPECT_FALSE(bought);
    EXPECT_EQ(g_PlatformCommunicationProtocols.GetCredit(true), 50);
    CNode2D* play = FindNode2D("PlayButton", 0);
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->IsVisible()) << "a new price hides Play until the money reaches it";
}

// Without a cabinet the amounts take pretend coins of one price each; a new credit redraws the
// amount, which the bank press leaves alone.
TEST_F(FrontEndTest, WithoutACabinetPressingAnAmountAddsOnePrice) {
    struct SCase {
        SPoint at;
        int32_t presses;
        int32_t credit, bank;
    };
    const SCase cases[] = {{kCredit, 1, 50, 0},
                           {kCredit, 3, 150, 0},
                           {kBank, 1, 0, 50},
                           {kBank, 2, 0, 100},
                           {{400, 300}, 1, 0, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << " x" << c.presses);
        SetMoney(0, 0, 50);
        std::vector<SInputStep> steps;
        for (int32_t i = 0; i < c.presses; ++i) {
            for (const SInputStep& s : Click(4 + 3 * i, c.at)) {
                steps.push_back(s);
            }
        }
        int32_t creditWidth = 0;
        int32_t frames = 0;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            if (++frames == 3) {
                creditWidth = FindNode2D("CreditText", 0)->imageWidth;
            }
        });
        EXPECT_FALSE(Run(steps, 1.5));
        g_VideoDevice.RemoveFrameHook(hook);
        EXPECT_EQ(g_PlatformCommunicationProtocols.GetCredit(true), c.credit);
        EXPECT_EQ(g_PlatformCommunicationProtocols.GetBank(true), c.bank);
        EXPECT_GT(creditWidth, 0) << "\xA3"
                                     "0.00 is drawn at once";
        if (c.credit + c.bank >= 50) {
            EXPECT_TRUE(FindNode2D("PlayButton", 0)->IsVisible());
            EXPECT_FALSE(FindNode2D("InsertCoin", 0)->IsVisible());
        }
    }
}

// Quick clicks as a mouse gives them, the press and the release reaching the window before one
// frame: each is seen. Five on the credit amount add five prices, one on Play buys the game.
TEST_F(FrontEndTest, QuickClicksThroughTheWindowAreNeverLost) {
    SetMoney(0, 0, 50);
    std::vector<SInputStep> steps;
    for (int32_t i = 0; i < 5; ++i) {
        for (const SInputStep& s : QuickClickAt(4 + 2 * i, kCredit.x, kCredit.y)) {
            steps.push_back(s);
        }
    }
    for (const SInputStep& s : QuickClickAt(20, kPlay.x, kPlay.y)) {
        steps.push_back(s);
    }
    EXPECT_TRUE(Run(steps, 3.0));
    EXPECT_FALSE(quitByLimit);
    EXPECT_EQ(g_PlatformCommunicationProtocols.GetCredit(true), 200) << "five prices, one taken";
}

// The front end ends by itself after thirty seconds without a press, as the Menu button does;
// the rules screen and the high-score table start the wait again (30 s and 20 s).
TEST_F(FrontEndTest, IdleTimeOutsEndTheFrontEndAsTheMenuButtonDoes) {
    struct SCase {
        const char* what;
        std::vector<SInputStep> steps;
        double from, to;  // when the front end ends, seconds after its start
    };
    std::vector<SInputStep> rulesAndBack = Click(12, kInfo);
    for (const SInputStep& s : Click(48, kRulesReturn)) {
        rulesAndBack.push_back(s);
    }
    const SCase cases[] = {
        {"menu", Click(12, kMenu), 1.4, 1.7},
        {"idle", {}, 30.9, 31.3},
        // Rules at 0.5 s, back at 2.0 s, then 30 s and the menu's second.
        {"rules and back", rulesAndBack, 32.9, 33.3},
        // Rules at 0.5 s and never left: 30 s to give up, 30 s more, the menu's second.
        {"rules left alone", Click(12, kInfo), 61.3, 61.8},
        // The table at 0.5 s, left alone until its own 30 s time-out and its leaving delay,
        // then 20 s and the menu's second.
        {"high scores", Click(12, kHighScores), 52.2, 52.8},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetMoney(0, 0, 50);
        double seconds = 0;
        EXPECT_FALSE(Run(c.steps, 90.0, &seconds));
        EXPECT_FALSE(quitByLimit);
        EXPECT_GE(seconds, c.from);
        EXPECT_LE(seconds, c.to);
    }
}

// The rules screen is layer 1 while it shows; its return button brings the options back.
TEST_F(FrontEndTest, RulesShowOnTheirOwnLayerAndReturn) {
    SetMoney(0, 0, 50);
    std::vector<int32_t> layers;
    const int32_t hook =
        g_VideoDevice.AddFrameHook([&](int32_t) { layers.push_back(g_VideoDevice.ActiveLayer()); });
    std::vector<SInputStep> steps = Click(4, kInfo);
    for (const SInputStep& s : Click(30, kRulesReturn)) {
        steps.push_back(s);
    }
    EXPECT_FALSE(Run(steps, 2.0));
    g_VideoDevice.RemoveFrameHook(hook);
    ASSERT_GT(layers.size(), 40u);
    EXPECT_EQ(layers[3], 2);
    EXPECT_EQ(layers[25], 1);
    EXPECT_EQ(layers[40], 2);
    EXPECT_FLOAT_EQ(FindNode2D("InfoButton", 0)->scaleX, 1.0f);
}

// A press on the television grabs it; dragging turns it (up and down about x, sideways about y)
// but never past its limits; while held it stops swaying, and let go it sways again.
TEST_F(FrontEndTest, TheTelevisionTurnsWithADragWithinItsLimits) {
    struct SCase {
        const char* what;
        int32_t dx, dy;  // the drag, in two equal moves
        float x, y;      // the turn while held (-1: as at the press, plus the drag)
    };
    const SCase cases[] = {
        {"right", 140, 0, -1, kTelevisionMinY}, {"left", -140, 0, -1, kTelevisionMaxY},
        {"up", 0, -140, kTelevisionMaxX, -1},   {"down", 0, 140, kTelevisionMinX, -1},
        {"a little", -4, -6, -1, -1},
    };
    CNode3D* tv = FindNode3D("TV", 0);
    ASSERT_NE(tv, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetMoney(0, 0, 50);
        const SPoint at = {150, 300};
        using What = SInputStep::What;
        const std::vector<SInputStep> steps = {
            {6, -1, What::LeftPress, at.x, at.y},
            {10, -1, What::Move, at.x + c.dx / 2, at.y + c.dy / 2},
            {12, -1, What::Move, at.x + c.dx, at.y + c.dy},
            {60, -1, What::LeftRelease, at.x + c.dx, at.y + c.dy},
        };
        std::vector<CNode3D::Vec3> turns;
        const int32_t hook =
            g_VideoDevice.AddFrameHook([&](int32_t) { turns.push_back(tv->GetRotation()); });
        EXPECT_FALSE(Run(steps, 4.0));
        g_VideoDevice.RemoveFrameHook(hook);
        ASSERT_GT(turns.size(), 90u);
        // The hook runs as a frame begins: frame n shows what frame n - 1 did.
        const CNode3D::Vec3 pressed = turns[7];
        const CNode3D::Vec3 held = turns[14];
        const float x = c.x >= 0 ? c.x
                                 : std::clamp(pressed[0] - static_cast<float>(c.dy),
                                              kTelevisionMinX, kTelevisionMaxX);
        const float y = c.y >= 0 ? c.y
                                 : std::clamp(pressed[1] - static_cast<float>(c.dx),
                                              kTelevisionMinY, kTelevisionMaxY);
        EXPECT_FLOAT_EQ(held[0], x);
        EXPECT_FLOAT_EQ(held[1], y);
        EXPECT_FLOAT_EQ(held[2], pressed[2]);
        for (size_t f = 14; f <= 60; ++f) {
            EXPECT_EQ(turns[f], held) << "held still at frame " << f;
        }
        // Let go, the sway takes it back into the table's range within a frame or two.
        bool swaying = false;
        for (size_t f = 63; f < turns.size(); ++f) {
            swaying = swaying || (turns[f] != held && turns[f][1] > kTelevisionMinY &&
                                  turns[f][1] < kTelevisionMaxY);
        }
        EXPECT_TRUE(swaying);
    }
}

// The sway table: 218 rows in time order from 0 to about 9 s, each turn within the drag limits.
TEST(TelevisionKeys, TheSwayTableStaysInOrderAndInLimits) {
    EXPECT_EQ(kTelevisionKeys[0].seconds, 0.0f);
    EXPECT_EQ(kTelevisionKeys[0].y, 332.0f);
    EXPECT_GT(kTelevisionKeys[kTelevisionKeyCount - 1].seconds, 8.9f);
    for (size_t i = 0; i < kTelevisionKeyCount; ++i) {
        const STelevisionKey& key = kTelevisionKeys[i];
        if (i > 0) {
            EXPECT_GE(key.seconds, kTelevisionKeys[i - 1].seconds) << i;
        }
        EXPECT_GE(key.x, kTelevisionMinX) << i;
        EXPECT_LE(key.x, kTelevisionMaxX) << i;
        EXPECT_GE(key.y, kTelevisionMinY) << i;
        EXPECT_LE(key.y, kTelevisionMaxY) << i;
        EXPECT_EQ(key.z, 344.0f) << i;
    }
}

// On a cabinet (protocol 3, platform-sim): coins inserted at the cabinet show within one poll
// with the coin sound; Play then appears and buys a game, which the platform charges once.
class FrontEndCabinetTest : public FrontEndTest {
protected:
    SGameSessionOptions SessionOptions() override {
        m_Simulator = std::make_unique<platformtest::Simulator>(3);
        SGameSessionOptions options = LocalPlatform();
        options.buildKeys[10] = 3;  // key "11": the TCP protocol 3
        options.platformPort = m_Simulator->Port();
        return options;
    }
    void TearDown() override {
        FrontEndTest::TearDown();
        m_Simulator.reset();
    }
    std::unique_ptr<platformtest::Simulator> m_Simulator;
};

TEST_F(FrontEndCabinetTest, CoinsShowWithinOnePollAndBuyAGame) {
    ASSERT_EQ(g_PlatformCommunicationProtocols.GetProtocol(), 3);
    g_GameSettings.SetPriceOfPlay(0, 50);
    struct SCoin {
        int32_t frame;
        int32_t pence;
        uint64_t insertedAt = 0;
        uint64_t heardAt = 0;
    };
    SCoin coins[] = {{30, 20}, {80, 30}};
    CSound* coinIn = FindSound("CoinIn", 0);
    int32_t frames = 0;
    int32_t playShownAt = -1;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        ++frames;
        for (SCoin& coin : coins) {
            if (frames == coin.frame) {
                m_Simulator->Control("coin " + std::to_string(coin.pence));
                coin.insertedAt = EngineClock::Now();
            } else if (coin.insertedAt != 0 && coin.heardAt == 0 && coinIn->IsPlaying()) {
                coin.heardAt = EngineClock::Now();
            }
        }
        CNode2D* play = FindNode2D("PlayButton", 0);
        if (playShownAt < 0 && play->IsVisible()) {
            playShownAt = frames;
        }
    });
    const bool bought = Run(Click(140, kPlay), 10.0);
    g_VideoDevice.RemoveFrameHook(hook);
    EXPECT_TRUE(bought);
    for (const SCoin& coin : coins) {
        SCOPED_TRACE(coin.pence);
        ASSERT_NE(coin.heardAt, 0u) << "the coin sound";
        const double seconds = static_cast<double>(coin.heardAt - coin.insertedAt) / 1e9;
        EXPECT_LE(seconds, 1.1) << "one poll";
    }
    EXPECT_GT(playShownAt, coins[1].frame) << "Play only once the credit reaches the price";
    const auto [credit, bank] = m_Simulator->State();
    EXPECT_EQ(credit, 0);
    EXPECT_EQ(bank, 0);
}

// A cabinet's quick click on Play buys the game as before: the press stays for its frame.
TEST_F(FrontEndCabinetTest, AQuickClickOnPlayBuysAGame) {
    g_GameSettings.SetPriceOfPlay(0, 50);
    m_Simulator->Control("coin 50");
    EXPECT_TRUE(Run(QuickClickAt(60, kPlay.x, kPlay.y), 6.0));
    const auto [credit, bank] = m_Simulator->State();
    EXPECT_EQ(credit, 0);
    EXPECT_EQ(bank, 0);
}

// On the shipped assets (GB_GAME_DATA names the folder of the built archives): the options
// screen and the rules screen as a player sees them, saved as PNGs to look at.
TEST(FrontEndAssets, OptionsAndRulesScreensOnTheShippedAssets) {
    const char* built = std::getenv("GB_GAME_DATA");
    if (built == nullptr || *built == '\0') {
        GTEST_SKIP() << "GB_GAME_DATA is not set (the built archives' folder)";
    }
    GameSession session("frontend-assets", LocalPlatform());
    for (const char* name : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
        std::filesystem::create_symlink(std::filesystem::path(built) / name,
                                        session.Folder() / name);
    }
    g_VideoDevice.clearColour = 0xFF000000u;
    InstallMediaFactory();
    InstallNode3DFrameHooks(g_VideoDevice);  // 3D callbacks run in the frame cycle
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    ASSERT_TRUE(InitialiseGameScene());
    g_GameSettings.SetPriceOfPlay(0, 50);
    g_PlatformCommunicationProtocols.AddCredit(30);
    g_PlatformCommunicationProtocols.AddBank(150);

    const std::string folder = std::filesystem::current_path().parent_path().string();
    const std::string optionsShot = folder + "/frontend-options.png";
    const std::string rulesShot = folder + "/frontend-rules.png";
    std::vector<uint32_t> options;
    std::vector<uint32_t> rules;
    int32_t frames = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        ++frames;
        if (frames == 30) {
            g_VideoDevice.RequestScreenshot(optionsShot.c_str());
        } else if (frames == 31) {
            options = g_VideoDevice.LastFrame();
        } else if (frames == 70) {
            g_VideoDevice.RequestScreenshot(rulesShot.c_str());
        } else if (frames == 71) {
            rules = g_VideoDevice.LastFrame();
        } else if (frames == 100) {
            CEng::RequestQuit();
        }
    });
    std::vector<SInputStep> steps = ClickAt(40, kInfo.x, kInfo.y);
    for (const SInputStep& s : ClickAt(80, kRulesReturn.x, kRulesReturn.y)) {
        steps.push_back(s);
    }
    InputScript script(steps);
    EXPECT_FALSE(RunFrontEnd());
    g_VideoDevice.RemoveFrameHook(hook);
    CEng::ClearQuitRequest();
    ASSERT_EQ(options.size(), 800u * 600u);
    ASSERT_EQ(rules.size(), 800u * 600u);
    // The pictures fill both screens, and the two screens differ over most of the frame.
    int32_t black = 0;
    int32_t different = 0;
    for (size_t i = 0; i < options.size(); ++i) {
        black += (options[i] & 0xFFFFFFu) == 0 ? 1 : 0;
        different += (options[i] & 0xFFFFFFu) != (rules[i] & 0xFFFFFFu) ? 1 : 0;
    }
    EXPECT_LT(black, 800 * 600 / 10);
    EXPECT_GT(different, 800 * 600 / 2);
    // The button resets keep the pictures' regions of the texture pack.
    for (const char* name : {"PlayButton", "InfoButton", "GVB-MainTitle#2"}) {
        const CNode2D* node = FindNode2D(name, 0);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->inPack == 0 || node->sourceRect.right > node->sourceRect.left) << name;
    }
    for (CNode2D* node : GameNodes2D) {
        delete node;
    }
    GameNodes2D.clear();
    ReleaseGameScene();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
}

// On the shipped assets: the television stands on the options screen in front of the camera,
// on screen at the left where it can be grabbed, and is really drawn (hiding it changes most of
// its area); before any game the points drums and the prize-round offer stay out of sight.
TEST(FrontEndAssets, TelevisionIsSeenOnTheOptionsScreen) {
    const char* built = std::getenv("GB_GAME_DATA");
    if (built == nullptr || *built == '\0') {
        GTEST_SKIP() << "GB_GAME_DATA is not set (the built archives' folder)";
    }
    GameSession session("frontend-television", LocalPlatform());
    for (const char* name : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
        std::filesystem::create_symlink(std::filesystem::path(built) / name,
                                        session.Folder() / name);
    }
    g_VideoDevice.clearColour = 0xFF000000u;
    InstallMediaFactory();
    InstallNode3DFrameHooks(g_VideoDevice);
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    ASSERT_TRUE(InitialiseGameScene());

    const std::string shot =
        std::filesystem::current_path().parent_path().string() + "/frontend-television.png";
    const std::string hidden = std::filesystem::current_path().string() + "/without-set.png";
    CNode3D* tv = FindNode3D("TV", 0);
    ASSERT_NE(tv, nullptr);
    bool projected = false;
    SRect bounds{};
    float eye[3] = {};
    std::vector<uint32_t> withSet;
    std::vector<uint32_t> withoutSet;
    std::vector<int32_t> drumsShown;
    int32_t frames = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        ++frames;
        if (frames == 48) {
            g_VideoDevice.RequestScreenshot(shot.c_str());
            ActiveCameraPose(eye, nullptr, nullptr);
            projected = ProjectNode3DBounds(tv, bounds);
            for (int32_t i = 0; i < 8; ++i) {
                const CNode3D* drum = FindNode3D("PointsSpindle", i);
                if (drum != nullptr && drum->IsVisible()) {
                    drumsShown.push_back(i);
                }
            }
        } else if (frames == 49) {
            withSet = g_VideoDevice.LastFrame();
            tv->SetVisible(false);
            g_VideoDevice.RequestScreenshot(hidden.c_str());
        } else if (frames == 50) {
            withoutSet = g_VideoDevice.LastFrame();
            tv->SetVisible(true);
        } else if (frames == 52) {
            CEng::RequestQuit();
        }
    });
    EXPECT_FALSE(RunFrontEnd());
    g_VideoDevice.RemoveFrameHook(hook);
    CEng::ClearQuitRequest();

    EXPECT_NEAR(eye[1], 130.8f, 0.01f) << "the front end's camera, not the scene's first one";
    EXPECT_NEAR(eye[2], -305.6f, 0.01f);
    ASSERT_TRUE(projected) << "the set is visible and wholly in front of the camera";
    EXPECT_GE(bounds.left, 0);
    EXPECT_GE(bounds.top, 0);
    EXPECT_LE(bounds.right, 400) << "the left half of the screen";
    EXPECT_LE(bounds.bottom, 600);
    EXPECT_GE(bounds.right - bounds.left, 120) << "big enough to watch";
    // The grab area holds the middle of the set.
    const int32_t middleX = (bounds.left + bounds.right) / 2;
    const int32_t middleY = (bounds.top + bounds.bottom) / 2;
    EXPECT_TRUE(middleX >= kTelevisionGrabLeft && middleX <= kTelevisionGrabRight &&
                middleY >= kTelevisionGrabTop && middleY <= kTelevisionGrabBottom)
        << middleX << "," << middleY;
    ASSERT_EQ(withSet.size(), 800u * 600u);
    ASSERT_EQ(withoutSet.size(), 800u * 600u);
    int32_t area = 0;
    int32_t changed = 0;
    for (int32_t y = std::max(bounds.top, 0); y <= std::min(bounds.bottom, 599); ++y) {
        for (int32_t x = std::max(bounds.left, 0); x <= std::min(bounds.right, 799); ++x) {
            const size_t i = static_cast<size_t>(y) * 800u + static_cast<size_t>(x);
            ++area;
            changed += (withSet[i] & 0xFFFFFFu) != (withoutSet[i] & 0xFFFFFFu) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, area / 3) << "the set is drawn over the options screen";
    EXPECT_TRUE(drumsShown.empty()) << "drum " << drumsShown.front() << " shown";
    EXPECT_EQ(CurrentGame.PrizeRoundOffered, 0);
    EXPECT_FALSE(InGameDisplayRunning());

    for (CNode2D* node : GameNodes2D) {
        delete node;
    }
    GameNodes2D.clear();
    ReleaseGameScene();
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
}
