/*
 * Keeps the in-game HUD in step with `CurrentGame`. The HUD shows the three help icons with their
 * counts, two rows of four digit drums for the score and the prize target, the number-stop figures
 * and the prize-round logo. A single function-local state records the last value shown for each
 * watched field. Each frame after BuildInGameDisplay has registered the callback,
 * UpdateInGameDisplay compares that record with the game and hands each change to ShowHelp or
 * ShowPoints. Those in turn start drum turns, pop-up figures, sounds and the prize-round offer.
 * UpdateInGameDisplay(false) must run before a game so that the record and drums start from known
 * values, and StopInGameDisplay ends the following.
 */
#include "game/flow/InGameDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneEffects.h"
#include "engine/assets/Text.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"

namespace {

constexpr int32_t kGameLayer = 0;
// Watched indices: 0 to 2 are the help counts, 3 is `Score`, and 4 is `PrizeTarget`.
constexpr int32_t kWatchedCount = 5;
constexpr int32_t kHelpCount = 3;
// The first points index: the drum row of a points index is the index minus this, so `Score` is
// row 0 and `PrizeTarget` is row 1.
constexpr int32_t kScoreValue = 3;

// One help icon: the icon's position, the count node's name and offset from that position, and the
// four pictures of its idle animation, shown in this order.
struct SHelpIcon {
    const char* icon;
    float x;
    float y;
    const char* text;
    int32_t textX;
    int32_t textY;
    std::array<const char*, 4> frames;
};
const SHelpIcon kHelpIcons[kHelpCount] = {
    {"TryAgainIcon",
     743,
     57,
     "TryAgainText",
     -3,
     4,
     {"TexPack.tid>>snake_1.tga", "TexPack.tid>>snake_2.tga", "TexPack.tid>>snake_3.tga",
      "TexPack.tid>>snake_2.tga"}},
    {"PassIcon",
     751,
     273,
     "PassText",
     -3,
     -13,
     {"TexPack.tid>>bat_1.tga", "TexPack.tid>>bat_2.tga", "TexPack.tid>>bat_3.tga",
      "TexPack.tid>>bat_2.tga"}},
    {"RemoveAnswerIcon",
     745,
     169,
     "RemoveAnswerText",
     0,
     -3,
     {"TexPack.tid>>skull_1.tga", "TexPack.tid>>skull_2.tga", "TexPack.tid>>skull_3.tga",
      "TexPack.tid>>skull_1.tga"}},
};
// Each animation frame lasts this long, and an idle icon starts animating on a frame where
// CEng::Random(50) returns 0.
constexpr float kIconFrameSeconds = 0.05f;
constexpr uint32_t kIconAnimationChance = 50;
// The opacity of a help icon and its count while the count is 0.
constexpr float kGreyedAlpha = 0.25f;

// The number-stop figures 1 to 10 are built as "Move Numbers" items 0 to 9.
constexpr int32_t kMoveNumbers = 10;

// The drums: scale, where each row starts, the pulse while the prize round is offered.
constexpr float kDrumScale[3] = {8.32f, 13.0f, 13.0f};
constexpr float kDrumPulse[3] = {8.82f, 13.5f, 13.5f};
constexpr float kDrumRowStart[kDrumRows][3] = {{-56.57f, 123.4f, -101.0f},
                                               {-58.0f, 110.55f, -101.0f}};
// Adjacent drums overlap by this much: each drum starts at the previous drum's x plus its width
// minus this gap.
constexpr float kDrumGap = 1.5f;
// Place value per column, from left to right. Four drums show only the last four digits: 12345
// shows 2345, because Digit takes the quotient modulo 10.
constexpr int32_t kPlaceValues[kDrumsPerRow] = {1000, 100, 10, 1};
constexpr float kPulseSeconds = 0.25f;

constexpr const char* kLogoPicture = "TexPack.tid>>Gravebeat.tga";
constexpr const char* kPrizeLogoPicture = "TexPack.tid>>ENTER PRIZE ROUND.tga";
constexpr const char* kStarPictures[] = {"star_red.png", "star_green.png", "star_purple.png",
                                         "star_blue.png", "star_yellow.png"};
// The number of particle bursts started when the prize round is offered on a fast machine.
constexpr int32_t kStarBursts = 16;

// Colour of a figure for a gain, zero included; kLoss is used for a drop.
constexpr uint32_t kGain = 0xFF00FF00u;
constexpr uint32_t kLoss = 0xFFFF0000u;
constexpr uint32_t kNearBlack = 0xFF101010u;
// Pop-up figures are drawn fitted to this width.
constexpr int32_t kPopUpWidth = 128;

struct SDisplayState {
    // The last value shown per watched index; -1 means nothing is shown yet, so the next value is
    // drawn without a pop-up or a drum turn.
    std::array<int32_t, kWatchedCount> shown{-1, -1, -1, -1, -1};
    // The last `HudHidden` applied; -1 never equals a game value here, so the next update
    // reapplies drum and overlay visibility.
    int32_t hudHidden = -1;
    // One timer per help icon, pacing its animation frames.
    std::array<CTimer, kHelpCount> iconTimers;
    // What each drum turns to (or stands at), for the turns' bookkeeping.
    std::array<float, kDrumRows * kDrumsPerRow> drumAngle{};
    bool registered = false;
    // Set while a game runs: before the first game the watched fields hold nothing to show.
    bool running = false;
};
// A function-local static, so the state exists from the first call onward, whichever function
// makes it.
SDisplayState& Display() {
    static SDisplayState state;
    return state;
}

// Returns the field itself, so UpdateInGameDisplay's clamp of a negative value to 0 writes into
// `CurrentGame`. Any index of 4 or more yields `PrizeTarget`.
int32_t& Watched(int32_t index) {
    switch (index) {
        case 0:
            return CurrentGame.TryAgains;
        case 1:
            return CurrentGame.Passes;
        case 2:
            return CurrentGame.RemoveAnswers;
        case 3:
            return CurrentGame.Score;
        default:
            return CurrentGame.PrizeTarget;
    }
}

// Packs an int into a pointer-sized slot value, for items whose slots hold pointers; the number is
// carried in the pointer's bits.
void* IntSlot(int32_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

// The drums are "PointsSpindle" items numbered row by row: row 1, column 2 is item 6.
CNode3D* Drum(int32_t row, int32_t column) {
    return FindNode3D("PointsSpindle", row * kDrumsPerRow + column);
}

// For example, value 1234 with place value 100 gives 12 % 10 = 2.
int32_t Digit(int32_t value, int32_t placeValue) {
    return (value / placeValue) % 10;
}

// fmod keeps the sign of its argument, so -30 becomes 330 and 400 becomes 40.
float Wrap360(float angle) {
    angle = std::fmod(angle, 360.0f);
    return angle < 0.0f ? angle + 360.0f : angle;
}

// Only an unfinished Rotate effect counts; the prize-round pulse is a Scale effect and never makes
// a drum count as turning.
bool HasTurn(const CNode3D* drum) {
    for (const auto& effect : drum->Effects()) {
        if (effect->kind == static_cast<int32_t>(EEffectKind::Rotate) && !effect->IsFinished()) {
            return true;
        }
    }
    return false;
}

// The angle is recorded even when the drum node is missing, so later turns and DrumTargetAngle
// still follow the digit.
void SetDrumAngle(int32_t row, int32_t column, float angle) {
    Display().drumAngle[static_cast<size_t>(row * kDrumsPerRow + column)] = Wrap360(angle);
    if (CNode3D* drum = Drum(row, column)) {
        drum->SetRotation(Wrap360(angle), 0.0f, 0.0f);
    }
}

// Swells the drum from its normal scale to the pulse scale over a quarter second. The 3D frame
// callback is set so the effect is run.
void AddPulse(CNode3D* drum) {
    drum->AddEffect(CEffect::Create(static_cast<int32_t>(EEffectKind::Scale), kDrumScale,
                                    kDrumPulse, kPulseSeconds, 0, 1, 1));
    drum->callback = RunEffectsEachFrame3D;
}

// With `restart` the sound is stopped before Play; without it, Play is called on the sound as it
// stands. A missing sound is ignored.
void PlaySoundItem(const char* name, bool restart) {
    if (CSound* sound = FindSound(name, 0)) {
        if (restart) {
            sound->Stop();
        }
        sound->Play();
    }
}

// A figure that shows a change and goes away by itself; owned by GameNodes2D.
CNode2D* MakePopUp(int32_t change, int32_t outlineWidth, uint32_t shadowColour, int32_t shadow) {
    // The shared "HoboTTF" font is configured, drawn with and then has outline and shadow switched
    // off; its colour stays set. A change of -5 prints "-5", and 5 or 0 prints "+5" or "+0".
    // Returns null when the font is missing.
    CText* font = FindText("HoboTTF", 0);
    if (font == nullptr) {
        return nullptr;
    }
    auto node = std::make_unique<CNode2D>();
    font->colour = change < 0 ? kLoss : kGain;
    font->outline = true;
    font->outlineColour = kNearBlack;
    font->outlineX = font->outlineY = outlineWidth;
    font->shadow = true;
    font->shadowColour = shadowColour;
    font->shadowX = font->shadowY = shadow;
    if (change < 0) {
        font->DrawToNodeFitted(node.get(), kPopUpWidth, -1, "%d", change);
    } else {
        font->DrawToNodeFitted(node.get(), kPopUpWidth, -1, "+%d", change);
    }
    font->outline = false;
    font->shadow = false;
    node->AddToLayers(kGameLayer);
    node->opacity = 1.0f;
    // GameNodes2D keeps the pointer, and the unique_ptr gives up ownership only after the push.
    GameNodes2D.push_back(node.get());
    return node.release();
}

void HelpPopUp(const SHelpIcon& icon, int32_t change) {
    CNode2D* node = MakePopUp(change, 2, kNearBlack, 2);
    if (node == nullptr) {
        return;
    }
    node->x = icon.x;
    node->y = icon.y;
    node->AddEffect(MakeRangeEffect(EEffectKind::Scale, 1.0f, 2.0f, 0.5f, false, true, false));
    node->AddEffect(MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.1f, 1.0f, true, false, false));
    node->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    node->frameCallback = RunEffectsEachFrame;
}

// A drop flashes lightning, restarts the thunder and starts a two-second storm before the null
// check, so this happens even when no figure could be made.
void PointsPopUp(int32_t row, int32_t change) {
    CNode2D* node = MakePopUp(change, 1, 0xFF000000u, 3);
    if (change < 0) {
        FlashBoardLightning();
        PlaySoundItem("ThunderAmbient", true);
        StartBoardStorm(2.0f);
    }
    if (node == nullptr) {
        return;
    }
    const int32_t wait = static_cast<int32_t>(EEffectKind::Wait);
    // On a slow machine the figure stands at the board centre for one second, then ends.
    if (!IsFastBoardMachine()) {
        node->x = 479.0f;
        node->y = 313.0f;
        node->AddEffect(CEffect::Create(wait, nullptr, nullptr, 1.0f, 1));
    } else {
        // The figure slides right beside its drum row: for row 0 it moves from (243, 46) to (335,
        // 46), and for row 1 at y 92.
        float from[3] = {243.0f, 46.0f + 46.0f * static_cast<float>(row), 0.0f};
        float to[3] = {335.0f, from[1], 0.0f};
        float seconds = 0.75f;
        // A pending `ScoreChanged` is consumed here; the figure then rises from (479, 516) to
        // (479, 313) over two seconds instead.
        if (CurrentGame.ScoreChanged != 0) {
            CurrentGame.ScoreChanged = 0;
            from[0] = to[0] = 479.0f;
            from[1] = 516.0f;
            to[1] = 313.0f;
            seconds = 2.0f;
        }
        node->x = from[0];
        node->y = from[1];
        node->scaleX = node->scaleY = 0.6f;
        node->AddEffect(
            CEffect::Create(static_cast<int32_t>(EEffectKind::Move), from, to, seconds));
        node->AddEffect(
            MakeRangeEffect(EEffectKind::Scale, 0.6f, 1.0f, 0.75f, false, false, false));
        node->AddEffect(MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.25f, 2.0f, true, false, false));
    }
    node->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    node->frameCallback = RunEffectsEachFrame;
}

