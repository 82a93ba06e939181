// The front end: the options screen between games (credit, bank, Play, Menu, rules and
// high-score buttons with their decorations) and the rules screen. It sells a game only through a
// successful UseCredit at the price of play read at the moment of the press, with the
// pending-stake record around it (ChargeForGame).
#include "game/flow/FrontEnd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneLights.h"
#include "engine/assets/Text.h"
#include "engine/audio/Sound.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/OwedPayments.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/services/Timer.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/HighScoreScreens.h"
#include "game/flow/InGameDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/PendingStake.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/flow/Touches.h"

namespace {

// Three layers are used. Nodes of the options group go on layers 0 and 2, and rules-layout nodes
// go on layer 1. RunFrontEnd makes layer 2 active, switches to 1 while the rules show, and gives
// back the caller's layer when it returns.
constexpr int32_t kRulesLayer = 1;
constexpr int32_t kOptionsLayer = 2;
constexpr int32_t kBackLayer = 0;

// With a cabinet protocol the money is polled this often. With protocol 0 it is polled every idle
// frame.
constexpr float kPollSeconds = 1.0f;
// After this long without a press, the options screen simulates a Menu press and the rules screen
// simulates a RulesReturn press.
constexpr float kIdleSeconds = 30.0f;
// Used instead of kIdleSeconds when the high-score table hands back to the options screen.
constexpr float kIdleAfterTableSeconds = 20.0f;
// Height that the credit amount is fitted to. The bank amount is drawn unfitted.
constexpr int32_t kCreditTextHeight = 35;

// Where the title rests. StartTitle moves it from kTitleY up to kTitleBobY over half a second.
constexpr float kTitleX = 399.0f;
constexpr float kTitleY = 117.0f;
constexpr float kTitleBobY = 109.0f;
// The title's flight to the in-game logo when a game is bought.
constexpr float kTitleFlightFade = 0.75f;
// The move and the turn take 1.0 s, while the fade and the shrink take kTitleFlightFade (0.75 s).
// The title ends at 0.35 of its size and turned to 347 degrees.
constexpr float kTitleFlight = 1.0f;
constexpr float kTitleLogoScale = 0.35f;
constexpr float kTitleLogoAngle = 347.0f;

// The camera looks at the television and the board's place.
constexpr float kCameraPosition[3] = {0.0f, 130.8f, -305.6f};
// Passed with the position and field of view to the camera move in PlaceCamera.
constexpr float kCameraTarget[3] = {0.0f, 0.0f, 0.0f};
constexpr float kCameraFieldOfView = 0.877f;
// Applied to the "TV" node each time the Entering state runs, so the set always starts from the
// same place and turn.
constexpr float kTelevisionPosition[3] = {-81.7f, 89.8f, -114.0f};
constexpr float kTelevisionTurn[3] = {20.0f, 337.0f, 344.0f};

// Smoke puffs rise from the rules screen's burst corner.
constexpr float kSmokeFromX = 702.0f;
// Each puff starts here and drifts to a random end within x 678..726 and y from 463 up.
constexpr float kSmokeFromY = 539.0f;

// A machine this slow or faster (lower numbers are faster) runs the decorative animations.
constexpr int32_t kFastMachineLevel = 32;

// Read again on every call. A negative level counts as slow. For example, level 20 is fast, 40 is
// slow and -1 is slow.
bool IsFastMachine() {
    const int32_t level = GetPlatformPerformanceLevel();
    return level >= 0 && level <= kFastMachineLevel;
}

// "Options2D": an item alone, or a pair whose second item rides in the first's user slots.
struct SOptionsEntry {
    // A node found by this name is added to "Options2D" and to layers 0 and 2.
    const char* first;
    const char* second;  // null: no companion
};
// "PartySign" is listed five times, so each letter is appended as one more of its user slots, in
// the order P, A, R, T, Y.
constexpr SOptionsEntry kOptionsGroup[] = {
    {"OptionsScreen", nullptr},
    {"BankTextIcon", "BankText"},
    {"CreditTextIcon", "CreditText"},
    {"HighScoresButton", nullptr},
    {"MenuButton", nullptr},
    {"InfoButton", nullptr},
    {"PlayButton", "InsertCoin"},
    {"PartySign", "PartySign#P"},
    {"PartySign", "PartySign#A"},
    {"PartySign", "PartySign#R"},
    {"PartySign", "PartySign#T"},
    {"PartySign", "PartySign#Y"},
    {"HousePinkLight", nullptr},
    {"HouseYellowLight", nullptr},
    {"HouseGreenLight", nullptr},
    {"HouseBlueLight", nullptr},
    {"GVB-MainTitle#1", "GVB-MainTitle#2"},
};

// RunPartySign indexes this array by step minus one, so the letters appear in this order.
constexpr const char* kPartyLetters[] = {"PartySign#P", "PartySign#A", "PartySign#R", "PartySign#T",
                                         "PartySign#Y"};
constexpr const char* kHouseLights[] = {"HousePinkLight", "HouseYellowLight", "HouseGreenLight",
                                        "HouseBlueLight"};

constexpr const char* kHintLines[] = {"GAME HINTS & FREE DOWNLOADS AT", "www.gravebeat.co.uk"};
// How long each hint line stays: 1.5 s for the first line and 3.0 s for the second.
constexpr float kHintSeconds[] = {1.5f, 3.0f};
// The hint line ends here (right-aligned), just left of the HIGH SCORES button: at the x of 599
// it was laid out for, it ran across that button.
constexpr float kHintRight = 525.0f;
constexpr float kHintY = 400.0f;

// Entering runs once per call of RunFrontEnd. PlayChosen and MenuChosen only wait for the
// transition timer, and then the loop ends. Rules and HighScores return to Idle.
enum class EScreen { Entering, Idle, PlayChosen, MenuChosen, Rules, HighScores };

// The toss animation's parameter blocks: one per button that can be tossed.
STossBlock g_PlayToss{};
// Kept at namespace scope so they outlive Toss, since StartToss is handed a reference.
// ClearButtonAnimations zeroes both.
STossBlock g_MenuToss{};

// A random real from 0 up to `range`.
float RandomUpTo(float range) {
    return CEng::RandomFloat(range, 0);
}

// A sound that is not found is skipped silently. StopSound does the same.
void PlaySound(const char* name) {
    if (CSound* sound = FindSound(name, 0)) {
        sound->Play();
    }
}

void StopSound(const char* name) {
    if (CSound* sound = FindSound(name, 0)) {
        sound->Stop();
    }
}

void RemoveEffects(CNode2D* node) {
    // Takes the last effect each time, because RemoveEffect changes the list that back() reads
    // from.
    while (!node->Effects().empty()) {
        node->RemoveEffect(node->Effects().back().get());
    }
}

void Toss(const char* name, STossBlock& block, float speedX, float speedY, float decelX,
          float decelY) {
    // If the node is missing, nothing is tossed and the block keeps its old values.
    CNode2D* node = FindNode2D(name, 0);
    if (node == nullptr) {
        return;
    }
    block = {speedX, speedY, decelX, decelY, speedX, -24.0f, 24.0f, 0.0f};
    StartToss(node, block, 0, false);
}

// One money amount as the front end shows it: always pounds and pence.
void DrawMoney(CNode2D* node, int32_t pence, bool fitted) {
    // If the node or the font is missing, nothing is drawn.
    CText* font = FindText("BankCreditFont", 0);
    if (node == nullptr || font == nullptr) {
        return;
    }
    const std::string text = FrontEndMoneyText(pence);
    if (fitted) {
        font->DrawToNodeFitted(node, -1, kCreditTextHeight, "%s", text.c_str());
    } else {
        font->DrawToNode(node, "%s", text.c_str());
    }
}

// The house windows light up and go dark at random.
void RunHouseLights() {
    // A light that still has a frameCallback is in the middle of a cycle and is skipped, so cycles
    // never stack. A new cycle shows the light for 0.25–1.25 s, hides it, then waits another
    // 0.25–1.25 s.
    for (const char* name : kHouseLights) {
        CNode2D* node = FindNode2D(name, 0);
        if (node == nullptr || node->frameCallback != nullptr) {
            continue;
        }
        node->AddEffect(MakeEffect(EEffectKind::Show, 0.25f + RandomUpTo(1.0f)));
        node->AddEffect(MakeInstantEffect(EEffectKind::Hide));
        node->AddEffect(MakeEffect(EEffectKind::Wait, 0.25f + RandomUpTo(1.0f)));
        node->frameCallback = RunEffectsEachFrame;
    }
}

// The PARTY sign spells itself letter by letter, blinks, stays lit and flickers.
struct SPartySign {
    // `step` runs from 0 to 8: 0 resets, 1–5 light the letters, 6 blinks them, 7 holds them
    // steady, 8 flickers. `wait` times each step.
    int32_t step = 0;
    CTimer wait;
};

// Called once per idle frame and advances at most one step per call. The letters are looked up
// again every call, and missing ones are skipped.
void RunPartySign(SPartySign& sign) {
    CNode2D* letters[5] = {};
    for (int32_t i = 0; i < 5; ++i) {
        letters[i] = FindNode2D(kPartyLetters[i], 0);
    }
    const auto each = [&](auto action) {
        for (CNode2D* letter : letters) {
            if (letter != nullptr) {
                action(letter);
            }
        }
    };
    switch (sign.step) {
        case 0:
            each([](CNode2D* l) {
                l->SetVisible(false);
                l->blinkPeriod = 0.0f;
                RemoveEffects(l);
                l->frameCallback = nullptr;
            });
            // A zero wait lets step 1 light the first letter on the next call.
            sign.wait.Start(0.0f);
            sign.step = 1;
            break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            // Letters appear 0.4 s apart. After the fifth, step 6 waits another 0.4 s before
            // blinking starts.
            if (sign.wait.HasElapsed()) {
                if (CNode2D* letter = letters[sign.step - 1]) {
                    letter->SetVisible(true);
                }
                sign.wait.Start(0.4f);
                ++sign.step;
            }
            break;
        case 6:
            // All letters blink for 2 s, then stay lit for 5 s. The full cycle takes about 0 +
            // 5×0.4 + 2 + 5 = 9 s before it resets.
            if (sign.wait.HasElapsed()) {
                each([](CNode2D* l) { l->blinkPeriod = 0.25f; });
                sign.wait.Start(2.0f);
                sign.step = 7;
            }
            break;
        case 7:
            if (sign.wait.HasElapsed()) {
                each([](CNode2D* l) {
                    l->blinkPeriod = 0.0f;
                    l->SetVisible(true);
                });
                sign.wait.Start(5.0f);
                sign.step = 8;
            }
            break;
        default:
            if (sign.wait.HasElapsed()) {
                sign.step = 0;
            } else if (CEng::Random(25) == 0) {
                CNode2D* letter = letters[CEng::Random(5)];
                if (letter != nullptr && letter->frameCallback == nullptr) {
                    letter->AddEffect(
                        MakeEffect(EEffectKind::ToggleVisible, 0.05f + RandomUpTo(0.1f)));
                    letter->AddEffect(
                        MakeEffect(EEffectKind::ToggleVisible, 0.05f + RandomUpTo(0.1f)));
                    letter->frameCallback = RunEffectsEachFrame;
                }
            }
            break;
    }
}

// The hint line under the television, alternating its two texts.
class CHintLine {
public:
    // The node is anchored on its right at kHintRight, so text of any width ends at the same x.
    // The first line is drawn at once.
    CHintLine() {
        m_Node.AddToLayers(kOptionsLayer);
        m_Node.x = kHintRight;
        m_Node.y = kHintY;
        m_Node.anchorX = CNode2D::kAnchorRight;
        Draw();
    }
    // When the current line's time runs out, it switches to the other line (0 to 1, 1 to 0) and
    // redraws.
    void Update() {
        if (m_Timer.HasElapsed()) {
            m_Line = 1 - m_Line;
            Draw();
        }
    }

private:
    // The font is shared and looked up by name, so its colour is set to opaque white only for this
    // draw and then put back. Each draw restarts the timer with the new line's duration.
    void Draw() {
        if (CText* font = FindText("HoboTTF", 0)) {
            const uint32_t colour = font->colour;
            font->colour = 0xFFFFFFFFu;
            font->DrawToNodeFitted(&m_Node, -1, 24, "%s", kHintLines[m_Line]);
            font->colour = colour;
        }
        m_Timer.Start(kHintSeconds[m_Line]);
    }
    CNode2D m_Node;
    CTimer m_Timer;
    int32_t m_Line = 0;
};

// Puts every options-layout node back at its layout place: transparent, unit scale and no turn.
// This undoes what a previous LeaveForGame and title flight left behind.
void PlaceLayout() {
    for (const SFrontEndPlacement& item : kOptionsLayout) {
        if (CNode2D* node = FindNode2D(item.name, 0)) {
            node->opacity = 0.0f;
            node->scaleX = node->scaleY = 1.0f;
            node->angle = 0.0f;
            node->x = item.x;
            node->y = item.y;
        }
    }
    if (CNode2D* screen = FindNode2D("OptionsScreen", 0)) {
        // LeaveForGame sets this to 1 when a game is bought. It is cleared here for the options
        // screen.
        screen->over3D = 0;
    }
}

// Resets both title nodes, shows them, and starts each on the same 0.5 s move from y 117 to 109.
// The glow node and the rules title also blink every 0.25 s.
void StartTitle() {
    for (const char* name : {"GVB-MainTitle#1", "GVB-MainTitle#2"}) {
        CNode2D* title = FindNode2D(name, 0);
        if (title == nullptr) {
            continue;
        }
        RemoveEffects(title);
        title->scaleX = title->scaleY = 1.0f;
        title->angle = 0.0f;
        title->opacity = 0.0f;
        title->SetVisible(true);
        title->x = kTitleX;
        title->y = kTitleY;
        const float from[3] = {kTitleX, kTitleY, 0.0f};
        const float to[3] = {kTitleX, kTitleBobY, 0.0f};
        title->AddEffect(
            CEffect::Create(static_cast<int32_t>(EEffectKind::Move), from, to, 0.5f, 0, 1, 1));
        title->frameCallback = RunEffectsEachFrame;
    }
    if (CNode2D* glow = FindNode2D("GVB-MainTitle#2", 0)) {
        glow->blinkPeriod = 0.25f;
    }
    if (CNode2D* rulesTitle = FindNode2D("RulesTitle", 0)) {
        rulesTitle->blinkPeriod = 0.25f;
    }
}

// Flies the title to the in-game logo (on a fast machine): it fades, shrinks, moves and turns,
// then goes.
void FlyTitleToLogo(bool fast) {
    // Only the first title node flies. On a slow machine, or with no "GVB-Ingame" node, it is
    // hidden at once and its callback is cleared.
    CNode2D* title = FindNode2D("GVB-MainTitle#1", 0);
    if (title == nullptr) {
        return;
    }
    RemoveEffects(title);
    title->blinkPeriod = 0.0f;
    CNode2D* logo = FindNode2D("GVB-Ingame", 0);
    if (!fast || logo == nullptr) {
        title->frameCallback = nullptr;
        title->SetVisible(false);
        return;
    }
    // The title fades from 1 to 0.3 and shrinks to 0.35 over 0.75 s. It then moves to the logo's
    // place and turns to kTitleLogoAngle over 1.0 s, and a final Hide effect ends it.
    title->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.3f, kTitleFlightFade, false, false, false));
    title->AddEffect(MakeRangeEffect(EEffectKind::Scale, 1.0f, kTitleLogoScale, kTitleFlightFade,
                                     false, false, false));
    const float from[3] = {title->x, title->y, 0.0f};
    const float to[3] = {logo->x, logo->y, 0.0f};
    title->AddEffect(
        CEffect::Create(static_cast<int32_t>(EEffectKind::Move), from, to, kTitleFlight, 0, 0, 0));
    const float turnFrom[3] = {title->angle, title->angle, title->angle};
    const float turnTo[3] = {kTitleLogoAngle, kTitleLogoAngle, kTitleLogoAngle};
    title->AddEffect(CEffect::Create(static_cast<int32_t>(EEffectKind::Rotate), turnFrom, turnTo,
                                     kTitleFlight, 1, 0, 0));
    title->AddEffect(MakeInstantEffect(EEffectKind::Hide));
    title->frameCallback = RunEffectsEachFrame;
}

