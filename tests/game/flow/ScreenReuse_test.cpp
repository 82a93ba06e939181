// Screens that show a panel, a table or a set of items a second time in a run look as they did
// the first time: one run on the shipped archives (GB_GAME_DATA; scene_assets_test.sh builds
// them) plays three games with a bonus offer each (games A, B, then A again), a fourth with the
// prize round, a congratulations screen and a new top entry in the high-score table, and checks
// each reused surface against its clean first use:
//   - the instruction panel of game A's second offer holds exactly the pixels of its first;
//   - the prize round's instruction panel shows the panel's own clean picture;
//   - the offer panel and its buttons leave the screen after the offer is taken;
//   - the congratulations amount stands at the screen's centre;
//   - the high-score table after the entry (its rows drawn into items the prize round showed
//     cards in) draws every row whole, at the place the same row took on the table's first use.
// Frames of each are saved beside the test program's folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaFactory.h"
#include "engine/core/Eng.h"
#include "engine/services/HighScores.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/HighScoreScreens.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusFrame.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PrizeRound.h"
#include "game/play/PrizeRoundDriver.h"
#include "support/GameHarness.h"

namespace {

namespace fs = std::filesystem;
using testsupport::GameSession;

constexpr int32_t kTableRows = 10;
constexpr double kRowsSlidIn = 2.3;  // seconds: the rows slide up in 2

struct SPixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> argb;
    bool operator==(const SPixels&) const = default;
};

// The picture a node shows, as it shows it.
SPixels PixelsOf(CNode2D* node) {
    SPixels pixels;
    int32_t pitch = 0;
    const uint8_t* bits = node != nullptr ? node->LockPixels(&pitch) : nullptr;
    if (bits == nullptr) {
        return pixels;
    }
    pixels.width = node->imageWidth;
    pixels.height = node->imageHeight;
    for (int32_t y = 0; y < pixels.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(y) * pitch);
        pixels.argb.insert(pixels.argb.end(), row, row + pixels.width);
    }
    node->UnlockPixels();
    return pixels;
}

// How many pixels of two pictures of one size differ.
int32_t Differing(const SPixels& a, const SPixels& b) {
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    int32_t count = 0;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        count += a.argb[i] != b.argb[i] ? 1 : 0;
    }
    return count;
}

// Makes the next CEng::Random(n) give `want`.
void ForceNextDraw(uint32_t n, uint32_t want) {
    for (uint32_t state = 1;; ++state) {
        CEng::SetRandomState(state);
        if (CEng::Random(n) == want) {
            CEng::SetRandomState(state);
            return;
        }
    }
}

// Where each row of the table is drawn, and whether it is drawn whole.
struct SRowPlace {
    bool shown = false;
    SRect rect{};
    bool whole = false;
};
using TablePlaces = std::array<SRowPlace, 3 * kTableRows>;

TablePlaces TableNow() {
    TablePlaces places{};
    for (int32_t i = 0; i < 3 * kTableRows; ++i) {
        const CNode2D* node = FindNode2D("Dynamic2D", i);
        if (node == nullptr || !node->IsVisible() || !node->HasPicture()) {
            continue;
        }
        SRowPlace& place = places[static_cast<size_t>(i)];
        place.shown = true;
        place.rect = node->screenRect;
        place.whole = node->screenRect.right - node->screenRect.left == node->imageWidth &&
                      node->screenRect.bottom - node->screenRect.top == node->imageHeight;
    }
    return places;
}

class ScreenReuseAssets : public ::testing::Test {
protected:
    void SetUp() override {
        const char* built = std::getenv("GB_GAME_DATA");
        if (built == nullptr || *built == '\0') {
            GTEST_SKIP() << "GB_GAME_DATA is not set (scene_assets_test.sh builds the assets)";
        }
        // A slower machine: no decoration draws from the game's generator, so a draw can be
        // steered, and the prize round skips its camera flight.
        testsupport::SGameSessionOptions options;
        options.createEnvironment = true;
        options.attachPlatform = true;
        options.userKeys = {{"PlatformPerformanceLevel", "41"}};
        m_Session = std::make_unique<GameSession>("screen-reuse", options);
        for (const char* archive : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
            fs::create_symlink(fs::path(built) / archive, m_Session->Folder() / archive);
        }
        g_VideoDevice.clearColour = 0xFF000000u;
        InstallMediaFactory();
        InstallNode3DFrameHooks(g_VideoDevice);
        SetDefaultArchive("data2.dpk");
        SetArchivePassword(GetGameArchivePassword().c_str());
        ASSERT_TRUE(InitialiseGameScene());
    }
    void TearDown() override {
        ClearSimulatedPress();
        CEng::ClearQuitRequest();
        m_Session.reset();
    }

