// The bonus table's test scene, shared by the bonus tests: a game session on the headless
// renderer in virtual time with the game's scene built (without the shipped archives) and the
// bonus pieces given stand-in models of the real pieces' sizes (a disc 10 across and 1 thick, a
// card 10 x 12.5 and 0.6 thick, lying in the xz plane as the real models do).
//
// RunBonus plays a game through PlayGame as a player would: at the first number stop the hook
// steers the game onto a bonus (the record is set between frames, as play does), forces the
// draw of the wanted mini-game by the random generator's state, lets `player` act at the start
// of every frame of the mini-game (simulated presses or clicks injected into g_Input), and
// records what the player would see and what the frame applied.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/Journal.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusFrame.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/QuestionDatabase.h"
#include "support/GameHarness.h"
#include "support/GameScene.h"
#include "support/TestSupport.h"

namespace bonustest {

inline double NowSeconds() {
    return static_cast<double>(EngineClock::Now()) / 1e9;
}

// A box in DirectX text format, `width` on x, `thickness` on y, `depth` on z, centred on the
// origin; the face (material 0) is the -y side, as on the real pieces.
inline std::string BoxMesh(float width, float thickness, float depth) {
    const float x = width / 2, y = thickness / 2, z = depth / 2;
    const float v[8][3] = {{-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z},
                           {-x, y, -z},  {x, y, -z},  {x, y, z},  {-x, y, z}};
    // Two triangles per side: bottom (the face), top, then the four edges.
    const int faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                              {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}};
    std::string text = "xof 0303txt 0032\n\nMesh Box {\n 8;\n";
    char line[128];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(line, sizeof(line), " %f;%f;%f;%s\n", v[i][0], v[i][1], v[i][2],
                      i == 7 ? ";" : ",");
        text += line;
    }
    text += " 12;\n";
    for (int i = 0; i < 12; ++i) {
        std::snprintf(line, sizeof(line), " 3;%d,%d,%d;%s\n", faces[i][0], faces[i][1], faces[i][2],
                      i == 11 ? ";" : ",");
        text += line;
    }
    text += " MeshMaterialList {\n  2;\n  12;\n";
    for (int i = 0; i < 12; ++i) {
        text += i < 2 ? "  0" : "  1";
        text += i == 11 ? ";;\n" : ",\n";
    }
    text +=
        "  Material {\n   1.0;1.0;1.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n"
        "  Material {\n   0.4;0.2;0.6;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n"
        " }\n MeshTextureCoords {\n  8;\n";
    const float uv[8][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 8; ++i) {
        std::snprintf(line, sizeof(line), "  %f;%f;%s\n", uv[i][0], uv[i][1], i == 7 ? ";" : ",");
        text += line;
    }
    text += " }\n}\n";
    return text;
}

// A slower machine: the board's decorations then draw nothing from the game's generator.
inline testsupport::SGameSessionOptions BonusSessionOptions(uint32_t seed) {
    return testsupport::EnvironmentSession(seed, 41);
}

// The scene with stand-in pieces. Construct inside a test.
class BonusScene {
public:
    // With `shipped` and GB_GAME_DATA naming the built archives, the scene is the real one.
    explicit BonusScene(const std::string& name, uint32_t seed = 20261213, bool shipped = false)
        : m_Session(name, BonusSessionOptions(seed)) {
        m_Shipped = shipped && testsupport::UseShippedArchives(std::filesystem::current_path());
        if (!m_Shipped) {
            testsupport::WriteOneQuestionDatabase();
        }
        EXPECT_TRUE(InitialiseGameScene());
        testsupport::WriteBytes("disc.x", Bytes(BoxMesh(10.0f, 1.0f, 10.0f)));
        testsupport::WriteBytes("card.x", Bytes(BoxMesh(10.0f, 0.6f, 12.5f)));
        // The board's segments and the sign: cubes where the models are missing.
        CNode3D* axis = g_MediaLibrary.FindNode3D("Board", 0);
        for (int32_t i = 0; i < kSegmentCount; ++i) {
            CNode3D* segment = g_MediaLibrary.FindNode3D("BoardSegment", i);
            if (segment != nullptr && !segment->HasSceneNode()) {
                EXPECT_TRUE(segment->Create(CNode3D::kKindCube, axis, nullptr, nullptr, nullptr));
            }
        }
        if (CNode3D* sign = g_MediaLibrary.FindNode3D("QuestionSegment", 0);
            sign != nullptr && !sign->HasSceneNode()) {
            EXPECT_TRUE(sign->Create(CNode3D::kKindCube, nullptr, nullptr, nullptr, nullptr));
            sign->SetVisible(false);
        }
        GiveStandIns(EBonusPieces::Discs, "disc.x");
        GiveStandIns(EBonusPieces::Cards, "card.x");
    }
    ~BonusScene() {
        ClearSimulatedPress();
        for (CNode2D* node : GameNodes2D) {
            delete node;
        }
        GameNodes2D.clear();
    }