// Redraws the count at its offset from the icon, shows a pop-up of the change on fast machines,
// records the value and greys both nodes at 0.
void ShowHelp(int32_t index, int32_t value) {
    SDisplayState& display = Display();
    const SHelpIcon& entry = kHelpIcons[index];
    CNode2D* icon = FindNode2D(entry.icon, 0);
    CNode2D* text = FindNode2D(entry.text, 0);
    if (text != nullptr) {
        text->x = entry.x + static_cast<float>(entry.textX);
        text->y = entry.y + static_cast<float>(entry.textY);
        if (CText* font = FindText("BonusFont", 0)) {
            font->DrawToNode(text, "%d", value);
        }
    }
    const int32_t last = display.shown[static_cast<size_t>(index)];
    if (IsFastBoardMachine()) {
        // On the first show the whole value is the change, for example 3 becomes "+3". After that
        // it is the difference, for example 3 to 2 becomes "-1".
        HelpPopUp(entry, last < 0 ? value : value - last);
    }
    display.shown[static_cast<size_t>(index)] = value;
    const float alpha = value == 0 ? kGreyedAlpha : 1.0f;
    for (CNode2D* node : {icon, text}) {
        if (node != nullptr) {
            node->opacity = alpha;
        }
    }
}

// Withdrawing restores the plain logo and the row-0 drums' size and digits. Offering swaps the
// logo and plays its sound; only on fast machines does it add the logo pulse and star bursts.
// `PrizeRoundOffered` tells ShowPoints whether to pulse the score drums.
void OfferPrizeRound(bool offer) {
    CNode2D* logo = FindNode2D("GVB-Ingame", 0);
    if (!offer) {
        CurrentGame.PrizeRoundOffered = 0;
        if (logo != nullptr) {
            logo->over3D = 0;
            // A null argument to RemoveEffect is used here and below to clear a node's effects
            // before it is reset.
            logo->RemoveEffect(nullptr);
            logo->scaleX = logo->scaleY = 1.0f;
            logo->Load(kLogoPicture);
        }
        for (int32_t column = 0; column < kDrumsPerRow; ++column) {
            if (CNode3D* drum = Drum(0, column)) {
                drum->RemoveEffect(nullptr);
                drum->SetScale(kDrumScale[0], kDrumScale[1], kDrumScale[2]);
                // Removing the effects stops a turn: stand on the digit it was going to.
                SetDrumAngle(0, column, DrumTargetAngle(0, column));
            }
        }
        return;
    }
    CurrentGame.PrizeRoundOffered = 1;
    PlaySoundItem("EnterPrizeRoundSound", false);
    if (logo != nullptr) {
        logo->over3D = 1;
        logo->Load(kPrizeLogoPicture);
    }
    if (!IsFastBoardMachine()) {
        return;
    }
    if (logo != nullptr) {
        logo->AddEffect(
            MakeRangeEffect(EEffectKind::Scale, 1.0f, 0.9f, kPulseSeconds, false, true, true));
        logo->frameCallback = RunEffectsEachFrame;
    }
    CNode3D* board = FindNode3D("Board", 0);
    for (int32_t i = 0; i < kStarBursts; ++i) {
        const char* star = kStarPictures[CEng::Random(std::size(kStarPictures))];
        const float size = 0.1f + CEng::RandomFloat(2.0f, 0);
        float direction[3];
        for (float& d : direction) {
            // Each axis of the burst direction is randomly +0.0085 or -0.0085.
            d = CEng::Random(2) == 0 ? 0.0085f : -0.0085f;
        }
        const float centre[3] = {1.0f, 111.0f, 17.0f};
        const float gravity[3] = {0.0f, 0.0f, 0.0f};
        AddParticleBurst(star, centre, board, size, size, 75, 125, direction, 10000, 25000,
                         gravity);
    }
}