    void Save(const std::string& name) {
        std::printf("screenshot %s\n", m_Session->SaveNextFrame("reuse-" + name).c_str());
    }

    // One game that is steered into bonus game `game` at its first number stop; returns the
    // instruction panel's picture as the offer shows it. The game is then given up.
    SPixels OfferBonus(PlayState game, const std::string& shot) {
        SPixels panel;
        bool offered = false;
        int32_t shownFrames = 0;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            if (!offered) {
                if (CurrentGame.State != PlayState::NumberStop) {
                    return;
                }
                CurrentGame.Score = 0;  // no high-score entry after the game
                CurrentGame.Position = 12;
                CurrentGame.BonusGamesLeft = 2;
                CurrentGame.State = PlayState::Bonus;
                ForceNextDraw(kBonusGameCount,
                              static_cast<uint32_t>(StateNumber(game) - kFirstBonusGame));
                offered = true;
                return;
            }
            if (CurrentGame.State != PlayState::Bonus || BonusFrameStep() != 1) {
                return;
            }
            ++shownFrames;
            if (shownFrames == 1) {
                panel = PixelsOf(FindNode2D("InstructionPanel", 0));
            } else if (shownFrames == 20) {
                Save(shot);  // the panel has faded in
            } else if (shownFrames == 22) {
                CEng::RequestQuit();
            }
        });
        PlayGame();
        g_VideoDevice.RemoveFrameHook(hook);
        CEng::ClearQuitRequest();
        EXPECT_GE(shownFrames, 22) << shot;
        return panel;
    }

    // The table from the front end: where its rows come to rest.
    TablePlaces TableFromFrontEnd() {
        TablePlaces places{};
        const double start = prizetest::NowSeconds();
        bool left = false;
        const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
            if (!left && prizetest::NowSeconds() - start > kRowsSlidIn) {
                places = TableNow();
                Save("table-first");
                SimulatePress("HighScoreReturn", 0);
                left = true;
            }
        });
        ShowHighScores(-1);
        g_VideoDevice.RemoveFrameHook(hook);
        return places;
    }

    std::unique_ptr<GameSession> m_Session;
};