    testsupport::GameSession& Session() { return m_Session; }
    bool Shipped() const { return m_Shipped; }

private:
    static std::vector<uint8_t> Bytes(const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    static void GiveStandIns(EBonusPieces pieces, const char* model) {
        const std::string path = (std::filesystem::current_path() / model).string();
        for (int32_t i = 0; i < PieceCount(pieces); ++i) {
            CNode3D* node = g_MediaLibrary.FindNode3D(PieceItemName(pieces), i);
            ASSERT_NE(node, nullptr) << i;
            if (!node->HasSceneNode()) {
                ASSERT_TRUE(node->LoadModel(path.c_str(), nullptr, nullptr)) << i;
                node->SetVisible(false);
            }
        }
    }

    testsupport::GameSession m_Session;
    bool m_Shipped = false;
};

// Makes the next CEng::Random(n) give `want`.
inline void ForceNextDraw(uint32_t n, uint32_t want) {
    for (uint32_t state = 1;; ++state) {
        CEng::SetRandomState(state);
        if (CEng::Random(n) == want) {
            CEng::SetRandomState(state);
            return;
        }
    }
}

struct SItemSpot {
    float x = 0;
    float y = 0;
    bool present = false;
};
using ItemSpots = std::array<SItemSpot, kTossedItemCount>;

inline ItemSpots DisplayItemSpots() {
    ItemSpots spots{};
    for (size_t i = 0; i < kTossedItems.size(); ++i) {
        if (CNode2D* node = FindNode2D(kTossedItems[i].name, kTossedItems[i].index)) {
            spots[i] = {node->x, node->y, true};
        }
    }
    return spots;
}

// What one bonus looked like from outside.
struct SBonusRun {
    bool entered = false;     // the mini-game's state was reached
    bool finished = false;    // the frame handed on
    SCurrentGame before;      // the record as the bonus began
    SCurrentGame handedBack;  // the record when the mini-game handed back
    SCurrentGame after;       // the record as the frame handed on
    std::string panel;        // the result panel's text ("" for none)
    ItemSpots spotsBefore{};
    ItemSpots spotsAfter{};
    bool itemsAwayDuringGame = true;     // every display item was off the screen during the game
    std::vector<PlayState> statesAfter;  // the states of the frames after the hand-on
    double gameSeconds = 0;
};

// Plays to the first number stop, sets up the record with `prepare`, offers the bonus and plays
// `game` with `player` called at the start of every frame of the mini-game (before its step).
// After the frame hands on, `framesAfter` more frames run.
inline SBonusRun RunBonus(PlayState game, const std::function<void(SCurrentGame&)>& prepare,
                          const std::function<void()>& player, int32_t framesAfter = 0,
                          const std::function<void()>& atGameStart = nullptr) {
    SBonusRun run;
    enum class Phase { ToStop, InBonus, After } phase = Phase::ToStop;
    int32_t after = 0;
    double gameStart = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        switch (phase) {
            case Phase::ToStop:
                if (CurrentGame.State != PlayState::NumberStop) {
                    return;
                }
                prepare(CurrentGame);
                run.before = CurrentGame;
                run.spotsBefore = DisplayItemSpots();
                CurrentGame.State = PlayState::Bonus;
                ForceNextDraw(kBonusGameCount,
                              static_cast<uint32_t>(StateNumber(game) - kFirstBonusGame));
                phase = Phase::InBonus;
                return;
            case Phase::InBonus:
                if (CurrentGame.State == game) {
                    if (!run.entered) {
                        run.entered = true;
                        gameStart = NowSeconds();
                        if (atGameStart) {
                            atGameStart();
                        }
                    }
                    for (size_t i = 0; i < kTossedItems.size(); ++i) {
                        CNode2D* node = FindNode2D(kTossedItems[i].name, kTossedItems[i].index);
                        if (node != nullptr && node->y > -50.0f && node->y < 650.0f &&
                            NowSeconds() - gameStart > 1.0) {
                            run.itemsAwayDuringGame = false;
                        }
                    }
                    player();
                    return;
                }
                if (run.entered && run.gameSeconds == 0 && CurrentGame.State == PlayState::Bonus) {
                    run.gameSeconds = NowSeconds() - gameStart;
                    run.handedBack = CurrentGame;
                }
                if (run.entered && CurrentGame.State != PlayState::Bonus) {
                    run.finished = true;
                    run.after = CurrentGame;
                    run.spotsAfter = DisplayItemSpots();
                    run.panel = LastResultText();
                    phase = Phase::After;
                }
                break;
            case Phase::After:
                run.statesAfter.push_back(CurrentGame.State);
                break;
        }
        if (phase == Phase::After && after++ >= framesAfter) {
            CEng::RequestQuit();
        }
        // A bonus that never ends fails the test rather than hanging it.
        if (NowSeconds() > 600.0) {
            CEng::RequestQuit();
        }
    });
    PlayGame();
    g_VideoDevice.RemoveFrameHook(hook);
    ClearSimulatedPress();
    CEng::ClearQuitRequest();
    return run;
}

