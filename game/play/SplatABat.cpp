/*
 * Runs the bat-splatting bonus game as a three-step machine that SplatABatStep advances once per
 * play-loop tick. SetUp lays out and faces the discs, draws the starting score and starts the game
 * timer. Play then moves bats, takes picks and redraws the score each tick until the timer runs
 * out. End waits for the loop's step timer, hides everything and hands the result back. All state
 * lives in the single g_Bats record, which the query functions read and SplatABatReset replaces
 * whole; score drawing borrows the shared font through CFontSettings, which puts the font back
 * when it goes out of scope.
 */
#include "game/play/SplatABat.h"

#include <array>
#include <memory>

#include "engine/assets/Text.h"
#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusDraws.h"
#include "game/play/BonusPieceFace.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

// SetUp is the zero value, so a default or reset record starts the game from its setup.
enum class EBatStep : int32_t { SetUp = 0, Playing = 1, End = 2 };

constexpr EBonusPieces kDiscs = EBonusPieces::Discs;
constexpr const char* kBatPicture = "Bat-Splat-Bonus.png";
constexpr float kPlaySeconds = 15.0f;
constexpr uint32_t kPopChance = 10;  // a down disc pops up when Random(10) is 0
// An up bat's time is RandomFloat(kUpSecondsRange, 1000) plus this base, started when it pops up.
constexpr float kUpSecondsRange = 1.0f;
constexpr float kUpSecondsBase = 0.5f;
// A splat is drawn turned by a random angle drawn with this range.
constexpr float kSplatTurnRange = 360.0f;

// The score text: "Dynamic2D" item 0, HoboTTF 24 in black with a white shadow.
constexpr const char* kScoreItem = "Dynamic2D";
constexpr float kScoreX = 453.0f;
constexpr float kScoreY = 97.0f;
constexpr const char* kFont = "HoboTTF";
constexpr int32_t kScoreSize = 24;
constexpr uint32_t kScoreColour = 0xFF000000u;
constexpr uint32_t kScoreShadow = 0xFFFFFFFFu;
constexpr int32_t kScoreShadowOffset = 2;
constexpr int32_t kGameLayer = 0;

// The "+10" and "-10" that float away from a picked disc.
constexpr uint32_t kGainColour = 0xFF00FF00u;
constexpr uint32_t kLossColour = 0xFFFF0000u;
constexpr float kFloatDistance = 50.0f;
constexpr float kFloatSeconds = 1.0f;

struct SSplatABat {
    EBatStep step = EBatStep::SetUp;
    int32_t hits = 0;
    // Starts at -1, which no hit count equals, so the first ShowScore after setup or reset always
    // draws.
    int32_t shownHits = -1;
    // Both arrays are indexed by disc item; a timer only matters while its disc's up flag is set.
    std::array<bool, kBatDiscs> up{};
    std::array<CTimer, kBatDiscs> upTimers;
    CTimer gameTimer;
};

SSplatABat g_Bats;

// Draws with the shared font in the given settings and puts its own back afterwards.
class CFontSettings {
public:
    // Saves every setting it touches before overriding them; shadow colour and offset are always
    // set to the score's, whether or not the shadow is switched on.
    CFontSettings(CText* font, int32_t size, uint32_t colour, bool shadow)
        : m_Font(font),
          m_Size(font->size),
          m_Colour(font->colour),
          m_Shadow(font->shadow),
          m_ShadowColour(font->shadowColour),
          m_ShadowX(font->shadowX),
          m_ShadowY(font->shadowY) {
        font->size = size;
        font->colour = colour;
        font->shadow = shadow;
        font->shadowColour = kScoreShadow;
        font->shadowX = kScoreShadowOffset;
        font->shadowY = kScoreShadowOffset;
    }
    ~CFontSettings() {
        m_Font->size = m_Size;
        m_Font->colour = m_Colour;
        m_Font->shadow = m_Shadow;
        m_Font->shadowColour = m_ShadowColour;
        m_Font->shadowX = m_ShadowX;
        m_Font->shadowY = m_ShadowY;
    }
    // Not copyable, so only one object restores a given saved set of settings.
    CFontSettings(const CFontSettings&) = delete;
    CFontSettings& operator=(const CFontSettings&) = delete;

private:
    CText* m_Font;
    int32_t m_Size;
    uint32_t m_Colour;
    bool m_Shadow;
    uint32_t m_ShadowColour;
    int32_t m_ShadowX;
    int32_t m_ShadowY;
};