TEST_F(ScreenReuseAssets, PanelsTablesAndItemsLookOnTheirSecondUseAsOnTheirFirst) {
    // Clean first uses: the instruction panel's picture, and the table (with a full list of
    // entries) before any game has drawn into the items it shares.
    CNode2D clean;
    ASSERT_TRUE(clean.Load(kInstructionPanelPicture));
    const SPixels cleanPanel = PixelsOf(&clean);
    ASSERT_GT(cleanPanel.width, 0);
    g_HighScores.Clear();
    for (int32_t i = 0; i < kTableRows; ++i) {
        g_HighScores.Add("GHOUL", 1000 - 50 * i, 0);
    }
    const TablePlaces firstTable = TableFromFrontEnd();
    for (int32_t i = 0; i < 3 * kTableRows; ++i) {
        ASSERT_TRUE(firstTable[static_cast<size_t>(i)].shown) << "row item " << i;
        EXPECT_TRUE(firstTable[static_cast<size_t>(i)].whole) << "row item " << i;
    }

    // Bonus offers: game A, game B, game A again.
    const SPixels satanFirst = OfferBonus(PlayState::SimpleSatan, "satan-first");
    const SPixels phantoms = OfferBonus(PlayState::PhantomsPath, "phantoms");
    const SPixels satanAgain = OfferBonus(PlayState::SimpleSatan, "satan-again");
    ASSERT_GT(satanFirst.width, 0);
    EXPECT_GT(Differing(satanFirst, phantoms), 0) << "each game has instructions of its own";
    EXPECT_EQ(Differing(satanFirst, satanAgain), 0)
        << "the panel kept the text of an earlier offer";

    // The prize round, its offer taken, the congratulations, then a new top entry.
    SPixels prizePanel;
    bool memorised = false;
    bool taken = false;
    bool tossed = false;
    bool congratulated = false;
    int32_t prizeCentre = -1;
    int32_t enterFrames = 0;
    double tableStart = -1;
    TablePlaces afterEntry{};
    bool tableSeen = false;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        const std::string& screen = CurrentScreen();
        if (screen == "highscore-entry" || screen == "nameentry") {
            // The game was ended at its congratulations: the name entry runs as after any game.
            CEng::ClearQuitRequest();
            if (++enterFrames == 12) {
                const CNode2D* enter = FindNode2D("HighScoreButton", 27);
                ASSERT_NE(enter, nullptr);
                prizetest::Click(static_cast<int32_t>(enter->x), static_cast<int32_t>(enter->y));
            }
        } else if (screen == "highscores") {
            if (tableStart < 0) {
                tableStart = prizetest::NowSeconds();
            } else if (!tableSeen && prizetest::NowSeconds() - tableStart > kRowsSlidIn) {
                afterEntry = TableNow();
                Save("table-after-entry");
                tableSeen = true;
                CEng::RequestQuit();
            }
        }
    });
    const prizetest::SRoundResult round = prizetest::PlayPrizeRound(
        {0, 3, 6, 8, 9},
        [&](const prizetest::SRoundFrame& f) {
            CurrentGame.Score = 5000;  // above every entry
            if (f.phase == EPrizeStep::Memorise && f.phaseSeconds > 2.2 && !memorised) {
                prizePanel = PixelsOf(FindNode2D("InstructionPanel", 0));
                Save("prize-instructions");
                memorised = true;
            } else if (f.phase == EPrizeStep::TakeOrLeave && f.phaseSeconds > 1.2 && !taken) {
                prizetest::Click(kTakeButtonAt.x, kTakeButtonAt.y);
                taken = true;
            } else if (f.phase == EPrizeStep::Finish && f.phaseSeconds > 2.0 && !tossed) {
                // Thrown off the screen: nothing of the offer hangs over the cards.
                for (int32_t item : {kOfferPanelItem, kTakeButtonItem, kLeaveButtonItem}) {
                    const CNode2D* node = FindNode2D(kPrizeRoundItems, item);
                    ASSERT_NE(node, nullptr);
                    const bool away = !node->IsVisible() || node->y < -100.0f || node->y > 700.0f ||
                                      node->x < -150.0f || node->x > 950.0f;
                    EXPECT_TRUE(away)
                        << "offer item " << item << " at " << node->x << ", " << node->y;
                }
                Save("prize-after-take");
                tossed = true;
            }
        },
        [&](PlayState state, int32_t frames) {
            if (state != PlayState::Congratulations || congratulated || frames < 60) {
                return;
            }
            // The prize's picture: its lettering's middle column against the screen's centre.
            for (CNode2D* node : GameNodes2D) {
                if (!node->IsVisible() || node->x != 297.0f) {
                    continue;
                }
                const SPixels picture = PixelsOf(node);
                int32_t left = picture.width;
                int32_t right = -1;
                for (int32_t y = 0; y < picture.height; ++y) {
                    for (int32_t x = 0; x < picture.width; ++x) {
                        if ((picture.argb[static_cast<size_t>(y * picture.width + x)] >> 24) >
                            128) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                    }
                }
                if (right >= left) {
                    prizeCentre = node->screenRect.left + (left + right) / 2;
                }
            }
            Save("congratulations");
            congratulated = true;
            CEng::RequestQuit();
        });
    g_VideoDevice.RemoveFrameHook(hook);

    EXPECT_EQ(round.endedIn, PlayState::Congratulations);
    ASSERT_TRUE(memorised);
    EXPECT_EQ(Differing(prizePanel, cleanPanel), 0)
        << "the prize round's panel shows another screen's text";
    EXPECT_TRUE(tossed);
    EXPECT_NEAR(prizeCentre, 400, 12) << "the amount stands off the screen's centre";

    ASSERT_TRUE(tableSeen);
    EXPECT_EQ(CHighScores::GetScore(g_HighScores.GetEntry(0)), 5000);
    for (int32_t i = 0; i < 3 * kTableRows; ++i) {
        SCOPED_TRACE("row item " + std::to_string(i));
        const SRowPlace& now = afterEntry[static_cast<size_t>(i)];
        const SRowPlace& first = firstTable[static_cast<size_t>(i)];
        ASSERT_TRUE(now.shown);
        EXPECT_TRUE(now.whole) << "drawn through a region of another picture";
        EXPECT_EQ(now.rect.top, first.rect.top);
        EXPECT_EQ(now.rect.bottom - now.rect.top, first.rect.bottom - first.rect.top);
    }
}

}  // namespace