// The record's fields the game set up for the bonus: a board position, a score, and question
// values that every question segment suits.
inline std::function<void(SCurrentGame&)> Prepare(int32_t score, int32_t position = 10) {
    return [score, position](SCurrentGame& game) {
        game.Score = score;
        game.Position = position;
        game.BonusGamesLeft = 2;
        game.QuestionsAsked = 3;
        game.QuestionValueMin = 0;
        game.QuestionValueMax = 10000;
    };
}

// Checks that the seventeen display items came back to where they stood (whole numbers).
inline void ExpectItemsBack(const SBonusRun& run) {
    for (size_t i = 0; i < kTossedItems.size(); ++i) {
        SCOPED_TRACE(std::string(kTossedItems[i].name) + " " +
                     std::to_string(kTossedItems[i].index));
        ASSERT_TRUE(run.spotsBefore[i].present);
        EXPECT_EQ(run.spotsAfter[i].x, std::trunc(run.spotsBefore[i].x));
        EXPECT_EQ(run.spotsAfter[i].y, std::trunc(run.spotsBefore[i].y));
    }
    EXPECT_TRUE(run.itemsAwayDuringGame) << "the display items stayed on screen";
}

// A left click at a point, as the window would report it: press now, release next frame.
class Clicker {
public:
    void Frame() {
        if (m_Release) {
            g_Input.OnMouse(CInput::MouseEvent::LeftRelease, m_X, m_Y);
            m_Release = false;
        }
    }
    void Click(int32_t x, int32_t y) {
        g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
        m_X = x;
        m_Y = y;
        m_Release = true;
    }

private:
    bool m_Release = false;
    int32_t m_X = 0;
    int32_t m_Y = 0;
};

}  // namespace bonustest

namespace bonustest {

// A player that works through a list of steps: a press of a piece, or a wait until something the
// player can see holds.
class StepPlayer {
public:
    struct SStep {
        EBonusPieces pieces = EBonusPieces::Discs;
        int32_t press = -1;  // the piece to press, or -1 for a wait
        std::function<bool()> until;
    };
    void Press(EBonusPieces pieces, int32_t index) { m_Steps.push_back({pieces, index, nullptr}); }
    void WaitUntil(std::function<bool()> until) {
        m_Steps.push_back({EBonusPieces::Discs, -1, std::move(until)});
    }
    void Frame() {
        if (m_Next >= m_Steps.size()) {
            return;
        }
        SStep& step = m_Steps[m_Next];
        if (step.press >= 0) {
            PressPieceForPlayer(step.pieces, step.press);
            ++m_Next;
        } else if (step.until()) {
            ++m_Next;
        }
    }
    bool Done() const { return m_Next >= m_Steps.size(); }

private:
    std::vector<SStep> m_Steps;
    size_t m_Next = 0;
};

// The journal's count of offers of one game.
inline int32_t OffersCounted(const char* game) {
    const std::vector<SJournalEntry>* entries = g_Journal.GetEntries("BonusOffered");
    if (entries == nullptr) {
        return 0;
    }
    for (const SJournalEntry& entry : *entries) {
        if (entry.subName == game) {
            return entry.value;
        }
    }
    return 0;
}

}  // namespace bonustest