// Everything but Play and INSERT COIN leaves the screen; on a fast machine it fades out over the
// board, elsewhere it goes at once.
void LeaveForGame() {
    // Runs only after a purchase, once the loop has ended. The machine speed is read once, so the
    // fading and the title flight agree.
    const bool fast = IsFastMachine();
    if (CNode2D* screen = FindNode2D("OptionsScreen", 0)) {
        screen->over3D = 1;
    }
    for (const SFrontEndPlacement& item : kOptionsLayout) {
        // Play and INSERT COIN are left alone here. The Play toss is still carrying the Play
        // button.
        if (std::strcmp(item.name, "PlayButton") == 0 ||
            std::strcmp(item.name, "InsertCoin") == 0) {
            continue;
        }
        CNode2D* node = FindNode2D(item.name, 0);
        if (node == nullptr) {
            continue;
        }
        RemoveEffects(node);
        node->blinkPeriod = 0.0f;
        if (fast) {
            // Each other node fades from 1 to 0.001 over 0.5 s and then hides.
            node->AddEffect(
                MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.001f, 0.5f, true, false, false));
            node->AddEffect(MakeInstantEffect(EEffectKind::Hide));
            node->frameCallback = RunEffectsEachFrame;
        } else {
            node->frameCallback = nullptr;
            node->SetVisible(false);
        }
    }
    // The television and its light go, and the attract videos stop, before the board takes over.
    GameSceneLights().Hide("TV", "#1");
    if (CNode3D* tv = FindNode3D("TV", 0)) {
        tv->SetVisible(false);
    }
    AttractState().active = false;
    FlyTitleToLogo(fast);
    ResetButtons("GVB-MainTitle#2", 0, false, EItemMode::Flat);
}