// Shows a new score or target on its drum row. Each drum turns by the number of whole place-value
// steps between the old and new value. For example, from 1280 to 1310: the tens drum turns 131 -
// 128 = 3 steps, or 108 degrees; the units drum turns 30 steps, or 1080 degrees, and lands on 0
// again; the thousands drum does not turn. A drop gives negative steps, so the drum turns
// backward.
void ShowPoints(int32_t index, int32_t value) {
    SDisplayState& display = Display();
    const int32_t row = index - kScoreValue;
    const int32_t last = display.shown[static_cast<size_t>(index)];
    if (index == kScoreValue) {
        // The offer follows `CurrentGame`, not the shown values: a score at or above the target
        // offers the round once, and falling below withdraws it.
        if (CurrentGame.Score < CurrentGame.PrizeTarget && CurrentGame.PrizeRoundOffered != 0) {
            OfferPrizeRound(false);
        } else if (CurrentGame.Score >= CurrentGame.PrizeTarget &&
                   CurrentGame.PrizeRoundOffered == 0) {
            OfferPrizeRound(true);
        }
    }
    PlaySoundItem("Portcullis", false);
    const bool fast = IsFastBoardMachine();
    const bool turning = IsDrumRowTurning(row);
    for (int32_t column = 0; column < kDrumsPerRow; ++column) {
        CNode3D* drum = Drum(row, column);
        const int32_t p = kPlaceValues[column];
        // A turn still running from an earlier change is cut off, and each drum snaps to the old
        // value's digit, so the new turn starts from an angle that matches that digit.
        if (last >= 0 && turning) {
            if (drum != nullptr) {
                drum->RemoveEffect(nullptr);
            }
            SetDrumAngle(row, column, kDrumDigitAngle * static_cast<float>(Digit(last, p)));
        }
        const int32_t steps = last >= 0 ? value / p - last / p : 0;
        if (!fast || last < 0) {
            // Nothing was shown before (or no time to turn): stand on the new digit at once.
            SetDrumAngle(row, column, kDrumDigitAngle * static_cast<float>(Digit(value, p)));
            continue;
        }
        if (steps == 0 || drum == nullptr) {
            continue;
        }
        // The recorded angle is the digit of the last value times 36, modulo 360; adding steps ×
        // 36 and wrapping lands on the new value's digit.
        const float from = display.drumAngle[static_cast<size_t>(row * kDrumsPerRow + column)];
        const float to = from + kDrumDigitAngle * static_cast<float>(steps);
        const float start[3] = {from, 0.0f, 0.0f};
        const float end[3] = {to, 0.0f, 0.0f};
        CEffect* turn = CEffect::Create(static_cast<int32_t>(EEffectKind::Rotate), start, end,
                                        kDrumTurnSeconds);
        turn->WrapKeyframes(360.0f, 0.0f, 0.0f);
        drum->AddEffect(turn);
        display.drumAngle[static_cast<size_t>(row * kDrumsPerRow + column)] = Wrap360(to);
        if (CurrentGame.PrizeRoundOffered != 0 && row == 0) {
            AddPulse(drum);
        }
        drum->callback = RunEffectsEachFrame3D;
    }
    // No figure for the first value after a reset.
    if (last >= 0) {
        PointsPopUp(row, value - last);
    }
    display.shown[static_cast<size_t>(index)] = value;
}