// Redraws only when the count has changed; shownHits is updated before the node and font are
// looked up, so a missing node or font is not tried again until the count changes.
void ShowScore() {
    if (g_Bats.shownHits == g_Bats.hits) {
        return;
    }
    g_Bats.shownHits = g_Bats.hits;
    CNode2D* node = FindNode2D(kScoreItem, 0);
    CText* font = FindText(kFont, 0);
    if (node == nullptr || font == nullptr) {
        return;
    }
    CFontSettings settings(font, kScoreSize, kScoreColour, true);
    // The text shows points, not hits: the count times kBatPointsPerHit.
    font->DrawToNode(node, "%d points", g_Bats.hits * kBatPointsPerHit);
    node->x = kScoreX;
    node->y = kScoreY;
}

// "+10" rising or "-10" sinking from the picked disc, fading away.
void FloatChange(int32_t item, bool gain) {
    int32_t x = 0;
    int32_t y = 0;
    CText* font = FindText(kFont, 0);
    if (font == nullptr || !PieceScreenCentre(kDiscs, item, x, y)) {
        return;
    }
    auto node = std::make_unique<CNode2D>();
    {
        CFontSettings settings(font, kScoreSize, gain ? kGainColour : kLossColour, false);
        if (font->DrawToNode(node.get(), gain ? "+%d" : "-%d", kBatPointsPerHit) == nullptr) {
            return;
        }
    }
    const float from[3] = {static_cast<float>(x), static_cast<float>(y), 0.0f};
    // Screen y grows downwards, so a gain ends 50 pixels above where it starts and a loss 50
    // below.
    const float to[3] = {from[0], from[1] + (gain ? -kFloatDistance : kFloatDistance), 0.0f};
    node->x = from[0];
    node->y = from[1];
    node->opacity = 1.0f;
    node->SetVisible(true);
    node->AddEffect(CEffect::Create(EEffectKind::Move, from, to, kFloatSeconds));
    node->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.01f, kFloatSeconds, true, false, false));
    node->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    node->frameCallback = RunEffectsEachFrame;
    node->AddToLayers(kGameLayer);
    // Ownership passes to GameNodes2D, which keeps the node after this function returns.
    GameNodes2D.push_back(node.release());
}

void SetUp() {
    ResetPieceRecords(kDiscs);
    HidePieces(kDiscs);
    LayOutPieces(kDiscs, LayoutFirstItem(EBonusLayout::SplatGrid),
                 BonusLayout(EBonusLayout::SplatGrid), kSplatScale, false);
    for (int32_t item = 0; item < kBatDiscs; ++item) {
        SetPieceFace(kDiscs, item, kBatPicture);
    }
    g_Bats.hits = 0;
    g_Bats.shownHits = -1;
    g_Bats.up.fill(false);
    // Removing before adding leaves the score on the game layer once, even when a previous game
    // left it there.
    if (CNode2D* score = FindNode2D(kScoreItem, 0)) {
        ShowItemPlain(score);
        score->RemoveFromLayers(kGameLayer);
        score->AddToLayers(kGameLayer);
    }
    // Draws "0 points", because shownHits was just set to -1.
    ShowScore();
    StartTimerBar2();
    g_Bats.gameTimer.Start(kPlaySeconds);
    g_Bats.step = EBatStep::Playing;
}