// The flames on the rules screen: RulesFire#2's counter holds how far below their place the
// flames stand, and its user slot 0 is set while a burst runs.
struct SFlames {
    // `burst` times how long a burst lasts. `firstPuff` makes the first frame after the flames
    // leap emit a puff regardless of the 1-in-4 draw.
    CTimer burst;
    bool firstPuff = false;
};
SFlames g_Flames;

void EmitSmokePuff() {
    // If the image fails to load, the unique_ptr deletes the node and no puff appears.
    auto puff = std::make_unique<CNode2D>();
    if (!puff->Load("smoke.tga")) {
        return;
    }
    puff->AddToLayers(kRulesLayer);
    // Full alpha, zero red and blue, and green from 200 to 255.
    const uint32_t green = 200u + static_cast<uint32_t>(RandomUpTo(55.0f));
    puff->colour = 0xFF000000u | (green << 8);
    // A life of 1.5–3 s, shared by the move, the growth from a small to a larger scale, and the
    // fade. After that, EndOfLife ends the puff.
    const float life = 1.5f + RandomUpTo(1.5f);
    const float from[3] = {kSmokeFromX, kSmokeFromY, 0.0f};
    const float to[3] = {726.0f - static_cast<float>(CEng::Random(49)),
                         463.0f + static_cast<float>(CEng::Random(78)), 0.0f};
    puff->AddEffect(
        CEffect::Create(static_cast<int32_t>(EEffectKind::Move), from, to, life, 0, 0, 0));
    puff->AddEffect(MakeRangeEffect(EEffectKind::Scale, 0.05f + RandomUpTo(0.1f),
                                    0.5f + RandomUpTo(1.5f), life, false, false, false));
    puff->AddEffect(MakeRangeEffect(EEffectKind::Alpha, 0.75f + RandomUpTo(0.25f), 0.001f, life,
                                    true, false, false));
    puff->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    puff->frameCallback = RunEffectsEachFrame;
    // Ownership passes to GameNodes2D. The puff's effects are run once straight away.
    CNode2D* node = puff.release();
    GameNodes2D.push_back(node);
    RunNodeEffects(node, -1, -1);
}