// Runs only during a question, and icons with a count of 0 stay still. Counter 0 means idle.
// Counters 1 to 4 load frames 0 to 3, one per 0.05 s, and after the fourth frame the counter
// returns to 0.
void AnimateIcons() {
    SDisplayState& display = Display();
    if (CurrentGame.State != PlayState::Question) {
        return;
    }
    for (int32_t i = 0; i < kHelpCount; ++i) {
        CNode2D* icon = FindNode2D(kHelpIcons[i].icon, 0);
        if (icon == nullptr || Watched(i) == 0) {
            continue;
        }
        CTimer& timer = display.iconTimers[static_cast<size_t>(i)];
        if (icon->counter == 0) {
            if (CEng::Random(kIconAnimationChance) == 0) {
                icon->counter = 1;
                timer.Start(kIconFrameSeconds);
            }
            continue;
        }
        if (!timer.HasElapsed()) {
            continue;
        }
        icon->Load(kHelpIcons[i].frames[static_cast<size_t>(icon->counter - 1)]);
        icon->counter = icon->counter >= 4 ? 0 : icon->counter + 1;
        timer.Start(kIconFrameSeconds);
    }
}

}  // namespace

// Out-of-range rows or columns give 0.
float DrumTargetAngle(int32_t row, int32_t column) {
    if (row < 0 || row >= kDrumRows || column < 0 || column >= kDrumsPerRow) {
        return 0.0f;
    }
    return Display().drumAngle[static_cast<size_t>(row * kDrumsPerRow + column)];
}