// Bats go down when their time is up, and pop up at random on down discs.
void MoveBats() {
    // Counted before the pass, so kBatMostUp holds over every pop-up made in this pass.
    int32_t upCount = 0;
    for (bool up : g_Bats.up) {
        upCount += up ? 1 : 0;
    }
    for (int32_t item = 0; item < kBatDiscs; ++item) {
        const size_t i = static_cast<size_t>(item);
        if (g_Bats.up[i]) {
            if (g_Bats.upTimers[i].HasElapsed()) {
                // A bat that goes down does not free its slot until the next tick, because upCount
                // is not lowered here, and the continue keeps this disc from popping up again in
                // the same pass.
                g_Bats.up[i] = false;
                FlipPiece(kDiscs, item, false);
            }
            continue;
        }
        // The draw is made for every down disc, whether or not one more may come up.
        if (CEng::Random(kPopChance) == 0 && upCount < kBatMostUp) {
            g_Bats.up[i] = true;
            ++upCount;
            FlipPiece(kDiscs, item, true);
            g_Bats.upTimers[i].Start(CEng::RandomFloat(kUpSecondsRange, 1000) + kUpSecondsBase);
        }
    }
}

void End(SPlayLoop& loop) {
    // Returns on every tick until the loop's step timer has elapsed, so the board stays on screen
    // until then.
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    if (CNode2D* score = FindNode2D(kScoreItem, 0)) {
        score->SetVisible(false);
        score->RemoveFromLayers(kGameLayer);
    }
    CommandGroup("2DDynamic", EGroupCode::Hide2D);
    HidePieces(kDiscs);
    SBonusResult result;
    // With no hits the result keeps its default values.
    if (g_Bats.hits > 0) {
        result.won = true;
        result.points = g_Bats.hits * kBatPointsPerHit;
    }
    result.next = PlayState::NumberStop;
    // Back to SetUp, so the next time this game is played it starts fresh.
    g_Bats.step = EBatStep::SetUp;
    HandBackResult(result);
}

void Play() {
    ShowTimerBar2(g_Bats.gameTimer);
    // The timeout is checked before moving bats or taking a pick, so no pick counts once time is
    // up.
    if (HasTimedOut(g_Bats.gameTimer)) {
        StopTimerBar2();
        g_Bats.step = EBatStep::End;
        return;
    }
    MoveBats();
    const int32_t item = PickPiece(kDiscs, 0, kBatDiscs);
    if (item >= 0) {
        PlayItemSound("Click", 1);
        const int32_t before = g_Bats.hits;
        const bool batUp = g_Bats.up[static_cast<size_t>(item)];
        // CountBatPick works out the new count from the old one and whether a bat was up.
        g_Bats.hits = CountBatPick(before, batUp);
        if (batUp) {
            PlayItemSound("BatSplatNoise");
            g_Bats.up[static_cast<size_t>(item)] = false;
            FlipPiece(kDiscs, item, false);
            ShowSplat(kDiscs, item, CEng::RandomFloat(kSplatTurnRange, 1000));
        } else if (before > 0) {
            // The buzzer sounds only when there was a hit to lose; a miss at zero is silent.
            PlayItemSound("Buzzer");
        }
        if (g_Bats.hits != before) {
            // No floating text when the count did not change, such as a miss at zero.
            FloatChange(item, g_Bats.hits > before);
        }
    }
    ShowScore();
}

}  // namespace

bool SplatABatPlaying() {
    return g_Bats.step == EBatStep::Playing;
}

bool SplatABatIsUp(int32_t item) {
    // Out-of-range items read as down instead of indexing outside the array.
    return item >= 0 && item < kBatDiscs && g_Bats.up[static_cast<size_t>(item)];
}

int32_t SplatABatHits() {
    return g_Bats.hits;
}

void SplatABatReset() {
    g_Bats = SSplatABat{};
}

void SplatABatStep(SPlayLoop& loop) {
    switch (g_Bats.step) {
        case EBatStep::SetUp:
            SetUp();
            break;
        case EBatStep::Playing:
            Play();
            break;
        case EBatStep::End:
            End(loop);
            break;
    }
}