// Frame callback of "RulesFire#2". It does nothing while the rules layer is not active, and it
// always returns true.
bool RulesFlames(CNode2D* flames) {
    if (g_VideoDevice.ActiveLayer() != kRulesLayer) {
        return true;
    }
    flames->flipX = CEng::Random(2) == 0 ? 1 : 0;
    flames->opacity = 0.25f + RandomUpTo(0.5f);
    flames->x = 508.0f + RandomUpTo(9.0f);
    const float scale = 1.0f + RandomUpTo(0.2f);
    flames->scaleX = flames->scaleY = scale;
    // The counter lowers the flames by that many pixels. For example, with imageHeight 64 they
    // stand at y 670 at rest and at 606 during a burst. The y is set before the counter changes
    // below, so a change shows on the next frame.
    flames->y = 606.0f + static_cast<float>(flames->counter);
    // User slot 0 is set by a press in the burst rectangle. While it is empty, no burst runs.
    if (flames->GetItem(0) == nullptr) {
        return true;
    }
    // The first frame of a burst raises the flames and times the burst at 2–3 s.
    if (flames->counter != 0) {
        flames->counter = 0;  // the flames leap up
        g_Flames.burst.Start(2.0f + RandomUpTo(1.0f));
        g_Flames.firstPuff = true;
    } else if (g_Flames.burst.HasElapsed()) {
        flames->counter = flames->imageHeight;
        flames->SetItem(0, nullptr);
    } else if (g_Flames.firstPuff || CEng::Random(4) == 0) {
        g_Flames.firstPuff = false;
        EmitSmokePuff();
    }
    return true;
}