bool IsDrumRowTurning(int32_t row) {
    for (int32_t column = 0; column < kDrumsPerRow; ++column) {
        const CNode3D* drum = Drum(row, column);
        if (drum != nullptr && HasTurn(drum)) {
            return true;
        }
    }
    return false;
}

// The reset marks the score as shown at 0 and the target as already on its drums, so the next
// update starts no turn or pop-up for either. A non-zero score at that point turns up from 0. The
// clamp to 0 here affects only the drums, not `PrizeTarget`.
void UpdateInGameDisplay(bool running) {
    SDisplayState& display = Display();
    if (!running) {
        display.running = true;
        display.shown.fill(-1);
        display.hudHidden = -1;
        RefreshBoardMachineSpeed();
        for (int32_t i = 0; i < kDrumRows * kDrumsPerRow; ++i) {
            if (CNode3D* drum = FindNode3D("PointsSpindle", i)) {
                drum->RemoveEffect(nullptr);
                drum->SetRotation(0.0f, 0.0f, 0.0f);
                drum->SetScale(kDrumScale[0], kDrumScale[1], kDrumScale[2]);
            }
            display.drumAngle[static_cast<size_t>(i)] = 0.0f;
        }
        display.shown[kScoreValue] = 0;
        const int32_t target = std::max(CurrentGame.PrizeTarget, 0);
        for (int32_t column = 0; column < kDrumsPerRow; ++column) {
            SetDrumAngle(1, column,
                         kDrumDigitAngle * static_cast<float>(Digit(target, kPlaceValues[column])));
        }
        display.shown[kScoreValue + 1] = target;
        return;
    }
    // Visibility is applied only when `HudHidden` changes, not every frame.
    if (display.hudHidden != CurrentGame.HudHidden) {
        display.hudHidden = CurrentGame.HudHidden;
        const bool show = CurrentGame.HudHidden == 0;
        for (int32_t i = 0; i < kDrumRows * kDrumsPerRow; ++i) {
            if (CNode3D* drum = FindNode3D("PointsSpindle", i)) {
                drum->SetVisible(show);
            }
        }
        if (CNode2D* overlay = FindNode2D("PointsOverlay", 0)) {
            overlay->SetVisible(show);
        }
    }
    AnimateIcons();
    bool pointsChanged = false;
    for (int32_t i = 0; i < kWatchedCount; ++i) {
        int32_t& value = Watched(i);
        if (value < 0) {
            value = 0;
        }
        if (value == display.shown[static_cast<size_t>(i)]) {
            continue;
        }
        if (i < kHelpCount) {
            ShowHelp(i, value);
        } else {
            ShowPoints(i, value);
            pointsChanged = true;
        }
    }
    // The drum sound stops once no points changed this frame and row 0 is still; a turn in row 1
    // alone does not keep it playing.
    if (!pointsChanged && !IsDrumRowTurning(0)) {
        if (CSound* sound = FindSound("Portcullis", 0); sound != nullptr && sound->IsPlaying()) {
            sound->Stop();
        }
    }
}