// Installs the callback with the flames lowered and no burst pending.
void StartFlames() {
    CNode2D* flames = FindNode2D("RulesFire#2", 0);
    if (flames == nullptr) {
        return;
    }
    flames->frameCallback = RulesFlames;
    flames->counter = flames->imageHeight;
    flames->SetItem(0, nullptr);
}

// The amounts on the screen: the values last read and last drawn (-1: never drawn).
struct SMoneyDisplay {
    // The drawn values start at -1, so the first poll draws both amounts and decides between Play
    // and INSERT COIN. `priceShown` starts at -1 for the same reason.
    int32_t bank = 0;
    int32_t credit = 0;
    int32_t bankDrawn = -1;
    int32_t creditDrawn = -1;
    int32_t priceShown = -1;
    CTimer pollTimer;
};

// The money poll: reads bank and credit from the platform (without refresh: the link keeps its
// own one-second cache), redraws what changed, sounds a coin, and shows Play or INSERT COIN.
void PollMoney(SMoneyDisplay& money, bool bought) {
    CPlatformCommunicationProtocols& platform = g_PlatformCommunicationProtocols;
    // Prizes the platform refused or could not take are paid when it can.
    PayOwedPrizesNow();
    money.bank = platform.GetBank(false);
    const bool bankChanged = money.bank != money.bankDrawn;
    if (bankChanged) {
        money.bankDrawn = money.bank;
        DrawMoney(FindNode2D("BankText", 0), money.bank, false);
    }
    money.credit = platform.GetCredit(false);
    const bool creditChanged = money.credit != money.creditDrawn;
    if (creditChanged) {
        // Coins make their sound; the first showing and a game's stake do not.
        if (money.creditDrawn >= 0 && money.credit > money.creditDrawn) {
            PlaySound("CoinIn");
        }
        money.creditDrawn = money.credit;
        CNode2D* creditText = FindNode2D("CreditText", 0);
        DrawMoney(creditText, money.credit, true);
        if (creditText != nullptr && creditText->Effects().empty()) {
            creditText->AddEffect(
                MakeRangeEffect(EEffectKind::Scale, 1.0f, 1.2f, 0.125f, false, true, false));
            creditText->frameCallback = RunEffectsEachFrame;
        }
    }
    // Play or INSERT COIN follows the money and also a new price of play.
    const int32_t price = g_GameSettings.GetPriceOfPlay(0);
    // Once a game is bought, Play and INSERT COIN are no longer touched, because the toss owns
    // Play.
    if (!bought && (creditChanged || bankChanged || price != money.priceShown)) {
        money.priceShown = price;
        // The sum is taken in 64 bits so two large amounts cannot overflow. For example, credit
        // 150 plus bank 50 against a price of 200 shows Play and hides the blinking INSERT COIN.
        const bool enough = static_cast<int64_t>(money.credit) + money.bank >= price;
        if (CNode2D* play = FindNode2D("PlayButton", 0)) {
            play->SetVisible(enough);
        }
        if (CNode2D* coin = FindNode2D("InsertCoin", 0)) {
            coin->SetVisible(!enough);
            coin->blinkPeriod = enough ? 0.0f : 0.5f;
        }
    }
    money.pollTimer.Start(kPollSeconds);
}

// Puts the camera there at once: a camera move stopped with its end applied. The move needs a
// length: one of no length has no keyframes, so there is no end to apply and the camera would
// stay wherever it was (at the scene's first frame: the origin, looking away from the set).
void PlaceCamera() {
    constexpr float kAnyLength = 1.0f;
    CSceneEffects::CameraMove move = g_SceneEffects.StartCameraMove(
        kCameraPosition, kCameraTarget, kCameraFieldOfView, kAnyLength, 0.0f);
    // With no move there is nothing to stop, and the camera is left as it is.
    if (move != nullptr) {
        g_SceneEffects.StopCameraMove(move, true);
    }
}

}  // namespace

// Searches the options layout first, then the rules layout, and returns the first match. A null or
// unknown name returns false and leaves x and y untouched.
bool FrontEndPosition(const char* name, float& x, float& y) {
    if (name == nullptr) {
        return false;
    }
    // The loop pairs each table's start with its own end by comparing the start pointer.
    for (const auto* table : {std::begin(kOptionsLayout), std::begin(kRulesLayout)}) {
        const SFrontEndPlacement* end =
            table == std::begin(kOptionsLayout) ? std::end(kOptionsLayout) : std::end(kRulesLayout);
        for (const SFrontEndPlacement* item = table; item != end; ++item) {
            if (std::strcmp(item->name, name) == 0) {
                x = item->x;
                y = item->y;
                return true;
            }
        }
    }
    return false;
}