// Drum turns and effects are left as they are; only visibility and the following stop. Resetting
// `hudHidden` makes the next game reapply visibility.
void StopInGameDisplay() {
    SDisplayState& display = Display();
    display.running = false;
    display.hudHidden = -1;
    for (int32_t i = 0; i < kDrumRows * kDrumsPerRow; ++i) {
        if (CNode3D* drum = FindNode3D("PointsSpindle", i)) {
            drum->SetVisible(false);
        }
    }
    if (CNode2D* overlay = FindNode2D("PointsOverlay", 0)) {
        overlay->SetVisible(false);
    }
}

bool InGameDisplayRunning() {
    return Display().running;
}

bool InGameDisplayFrame() {
    if (Display().running) {
        UpdateInGameDisplay(true);
    }
    return true;
}

// Creates the groups, places and joins every display item to its groups, creates any missing count
// and number-stop nodes, and lays out the drums. Each created node is owned by the media library
// once SetItem accepts it; a refused node is destroyed with its unique_ptr.
void BuildInGameDisplay() {
    SDisplayState& display = Display();
    display.running = false;
    for (const char* group : {"2DBonusIcons", "3DBonusIcons", "Timer", "Timer2", "NumberStop"}) {
        CEng::CreateGroup(group, nullptr, 0);
    }
    CText* bonusFont = FindText("BonusFont", 0);
    for (const SHelpIcon& entry : kHelpIcons) {
        CNode2D* icon = FindNode2D(entry.icon, 0);
        CNode2D* text = FindNode2D(entry.text, 0);
        if (text == nullptr) {
            auto made = std::make_unique<CNode2D>();
            if (g_MediaLibrary.SetItem(entry.text, 0, made.get(), MEDIA_IMAGE) != nullptr) {
                text = made.release();
            }
        }
        // The icon first, so that its number is drawn over it.
        if (icon != nullptr) {
            icon->AddToLayers(kGameLayer);
            icon->x = entry.x;
            icon->y = entry.y;
            // The icon's slots hold its count node and the bonus font; the count node's slots hold
            // its offsets packed by IntSlot.
            icon->SetItem(0, text);
            icon->SetItem(1, bonusFont);
            CEng::AddToGroup("2DBoard", icon);
            CEng::AddToGroup("2DBonusIcons", icon);
        }
        if (text != nullptr) {
            text->AddToLayers(kGameLayer);
            text->SetItem(0, IntSlot(entry.textX));
            text->SetItem(1, IntSlot(entry.textY));
            text->x = entry.x + static_cast<float>(entry.textX);
            text->y = entry.y + static_cast<float>(entry.textY);
            CEng::AddToGroup("2DBoard", text);
            CEng::AddToGroup("2DBonusIcons", text);
        }
    }
    for (const SPlaced& item : kPlacedItems) {
        CNode2D* node = FindNode2D(item.name, 0);
        if (node == nullptr) {
            continue;
        }
        node->AddToLayers(kGameLayer);
        node->x = item.x;
        node->y = item.y;
        for (const char* group : item.groups) {
            if (group != nullptr) {
                CEng::AddToGroup(group, node);
            }
        }
        // The prize round's timer is in no board group: it waits hidden for its screen.
        if (item.groups[1] == nullptr) {
            node->SetVisible(false);
        }
    }
    CText* skillFont = FindText("SkillStopFont", 0);
    for (int32_t i = 0; i < kMoveNumbers; ++i) {
        if (FindNode2D("Move Numbers", i) != nullptr) {
            continue;
        }
        auto node = std::make_unique<CNode2D>();
        if (skillFont != nullptr) {
            skillFont->DrawToNode(node.get(), "%d", i + 1);
        }
        // Figures sit 28 apart on y 569, with "1" at x 366 and "10" at x 618.
        node->x = static_cast<float>(366 + 28 * i);
        node->y = 569.0f;
        node->AddToLayers(kGameLayer);
        CNode2D* placed = node.get();
        // A refused node is taken off the layer before its unique_ptr destroys it at `continue`.
        if (g_MediaLibrary.SetItem("Move Numbers", i, placed, MEDIA_IMAGE) == nullptr) {
            node->RemoveFromLayers(kGameLayer);
            continue;
        }
        node.release();
        CEng::AddToGroup("2DBoard", placed);
        CEng::AddToGroup("NumberStop", placed);
    }
    const bool fast = IsFastBoardMachine();
    for (int32_t row = 0; row < kDrumRows; ++row) {
        // Drums of a row are laid out left to right from the row's start, each next x being the
        // previous x plus the drum's width minus kDrumGap.
        float x = kDrumRowStart[row][0];
        for (int32_t column = 0; column < kDrumsPerRow; ++column) {
            CNode3D* drum = Drum(row, column);
            if (drum == nullptr) {
                continue;
            }
            SetMaterialColours(drum, false, nullptr, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt);
            if (fast) {
                drum->SetMaterialOptions(nullptr, std::nullopt, std::nullopt, true);
            }
            drum->SetScale(kDrumScale[0], kDrumScale[1], kDrumScale[2]);
            drum->SetPosition(x, kDrumRowStart[row][1], kDrumRowStart[row][2]);
            x += drum->GetWidth() - kDrumGap;
            CEng::AddToGroup("3DBoard", drum);
            CEng::AddToGroup("3DBonusIcons", drum);
        }
    }
    if (!display.registered) {
        display.registered = true;
    }
    // Registered once: toggling again would remove it.
    if (!g_VideoDevice.TogglePostFrameCallback(InGameDisplayFrame)) {
        g_VideoDevice.TogglePostFrameCallback(InGameDisplayFrame);
    }
}