// The magnitude is taken in 64 bits, so negating the lowest int32_t cannot overflow. For example,
// -1505 gives a minus, the currency byte and "15.05", and 7 gives the currency byte and "0.07".
std::string FrontEndMoneyText(int32_t pence) {
    const bool negative = pence < 0;
    const int64_t magnitude = negative ? -static_cast<int64_t>(pence) : pence;
    char text[32];
    std::snprintf(text, sizeof text, "%s\xA3%lld.%02lld", negative ? "-" : "",
                  static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
    return text;
}

// Blocks frame by frame until a game is bought, Menu is chosen, or quit is requested. It returns
// whether a game was bought and restores the caller's active layer.
bool RunFrontEnd() {
    AnnounceScreen("frontend");
    const int32_t rememberedLayer = g_VideoDevice.ActiveLayer();
    g_VideoDevice.SetActiveLayer(kOptionsLayer);
    PlaceCamera();
    CPlatformCommunicationProtocols& platform = g_PlatformCommunicationProtocols;
    SMoneyDisplay money;
    // The first read refreshes from the platform. Later polls use the link's cache.
    money.bank = platform.GetBank(true);
    money.credit = platform.GetCredit(true);
    bool bought = false;
    EScreen screen = EScreen::Entering;
    money.pollTimer.Start(0.0f);
    CTimer idleTimer;
    idleTimer.Start(kIdleSeconds);
    CTimer transitionTimer;
    SPartySign partySign;
    CTelevisionControl television;
    auto hint = std::make_unique<CHintLine>();
    // Flushing here keeps a press or simulated press left over from the previous screen from
    // acting on this one.
    g_Input.Flush();
    ClearSimulatedPress();

    // Read at each use, so a purchase is checked and charged at the price current when Play is
    // pressed.
    const auto price = [] { return g_GameSettings.GetPriceOfPlay(0); };

    while (CEng::IsQuitRequested() == 0) {
        g_VideoDevice.BeginFrame();
        hint->Update();
        switch (screen) {
            // Runs on the first frame only. It sets up the music, television, layout, decorations
            // and money, then moves to Idle.
            case EScreen::Entering: {
                CSound& music = BackgroundMusic();
                if (!music.IsPlaying()) {
                    music.PlayLooped();
                }
                // No game runs: the points drums go, and nothing turns them until the next.
                StopInGameDisplay();
                ClearAttractState();
                ChooseAttractVideo();
                AttractState().active = true;
                AttractState().newVideo = true;
                if (CNode3D* tv = FindNode3D("TV", 0)) {
                    tv->RemoveEffect(nullptr);
                    tv->SetScale(1.0f, 1.0f, 1.0f);
                    tv->SetPosition(kTelevisionPosition[0], kTelevisionPosition[1],
                                    kTelevisionPosition[2]);
                    tv->SetRotation(kTelevisionTurn[0], kTelevisionTurn[1], kTelevisionTurn[2]);
                    tv->SetVisible(true);
                    // The set plays the attract videos from the first front end on, not only
                    // once a game has been played.
                    tv->callback = TelevisionFrame;
                }
                // Started only after the set's callback is installed.
                television.Start();
                PlaceLayout();
                CommandGroup("Options2D", EGroupCode::Show2D);
                partySign.step = 0;
                StartTitle();
                StartFlames();
                ResetButtons("PlayButton", 0, false, EItemMode::Flat);
                ResetButtons("InfoButton", 0, true, EItemMode::Flat);
                // The companions and the rules screen come in hidden; the money fills them.
                for (const char* name : {"InsertCoin", "BankText", "CreditText"}) {
                    if (CNode2D* node = FindNode2D(name, 0)) {
                        node->SetVisible(std::strcmp(name, "InsertCoin") != 0);
                    }
                }
                // Rules nodes go back to their places in case a previous visit moved them.
                for (const SFrontEndPlacement& item : kRulesLayout) {
                    if (CNode2D* node = FindNode2D(item.name, 0)) {
                        node->x = item.x;
                        node->y = item.y;
                    }
                }
                GameSceneLights().Show("TV", "#1");
                const float black[4] = {0, 0, 0, 1};
                const float white[4] = {1, 1, 1, 1};
                // The television light fades from black to white over 2 s.
                GameSceneLights().FadeColour("TV", "#1", black, white, 2.0f);
                // The amounts and Play or INSERT COIN are drawn before the first frame shows.
                PollMoney(money, bought);
                screen = EScreen::Idle;
                break;
            }
            case EScreen::Idle: {
                // An unattended screen leaves by way of a Menu press.
                if (idleTimer.HasElapsed()) {
                    SimulatePress("MenuButton", 0);
                }
                if (AttractState().finished) {
                    ChooseAttractVideo();
                }
                // Any press restarts the idle timer and shows touch feedback where it landed.
                if (g_Input.left.pressed != 0) {
                    idleTimer.Start(kIdleSeconds);
                    TouchFeedback(g_Input.left.pressX, g_Input.left.pressY, 0.75f);
                    if (platform.GetProtocol() == 0) {
                        // No cabinet: the amounts themselves take pretend coins.
                        if (IsPressed("CreditText", 0, EItemMode::Flat)) {
                            // Each press of an amount adds one price of play to it.
                            platform.AddCredit(price());
                        } else if (IsPressed("BankText", 0, EItemMode::Flat)) {
                            platform.AddBank(price());
                        }
                    }
                }
                television.Update();
                // The chain lets at most one button act per frame, in the order Menu, Play, Info,
                // high scores.
                if (IsPressed("MenuButton", 0, EItemMode::Flat)) {
                    transitionTimer.Start(1.0f);
                    PlaySound("Monster");
                    Toss("MenuButton", g_MenuToss, 7.0f - static_cast<float>(CEng::Random(14)),
                         22.0f, 0.6f, 3.1f);
                    screen = EScreen::MenuChosen;
                } else if (static_cast<int64_t>(money.credit) + money.bank >= price() &&
                           IsPressed("PlayButton", 0, EItemMode::Flat) &&
                           ChargeForGame(platform, price())) {
                    bought = true;
                    PlaySound("Creaky");
                    Toss("PlayButton", g_PlayToss, 8.0f - static_cast<float>(CEng::Random(16)),
                         44.0f, 0.8f, 7.9f);
                    transitionTimer.Start(0.75f);
                    screen = EScreen::PlayChosen;
                } else if (IsPressed("InfoButton", 0, EItemMode::Flat)) {
                    // Info shrinks to 0.8, and the switch to the rules layer waits 0.5 s.
                    PlaySound("SlabSlide");
                    if (CNode2D* info = FindNode2D("InfoButton", 0)) {
                        info->scaleX = info->scaleY = 0.8f;
                    }
                    transitionTimer.Start(0.5f);
                    idleTimer.Start(kIdleSeconds);
                    screen = EScreen::Rules;
                } else if (IsPressed("HighScoresButton", 0, EItemMode::Flat)) {
                    // The button turns red for the 0.25 s before the table shows.
                    if (CNode2D* button = FindNode2D("HighScoresButton", 0)) {
                        button->colour = 0xFFFF0000u;
                    }
                    PlaySound("Bones");
                    PlaySound("Ghostly");
                    transitionTimer.Start(0.25f);
                    screen = EScreen::HighScores;
                }
                // The decorations run only while the screen is Idle.
                RunHouseLights();
                RunPartySign(partySign);
                // With no cabinet, the money is polled every frame so pretend coins show at once.
                if (platform.GetProtocol() == 0 || money.pollTimer.HasElapsed()) {
                    PollMoney(money, bought);
                }
                break;
            }
            // These only wait. The exit check after EndFrame ends the loop.
            case EScreen::PlayChosen:
            case EScreen::MenuChosen:
                break;
            case EScreen::Rules: {
                // The rules layer only takes over once the 0.5 s transition is over.
                if (transitionTimer.GetRemaining() >= 0.0f) {
                    break;
                }
                CNode2D* back = FindNode2D("RulesReturn", 0);
                // The return button's pulse and the organ sound start when the button has no
                // effect running.
                if (back != nullptr && back->Effects().empty()) {
                    back->AddEffect(
                        MakeRangeEffect(EEffectKind::Scale, 1.0f, 0.8f, 0.25f, false, true, true));
                    back->frameCallback = RunEffectsEachFrame;
                    PlaySound("DevilsOrgan");
                }
                // The rules screen is announced only on the frame the layer first switches.
                if (g_VideoDevice.ActiveLayer() != kRulesLayer) {
                    AnnounceScreen("rules");
                }
                g_VideoDevice.SetActiveLayer(kRulesLayer);
                // Presses on the rules screen do not restart this timer, so it returns to the
                // options screen about 30 s after Info was pressed.
                if (idleTimer.HasElapsed()) {
                    SimulatePress("RulesReturn", 0);
                }
                CNode2D* flames = FindNode2D("RulesFire#2", 0);
                // A press inside the burst rectangle, while no burst is running, puts g_Flames in
                // slot 0. RulesFlames reads that as the start of a burst. Presses during a burst
                // are ignored.
                if (g_Input.left.pressed != 0 && flames != nullptr &&
                    flames->GetItem(0) == nullptr && g_Input.left.pressX >= kFlameBurstLeft &&
                    g_Input.left.pressX <= kFlameBurstRight &&
                    g_Input.left.pressY >= kFlameBurstTop &&
                    g_Input.left.pressY <= kFlameBurstBottom) {
                    flames->SetItem(0, &g_Flames);
                    PlaySound("Fart");
                    PlaySound("FireCrackle");
                }
                // On return, the sounds stop, the buttons get their resting scales back, and the
                // options layer is active again.
                if (IsPressed("RulesReturn", 0, EItemMode::Flat)) {
                    StopSound("Fart");
                    StopSound("FireCrackle");
                    if (back != nullptr) {
                        RemoveEffects(back);
                        back->scaleX = back->scaleY = 0.8f;
                    }
                    if (CNode2D* info = FindNode2D("InfoButton", 0)) {
                        info->scaleX = info->scaleY = 1.0f;
                    }
                    g_VideoDevice.SetActiveLayer(kOptionsLayer);
                    AnnounceScreen("frontend");
                    idleTimer.Start(kIdleSeconds);
                    screen = EScreen::Idle;
                }
                break;
            }
            case EScreen::HighScores:
                // After the table returns, the button goes back to white and the idle timer gets
                // the shorter 20 s.
                if (transitionTimer.GetRemaining() < 0.0f) {
                    ShowHighScores(-1);
                    if (CNode2D* button = FindNode2D("HighScoresButton", 0)) {
                        button->colour = 0xFFFFFFFFu;
                    }
                    AnnounceScreen("frontend");
                    idleTimer.Start(kIdleAfterTableSeconds);
                    screen = EScreen::Idle;
                }
                break;
        }
        // Events are cleared on both sides of EndFrame, so nothing that arrives while the frame is
        // shown reaches the next frame's checks.
        g_Input.ClearEvents();
        g_VideoDevice.EndFrame();
        g_Input.ClearEvents();
        // The loop ends once the toss has had its time: 0.75 s for Play, 1.0 s for Menu.
        if ((screen == EScreen::PlayChosen || screen == EScreen::MenuChosen) &&
            transitionTimer.GetRemaining() < 0.0f) {
            break;
        }
    }

    // The hint node is freed and the music stopped on every exit. LeaveForGame runs only after a
    // purchase, and a Menu exit leaves the options screen as it is.
    hint.reset();
    BackgroundMusic().Stop();
    if (CNode2D* coin = FindNode2D("InsertCoin", 0)) {
        coin->blinkPeriod = 0.0f;
        coin->SetVisible(false);
    }
    if (bought) {
        LeaveForGame();
    }
    g_VideoDevice.SetActiveLayer(rememberedLayer);
    return bought;
}

// The two amount items get empty nodes only when the library holds no object for them. If the
// library refuses a node, the unique_ptr frees it.
void BuildFrontEndItems() {
    // The two amounts are drawn in code: empty nodes owned by the library.
    for (const char* name : {"BankText", "CreditText"}) {
        const SMediaItem* item = mediaitems::FindItem(name, 0);
        if (item != nullptr && item->object == nullptr) {
            auto node = std::make_unique<CNode2D>();
            if (g_MediaLibrary.SetItem(name, 0, node.get(), MEDIA_IMAGE) != nullptr) {
                node.release();
            }
        }
    }
    CEng::CreateGroup("Options2D", nullptr, 0);
    for (const SOptionsEntry& entry : kOptionsGroup) {
        CNode2D* first = FindNode2D(entry.first, 0);
        if (first == nullptr) {
            continue;
        }
        first->AddToLayers(kBackLayer);
        first->AddToLayers(kOptionsLayer);
        CEng::AddToGroup("Options2D", first);
        if (entry.second != nullptr) {
            if (CNode2D* second = FindNode2D(entry.second, 0)) {
                second->SetVisible(false);
                second->AddToLayers(kBackLayer);
                second->AddToLayers(kOptionsLayer);
                // The companion goes in the first item's next free user slot. This is how
                // "PartySign" collects its five letters in order.
                first->SetItem(static_cast<int32_t>(first->items.size()), second);
            }
        }
    }
    // Rules nodes join the same group but only layer 1, so they show only while the rules layer is
    // active.
    for (const SFrontEndPlacement& item : kRulesLayout) {
        if (CNode2D* node = FindNode2D(item.name, 0)) {
            node->x = item.x;
            node->y = item.y;
            node->AddToLayers(kRulesLayer);
            CEng::AddToGroup("Options2D", node);
        }
    }
}

// Zeroes both toss blocks, so no values from an earlier toss remain.
void ClearButtonAnimations() {
    g_PlayToss = {};
    g_MenuToss = {};
}
