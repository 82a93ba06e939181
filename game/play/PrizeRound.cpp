// State PrizeRound, steps 0 to 8: the board closes (on a fast machine with stars, the gates
// swinging shut and a camera flight), the cards are laid out and memorised, turned and shuffled,
// the offer is taken or left, two cards are picked, and the game goes on to its end video.
#include "game/play/PrizeRound.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneLights.h"
#include "engine/assets/Text.h"
#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/flow/StartGame.h"
#include "game/flow/Touches.h"
#include "game/play/Congratulations.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"
#include "game/play/PrizeRules.h"

namespace {

// The layer every item of the round is added to and removed from.
constexpr int32_t kGameLayer = 0;
// The screen size assumed when the video device reports no logical size; also the end screen's
// centre.
constexpr int32_t kDesignWidth = 800;
constexpr int32_t kDesignHeight = 600;

// Step 0 and 1: the end of the board.
constexpr float kEndScreenFadeSeconds = 0.6f;
// Length of the dynamic light's fade from dimmed to full in CloseBoard.
constexpr float kLightFadeSeconds = 0.1f;
// Length of the gates' turn. gateTimer runs for the same time, so the camera flight starts only
// once they are shut.
constexpr float kGateSeconds = 1.25f;
// Sixteen places with two bursts each, one above the other: 32 bursts in all.
constexpr int32_t kStarBursts = 16;
constexpr std::array<const char*, 5> kStarPictures = {
    "star_red.png", "star_green.png", "star_purple.png", "star_blue.png", "star_yellow.png"};
// The gates' rotations about y when shut (they stand open at 343 and 337.641 on the board).
constexpr float kLeftGateShut = 403.0f;
// Each shut angle lies 60 from its open one: the left gate above it (343 + 60 = 403), the right
// gate below it (337.641 − 60 = 277.641).
constexpr float kRightGateShut = 277.641f;
// The open rotations that PrizeRoundReset puts the gates back to.
constexpr float kLeftGateOpen[3] = {0.0f, 343.0f, 0.0f};
constexpr float kRightGateOpen[3] = {0.0f, 337.641f, 0.0f};
// The camera's flight from the board's view over the shut gates: six waypoints, five legs.
struct SCameraWaypoint {
    float position[3];
    float target[3];
};
// Five legs join the six waypoints. The first waypoint is where PlayGame places the camera, so the
// flight starts from the board's view.
constexpr int32_t kCameraLegs = 5;
// 0.35 seconds per leg, 1.75 seconds for the whole flight.
constexpr float kCameraLegSeconds = 0.35f;
constexpr float kCameraFieldOfView = 0.877f;
constexpr std::array<SCameraWaypoint, kCameraLegs + 1> kCameraPath = {{
    {{0.0f, 130.8f, -305.6f}, {0.0f, 0.0f, 0.0f}},
    {{-60.0f, 150.0f, -280.0f}, {0.0f, 10.0f, -60.0f}},
    {{-40.0f, 110.0f, -240.0f}, {20.0f, 10.0f, -110.0f}},
    {{10.0f, 70.0f, -220.0f}, {35.0f, 8.0f, -115.0f}},
    {{30.0f, 40.0f, -190.0f}, {38.0f, 8.0f, -115.0f}},
    {{38.0f, 20.0f, -150.0f}, {38.0f, 8.0f, -115.0f}},
}};

// Step 2: the cards and the instruction panel.
constexpr float kCardFlySeconds = 1.0f;
// Zero-value cards fade in only to half opacity; cards with cash fly in at full opacity.
constexpr float kZeroCardOpacity = 0.5f;
// Face-down cards stay at half opacity through the shuffle; Shuffle makes every card opaque before
// the offer.
constexpr float kFaceDownOpacity = 0.5f;
constexpr float kPanelPauseSeconds = 1.0f;
constexpr float kPanelFadeSeconds = 1.0f;
// AddFadeIn drops a node to this opacity before its fade starts, so it is nearly invisible until
// the fade runs.
constexpr float kFadeStart = 0.01f;
constexpr const char* kZeroCardPicture = "TexPack.tid>>CardZero.png";
constexpr const char* kCardBackPicture = "TexPack.tid>>back of card.png";
constexpr const char* kOfferPanelPicture = "TexPack.tid>>Offer-Panel.tga";
constexpr const char* kTakeButtonPicture = "TexPack.tid>>take-button(1).tga";
constexpr const char* kLeaveButtonPicture = "TexPack.tid>>leave-button.tga";
constexpr const char* kWatchText =
    "WATCH CAREFULLY!\nFollow 2 cards for selection after mixing up!\n";
constexpr const char* kChooseText = "CHOOSE 2 CARDS!\nSelect first card";
constexpr const char* kSecondCardText = "Select second card";
constexpr int32_t kPanelTextSize = 24;
// A large size for the offer's amount; DrawText draws it smaller when it does not fit the offer
// box.
constexpr int32_t kOfferTextSize = 99;
// The height limit for the instruction text; taller text is drawn fitted.
constexpr int32_t kInstructionTextHeight = 104;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Steps 3 to 7: the timers.
constexpr float kMemoriseSeconds = 9.0f;
// Clicks in the first two seconds of memorising do not end it.
constexpr float kClickIgnoredSeconds = 2.0f;
// The timer bar blinks at a quarter-second period once fewer than three seconds are left.
constexpr float kBarBlinkBelowSeconds = 3.0f;
constexpr float kBarBlinkSeconds = 0.25f;
constexpr float kShufflePauseSeconds = 1.0f;
// ShuffleRounds is CEng::Random(4) + 4, which is 4 to 7 rounds if Random(n) stays below n, as its
// use as an array index in this file requires.
constexpr int32_t kShuffleRoundsDrawn = 4;
constexpr int32_t kShuffleRoundsLeast = 4;
constexpr float kOfferPanelSlideSeconds = 0.75f;
constexpr float kButtonSlideSeconds = 1.0f;
// The time for the take-or-leave choice and for picking. When it runs out, the choice is made for
// the player.
constexpr float kChoiceSeconds = 10.0f;
constexpr float kButtonBlinkSeconds = 0.1f;
constexpr float kPanelLeaveWaitSeconds = 1.25f;
constexpr float kPanelLeaveFadeSeconds = 1.0f;
// The pause after a taken offer or the second pick, before Finish runs.
constexpr float kEndPauseSeconds = 4.0f;
// The pause after leaving the offer, before the pick prompt.
constexpr float kLeavePauseSeconds = 1.5f;
constexpr float kPickedBlinkSeconds = 0.25f;
// Cards not picked are shown grey.
constexpr uint32_t kGreyCard = 0xFF7D7D7Du;

// The toss of the three panel items after a choice.
constexpr int32_t kTossSlot = 0;
// speedX is 8 minus a draw of 16 and speedY is 20 plus a draw of 16. With draws of 0 to 15, speedX
// runs from 8 down to −7 and speedY from 20 to 35.
constexpr int32_t kTossSpeedXDraw = 16;
constexpr float kTossSpeedXBase = 8.0f;
constexpr int32_t kTossSpeedYDraw = 16;
constexpr float kTossSpeedYBase = 20.0f;
constexpr float kTossDecelXRange = 2.5f;
constexpr float kTossDecelXBase = 0.1f;
constexpr float kTossDecelYRange = 3.0f;
constexpr float kTossDecelYBase = 1.5f;
// All three tosses share this vertical limit; the horizontal limit is each block's own speedX.
constexpr float kTossLimitY = -24.0f;
constexpr float kTossSpinRange = 32.0f;

// Everything the round keeps between frames. PrizeRoundReset replaces it with a fresh one after
// clearing its items.
struct SRound {
    EPrizeStep step = EPrizeStep::EndOfBoard;
    CTimer timer;
    // Indexed by item number. A card stays with its item through the shuffle; only its place in
    // `at` changes.
    PrizeCards cards{};
    // Where each card item lies now (by item), and where it is going in a shuffle.
    std::array<SPrizePoint, kPrizeCards> at{};
    // Holds back the next shuffle round until the current swaps have had their time.
    CTimer swapTimer;
    // One block each for the offer panel, the take button and the leave button, in that order.
    std::array<STossBlock, 3> tosses{};
    // The number of legs started so far: 0 while waiting for the gates, 5 once the last leg has
    // started.
    int32_t cameraLeg = 0;
    // The move of the leg in flight; PrizeRoundReset stops it without applying its end.
    CSceneEffects::CameraMove camera = nullptr;
    CTimer legTimer;
    CTimer gateTimer;
    int32_t picks = 0;
    // Set once the prize is settled (offer taken or second card picked). PlayGame reads it after
    // its loop ends to pay the prize. Only ClearPrizeDecided or PrizeRoundReset clears it; Finish
    // leaves it set.
    bool decided = false;
    // Text nodes made by DrawText on first use and retired by ClearRoundItems, which sets them
    // back to null.
    CNode2D* panelText = nullptr;
    CNode2D* offerText = nullptr;
};
SRound g_Round;

CNode2D* Item(int32_t index) {
    return FindNode2D(kPrizeRoundItems, index);
}

// Two rows of five around the screen's centre. Slot 7 on an 800 × 600 screen is column 2, row 1,
// at x = 2 × kCardColumnStep + 166 and y = kCardRowStep + 147.
SPrizePoint SlotPoint(int32_t slot) {
    const int32_t width =
        g_VideoDevice.LogicalWidth() > 0 ? g_VideoDevice.LogicalWidth() : kDesignWidth;
    const int32_t height =
        g_VideoDevice.LogicalHeight() > 0 ? g_VideoDevice.LogicalHeight() : kDesignHeight;
    return {(slot % 5) * kCardColumnStep + (width / 2 - 234),
            (slot / 5) * kCardRowStep + (height / 2 - 153)};
}

// Installs the per-frame effect runner only when the node has no frame callback, so one already
// set is kept.
void RunEffects(CNode2D* node) {
    if (node != nullptr && node->frameCallback == nullptr) {
        node->frameCallback = RunEffectsEachFrame;
    }
}

// Moves the node from one point to another over `seconds` and makes sure its effects run each
// frame.
void AddMove(CNode2D* node, float fromX, float fromY, float toX, float toY, float seconds) {
    const float from[3] = {fromX, fromY, 0.0f};
    const float to[3] = {toX, toY, 0.0f};
    node->AddEffect(CEffect::Create(EEffectKind::Move, from, to, seconds));
    RunEffects(node);
}

// Drops the node to the fade's start opacity at once, waits `pause` seconds if that is positive,
// then fades to `to`.
void AddFadeIn(CNode2D* node, float to, float pause, float seconds) {
    node->opacity = kFadeStart;
    if (pause > 0.0f) {
        node->AddEffect(MakeEffect(EEffectKind::Wait, pause));
    }
    node->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, kFadeStart, to, seconds, true, false, false));
    RunEffects(node);
}

// A card or panel item made plain and shown with a picture.
void ShowPicture(CNode2D* node, const char* picture, float opacity) {
    if (node == nullptr) {
        return;
    }
    ShowItemPlain(node);
    // Cleared after ShowItemPlain, so no earlier effect runner keeps moving or fading the node
    // once it is shown again.
    node->frameCallback = nullptr;
    node->Load(picture);
    node->opacity = opacity;
    node->AddToLayers(kGameLayer);
}

// Zero-value cards, and cash cards whose "Cash Cards" item has no source, both show the zero
// card's picture.
const char* CardPicture(const SPrizeCard& card) {
    if (card.value == 0) {
        return kZeroCardPicture;
    }
    const SMediaItem* row = mediaitems::FindItem("Cash Cards", card.monster);
    return row != nullptr && row->source != nullptr ? row->source : kZeroCardPicture;
}

// The vertical timer bar fills upwards as the round's timer runs, blinking near its end.
void ShowTimer(float total) {
    CNode2D* bar = FindNode2D("TimerBar2", 0);
    if (bar == nullptr) {
        return;
    }
    const float elapsed = std::clamp(g_Round.timer.GetElapsed() / total, 0.0f, 1.0f);
    // cropTop = height − height × elapsed/total. With a 300-pixel bar and 3 of 9 seconds gone,
    // cropTop is 200 and the bottom 100 pixels show, so the bar fills upwards.
    bar->cropTop =
        bar->imageHeight - static_cast<int32_t>(static_cast<float>(bar->imageHeight) * elapsed);
    if (g_Round.timer.GetRemaining() < kBarBlinkBelowSeconds) {
        // Set only when not already blinking, so it is not written again each frame.
        if (bar->blinkPeriod == 0.0f) {
            bar->blinkPeriod = kBarBlinkSeconds;
        }
    } else {
        bar->blinkPeriod = 0.0f;
    }
}

void EmptyTimer() {
    if (CNode2D* bar = FindNode2D("TimerBar2", 0)) {
        bar->blinkPeriod = 0.0f;
        // Cropping the whole height shows an empty bar until ShowTimer starts filling it.
        bar->cropTop = bar->imageHeight;
        bar->SetVisible(true);
    }
}

// The text broken into lines no wider than `width` at the font's size, at spaces (a word wider
// than the width keeps a line of its own).
std::string WrapLines(CText& font, const std::string& text, int32_t width) {
    // Splits at '\n' into paragraphs, then adds words to a line while the measured line stays
    // within the width. The loops run while start ≤ size, so the last paragraph and word are
    // taken. An empty paragraph adds no line, so "a\n\nb" comes out as two lines, and a trailing
    // '\n' adds nothing. Each line gets a '\n', and the last one is removed.
    std::string wrapped;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(' ', at);
            if (space == std::string::npos) {
                space = paragraph.size();
            }
            const std::string word = paragraph.substr(at, space - at);
            const std::string longer = line.empty() ? word : line + " " + word;
            // A word is measured only against a line that already holds one, so the first word of
            // a line is kept even when it is too wide.
            if (!line.empty() && font.Measure("%s", longer.c_str()).width > width) {
                wrapped += line + "\n";
                line = word;
            } else {
                line = longer;
            }
            // For the last word this steps one past the end, which ends the loop.
            at = space + 1;
        }
        if (!line.empty()) {
            wrapped += line + "\n";
        }
        start = end + 1;
    }
    if (!wrapped.empty()) {
        wrapped.pop_back();
    }
    return wrapped;
}

// A text node of the round, drawn with "HoboTTF" in white, centred on (x, y) and wrapped to the
// box's width; made once a round. Text taller than `maxHeight` is drawn smaller.
CNode2D* DrawText(CNode2D*& node, const char* text, int32_t size, const SRect& box,
                  int32_t maxHeight, float x, float y) {
    // Makes the node on first use and hands it to GameNodes2D, which holds it from then on; later
    // calls redraw the same node. The font's size, colour, line centring and alignment are set for
    // this draw and put back afterwards, so other users of "HoboTTF" keep their settings. A
    // missing font leaves the node's old picture, but the node is still placed and shown.
    CText* font = FindText("HoboTTF", 0);
    if (node == nullptr) {
        auto made = std::make_unique<CNode2D>();
        made->AddToLayers(kGameLayer);
        GameNodes2D.push_back(made.get());
        node = made.release();
    }
    if (font != nullptr) {
        const int32_t oldSize = font->size;
        const uint32_t oldColour = font->colour;
        const bool oldCentred = font->centreLines;
        const int32_t oldAlignment = font->alignment;
        font->size = size;
        font->colour = kWhite;
        font->centreLines = true;
        font->alignment = CText::kCentre;
        const int32_t width = box.right - box.left;
        const std::string lines = WrapLines(*font, text, width);
        const CText::Size measured = font->Measure("%s", lines.c_str());
        // Either dimension being too large switches to the fitted draw, which gets the box width
        // and the height limit.
        if (measured.width > width || measured.height > maxHeight) {
            font->DrawToNodeFitted(node, width, maxHeight, "%s", lines.c_str());
        } else {
            font->DrawToNode(node, "%s", lines.c_str());
        }
        font->size = oldSize;
        font->colour = oldColour;
        font->centreLines = oldCentred;
        font->alignment = oldAlignment;
    }
    ShowItemPlain(node);
    node->frameCallback = nullptr;
    node->x = x;
    node->y = y;
    // Above the panel it belongs to.
    node->RemoveFromLayers(kGameLayer);
    node->AddToLayers(kGameLayer);
    return node;
}

// Where a box inside a centred picture lies on screen: its centre.
void BoxCentre(const CNode2D* panel, float panelX, float panelY, const SRect& box, float& x,
               float& y) {
    // Box coordinates are in the picture's pixels, with the picture centred on (panelX, panelY). A
    // 400-wide panel at x 400 with a box from 50 to 350 gives x = 400 − 200 + 200 = 400. A missing
    // panel counts as size 0.
    const int32_t width = panel != nullptr ? panel->imageWidth : 0;
    const int32_t height = panel != nullptr ? panel->imageHeight : 0;
    x = panelX - static_cast<float>(width) / 2.0f + static_cast<float>(box.left + box.right) / 2.0f;
    y = panelY - static_cast<float>(height) / 2.0f +
        static_cast<float>(box.top + box.bottom) / 2.0f;
}

// Reloads and places the panel, then draws `text` centred in its text box. With fadeIn, both the
// panel and the text fade in after a one-second wait.
void ShowInstruction(const char* text, bool fadeIn) {
    CNode2D* panel = FindNode2D("InstructionPanel", 0);
    if (panel != nullptr) {
        // A bonus game of this game may have left its own instructions on the panel.
        panel->Load(kInstructionPanelPicture);
        ShowItemPlain(panel);
        panel->frameCallback = nullptr;
        panel->x = static_cast<float>(kInstructionPanelAt.x);
        panel->y = static_cast<float>(kInstructionPanelAt.y);
        // Above the cards.
        panel->RemoveFromLayers(kGameLayer);
        panel->AddToLayers(kGameLayer);
    }
    float x = 0.0f;
    float y = 0.0f;
    BoxCentre(panel, static_cast<float>(kInstructionPanelAt.x),
              static_cast<float>(kInstructionPanelAt.y), kInstructionTextBox, x, y);
    // The panel's lower part below its row of monsters holds up to four lines.
    CNode2D* node = DrawText(g_Round.panelText, text, kPanelTextSize, kInstructionTextBox,
                             kInstructionTextHeight, x, y);
    if (fadeIn) {
        if (panel != nullptr) {
            AddFadeIn(panel, 1.0f, kPanelPauseSeconds, kPanelFadeSeconds);
        }
        AddFadeIn(node, 1.0f, kPanelPauseSeconds, kPanelFadeSeconds);
    }
}

void HideInstruction() {
    // The text node may not exist yet, and the panel may be missing from the scene.
    for (CNode2D* node : {FindNode2D("InstructionPanel", 0), g_Round.panelText}) {
        if (node != nullptr) {
            node->RemoveEffect(nullptr);
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
        }
    }
}

// Step 0 on a fast machine: stars, the board settling, the gates swinging shut.
void CloseBoard() {
    // Brings the lights from half to full over a tenth of a second, scatters the stars, hides the
    // board-side items and starts both gates turning shut.
    const float dim[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float lit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GameSceneLights().FadeColour("Dynamic", nullptr, dim, lit, kLightFadeSeconds);
    const float direction[3] = {0.0f, 0.06f, 0.0f};
    const float gravity[3] = {0.0f, -0.03f, 0.0f};
    for (int32_t i = 0; i < kStarBursts; ++i) {
        // Round the ring, above the board: decoration only, the place is not drawn.
        const float x = static_cast<float>((i % 8) - 4) * 18.0f + 9.0f;
        const float z = -110.0f + static_cast<float>(i / 8) * 40.0f;
        for (int32_t burst = 0; burst < 2; ++burst) {
            const float centre[3] = {x, 40.0f + 20.0f * static_cast<float>(burst), z};
            // Each burst picks one of the five star colours at random.
            AddParticleBurst(kStarPictures[CEng::Random(kStarPictures.size())], centre, nullptr,
                             6.0f, 6.0f, 40, 180, direction, 600, 1400, gravity);
        }
    }
    PositionBoard(CurrentGame.Position, false, true, true);
    for (const char* group : {"Timer", "NumberStop", "2DBonusIcons"}) {
        CommandGroup(group, EGroupCode::Hide2D);
    }
    CommandGroup("3DBonusIcons", EGroupCode::Hide3D);
    if (CNode3D* question = FindNode3D("QuestionSegment", 0)) {
        question->SetVisible(false);
    }
    struct SGateTurn {
        const char* name;
        float shut;
    };
    for (const SGateTurn& gate :
         {SGateTurn{"Left Gate", kLeftGateShut}, SGateTurn{"Right Gate", kRightGateShut}}) {
        CNode3D* node = FindNode3D(gate.name, 0);
        if (node == nullptr) {
            continue;
        }
        const CNode3D::Vec3 from = node->GetRotation();
        // Only the y rotation changes; x and z keep their current values.
        const float to[3] = {from[0], gate.shut, from[2]};
        node->RemoveEffect(nullptr);
        node->AddEffect(CEffect::Create(EEffectKind::Rotate, from.data(), to, kGateSeconds));
        // This callback is what advances the rotation effect each frame.
        node->callback = RunEffectsEachFrame3D;
    }
    // FlyCamera waits on this before its first leg.
    g_Round.gateTimer.Start(kGateSeconds);
    g_Round.cameraLeg = 0;
}

void ShowEndScreen(float fadeSeconds) {
    // Centred on the design size, not the device's logical size, and faded in from nearly
    // transparent.
    CNode2D* screen = FindNode2D("EndGameScreen", 0);
    if (screen == nullptr) {
        return;
    }
    ShowItemPlain(screen);
    screen->frameCallback = nullptr;
    screen->x = static_cast<float>(kDesignWidth) / 2.0f;
    screen->y = static_cast<float>(kDesignHeight) / 2.0f;
    screen->AddToLayers(kGameLayer);
    AddFadeIn(screen, 1.0f, 0.0f, fadeSeconds);
}

// Step 1: the camera's five legs once the gates have shut.
void FlyCamera(SPlayLoop& /*loop*/) {
    // At cameraLeg 0, waits for the gates and then starts leg 1. Otherwise it updates the move
    // each frame; when a leg's time is up, it stops the move with its end applied and starts the
    // next leg, or goes on to LayOut after leg 5. The end screen starts fading in with the fifth
    // leg.
    if (g_Round.cameraLeg == 0) {
        if (!g_Round.gateTimer.HasElapsed()) {
            return;
        }
    } else {
        g_SceneEffects.UpdateCameraMove(g_Round.camera);
        if (!g_Round.legTimer.HasElapsed()) {
            return;
        }
        g_SceneEffects.StopCameraMove(g_Round.camera, true);
        if (g_Round.cameraLeg == kCameraLegs) {
            g_Round.step = EPrizeStep::LayOut;
            return;
        }
    }
    const SCameraWaypoint& next = kCameraPath[static_cast<size_t>(g_Round.cameraLeg + 1)];
    g_Round.camera = g_SceneEffects.StartCameraMove(next.position, next.target, kCameraFieldOfView,
                                                    kCameraLegSeconds, 0.0f);
    g_Round.legTimer.Start(kCameraLegSeconds);
    ++g_Round.cameraLeg;
    if (g_Round.cameraLeg == kCameraLegs) {
        ShowEndScreen(kEndScreenFadeSeconds);
    }
}

// Step 2.
void LayOutCards() {
    // Starts the end music, which TakeOrLeave or Finish stops.
    LoopItemSound("EndGameMusic");
    StopItemSound("GVBAmbience");
    // Stored before the deal; Shuffle passes it to PrizeOffer.
    CurrentGame.BestTwo = BestTwo(CurrentGame);
    g_Round.cards = DealPrizeCards(CurrentGame);
    g_Round.picks = 0;
    // Every item in the round's media group is hidden first, so items left from earlier use do not
    // show.
    const int32_t spare = g_MediaLibrary.GetCount(kPrizeRoundItems);
    for (int32_t i = 0; i < spare; ++i) {
        if (CNode2D* node = Item(i)) {
            node->RemoveEffect(nullptr);
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
        }
    }
    for (int32_t s = 0; s < kPrizeCards; ++s) {
        const SPrizeCard& card = g_Round.cards[static_cast<size_t>(s)];
        const SPrizePoint slot = SlotPoint(s);
        // `at` starts as each item's own slot; the shuffle moves these places.
        g_Round.at[static_cast<size_t>(s)] = slot;
        CNode2D* node = Item(s);
        if (node == nullptr) {
            continue;
        }
        ShowPicture(node, CardPicture(card), 1.0f);
        node->x = static_cast<float>(slot.x);
        node->y = static_cast<float>(slot.y);
        if (card.value > 0) {
            // A cash card flies in from its "Cash Cards" item on the board. With no such item it
            // starts at its own slot, and the move goes nowhere.
            const CNode2D* from = FindNode2D("Cash Cards", card.monster);
            const float fromX = from != nullptr ? from->x : node->x;
            const float fromY = from != nullptr ? from->y : node->y;
            node->x = fromX;
            node->y = fromY;
            AddMove(node, fromX, fromY, static_cast<float>(slot.x), static_cast<float>(slot.y),
                    kCardFlySeconds);
        } else {
            AddFadeIn(node, kZeroCardOpacity, 0.0f, kCardFlySeconds);
        }
    }
    ShowInstruction(kWatchText, true);
    // An empty bar, then the 9-second timer that Memorise shows.
    EmptyTimer();
    g_Round.timer.Start(kMemoriseSeconds);
    // The board's items are hidden once the cards are out, and the second timer bar is shown for
    // the round.
    CommandGroup("3DBoard", EGroupCode::Hide3D);
    for (const char* group : {"2DBoard", "Timer", "NumberStop"}) {
        CommandGroup(group, EGroupCode::Hide2D);
    }
    CommandGroup("Timer2", EGroupCode::Show2D);
    g_Round.step = EPrizeStep::Memorise;
}

// Every card face down, where it lies.
void TurnCardsDown() {
    // Each card shows its back at half opacity, at its current place from `at`.
    for (int32_t i = 0; i < kPrizeCards; ++i) {
        CNode2D* node = Item(i);
        if (node == nullptr) {
            continue;
        }
        const SPrizePoint at = g_Round.at[static_cast<size_t>(i)];
        ShowPicture(node, kCardBackPicture, kFaceDownOpacity);
        node->x = static_cast<float>(at.x);
        node->y = static_cast<float>(at.y);
    }
}

// Every card face up; with `greyUnpicked`, the cards not picked grey and the picked ones
// blinking.
void TurnCardsUp(bool blinkPicked) {
    for (int32_t i = 0; i < kPrizeCards; ++i) {
        CNode2D* node = Item(i);
        if (node == nullptr) {
            continue;
        }
        const SPrizeCard& card = g_Round.cards[static_cast<size_t>(i)];
        const SPrizePoint at = g_Round.at[static_cast<size_t>(i)];
        ShowPicture(node, CardPicture(card), 1.0f);
        node->x = static_cast<float>(at.x);
        node->y = static_cast<float>(at.y);
        // Every unpicked card is greyed whatever the flag; the flag only adds the blink to picked
        // cards. After a taken offer no card has been picked, so every card shows grey.
        if (!card.picked) {
            node->colour = kGreyCard;
        } else if (blinkPicked) {
            node->blinkPeriod = kPickedBlinkSeconds;
        }
    }
}

// Step 3.
void Memorise(SPlayLoop& loop) {
    // Ends when the nine seconds are up, or on a click once two have passed. It turns the cards
    // down, draws the shuffle rounds and the swap time for the level, and holds the round for a
    // second on the step timer, which PlayGame makes this state wait on.
    ShowTimer(kMemoriseSeconds);
    const bool clicked = g_Input.left.pressed != 0;
    if (!g_Round.timer.HasElapsed() &&
        !(g_Round.timer.GetElapsed() >= kClickIgnoredSeconds && clicked)) {
        return;
    }
    HideInstruction();
    TurnCardsDown();
    CurrentGame.ShuffleRounds =
        static_cast<int32_t>(CEng::Random(kShuffleRoundsDrawn)) + kShuffleRoundsLeast;
    CurrentGame.SwapSeconds = SwapSecondsForLevel(GetCurrentGameLevel());
    loop.stepTimer.Start(kShufflePauseSeconds);
    // An already elapsed swap timer lets the first round start as soon as the step timer's pause
    // ends.
    g_Round.swapTimer.Start(0.0f);
    g_Round.step = EPrizeStep::Shuffle;
}

// Slides the offer panel and its two buttons in from their start points. It then draws the prize
// as money text and slides that text from the panel's start to the panel's end place, at the same
// offset, over the panel's time.
void ShowOfferPanel() {
    struct SPanelItem {
        int32_t item;
        const char* picture;
        SPrizePoint from;
        SPrizePoint to;
        float seconds;
    };
    const SPanelItem items[] = {
        {kOfferPanelItem, kOfferPanelPicture, kOfferPanelFrom, kOfferPanelAt,
         kOfferPanelSlideSeconds},
        {kTakeButtonItem, kTakeButtonPicture, kTakeButtonFrom, kTakeButtonAt, kButtonSlideSeconds},
        {kLeaveButtonItem, kLeaveButtonPicture, kLeaveButtonFrom, kLeaveButtonAt,
         kButtonSlideSeconds},
    };
    for (const SPanelItem& entry : items) {
        CNode2D* node = Item(entry.item);
        if (node == nullptr) {
            continue;
        }
        ShowPicture(node, entry.picture, 1.0f);
        node->x = static_cast<float>(entry.from.x);
        node->y = static_cast<float>(entry.from.y);
        AddMove(node, node->x, node->y, static_cast<float>(entry.to.x),
                static_cast<float>(entry.to.y), entry.seconds);
    }
    // The offer's text rides on the panel: it slides with it.
    CNode2D* panel = Item(kOfferPanelItem);
    float x = 0.0f;
    float y = 0.0f;
    BoxCentre(panel, static_cast<float>(kOfferPanelAt.x), static_cast<float>(kOfferPanelAt.y),
              kOfferTextBox, x, y);
    const std::string text = MoneyText(CurrentGame.Prize);
    CNode2D* node = DrawText(g_Round.offerText, text.c_str(), kOfferTextSize, kOfferTextBox,
                             kOfferTextBox.bottom - kOfferTextBox.top, x, y);
    // The text centre's offset from the panel's final centre, reapplied at the panel's start.
    const float dx = x - static_cast<float>(kOfferPanelAt.x);
    const float dy = y - static_cast<float>(kOfferPanelAt.y);
    node->x = static_cast<float>(kOfferPanelFrom.x) + dx;
    node->y = static_cast<float>(kOfferPanelFrom.y) + dy;
    AddMove(node, node->x, node->y, x, y, kOfferPanelSlideSeconds);
}

// Step 4: one round of swaps while rounds are left, then the offer.
void Shuffle(SPlayLoop& loop) {
    // Each round pairs items 0–4 with items 5–9 one-to-one at random, drawing again for any
    // partner already used, and swaps each pair's places. `at` changes at once, the cards animate
    // there over SwapSeconds, and swapTimer holds the next round back that long. With no rounds
    // left, the offer is worked out and shown.
    if (!g_Round.swapTimer.HasElapsed()) {
        return;
    }
    if (CurrentGame.ShuffleRounds >= 1) {
        std::array<bool, 5> used{};
        for (int32_t i = 0; i < 5; ++i) {
            uint32_t j = 0;
            do {
                j = CEng::Random(5);
            } while (used[j]);
            used[j] = true;
            const int32_t other = 5 + static_cast<int32_t>(j);
            const SPrizePoint a = g_Round.at[static_cast<size_t>(i)];
            const SPrizePoint b = g_Round.at[static_cast<size_t>(other)];
            g_Round.at[static_cast<size_t>(i)] = b;
            g_Round.at[static_cast<size_t>(other)] = a;
            for (const auto& [item, from, to] : {std::tuple{i, a, b}, std::tuple{other, b, a}}) {
                if (CNode2D* node = Item(item)) {
                    // Any move still running is cancelled, and the card is snapped to its start
                    // before the new move begins.
                    node->RemoveEffect(nullptr);
                    node->x = static_cast<float>(from.x);
                    node->y = static_cast<float>(from.y);
                    AddMove(node, node->x, node->y, static_cast<float>(to.x),
                            static_cast<float>(to.y), CurrentGame.SwapSeconds);
                }
            }
        }
        g_Round.swapTimer.Start(CurrentGame.SwapSeconds);
        --CurrentGame.ShuffleRounds;
        return;
    }
    for (int32_t i = 0; i < kPrizeCards; ++i) {
        if (CNode2D* node = Item(i)) {
            // Every card turns fully opaque, though still face down, for the choice.
            node->opacity = 1.0f;
        }
    }
    const int32_t level = GetCurrentGameLevel();
    // The "Main" settings handle goes to PrizeOffer as a number.
    const int32_t main = static_cast<int32_t>(g_GameSettings.GetHandle("Main"));
    CurrentGame.Prize = PrizeOffer(level, CurrentGame.BestTwo, CurrentGame.CashWon, main);
    ShowOfferPanel();
    EmptyTimer();
    g_Round.timer.Start(kChoiceSeconds);
    // A zero-length step timer, so TakeOrLeave is not held back.
    loop.stepTimer.Start(0.0f);
    g_Round.step = EPrizeStep::TakeOrLeave;
}

// Gives the panel and both buttons a random toss; the panel itself gets no spin. Each node's
// counter is zeroed before StartToss.
void TossPanel() {
    const int32_t items[3] = {kOfferPanelItem, kTakeButtonItem, kLeaveButtonItem};
    for (size_t k = 0; k < 3; ++k) {
        STossBlock& block = g_Round.tosses[k];
        block.speedX = kTossSpeedXBase - static_cast<float>(CEng::Random(kTossSpeedXDraw));
        block.speedY = kTossSpeedYBase + static_cast<float>(CEng::Random(kTossSpeedYDraw));
        block.decelX = CEng::RandomFloat(kTossDecelXRange, 0) + kTossDecelXBase;
        block.decelY = CEng::RandomFloat(kTossDecelYRange, 0) + kTossDecelYBase;
        block.limitX = block.speedX;
        block.limitY = kTossLimitY;
        block.spin = k == 0 ? 0.0f : CEng::RandomFloat(kTossSpinRange, 0);
        block.growth = 0.0f;
        if (CNode2D* node = Item(items[k])) {
            node->counter = 0;
            StartToss(node, block, kTossSlot, true);
        }
    }
    // The offer's text is not tossed: it goes with the panel's first frame of flight.
    if (g_Round.offerText != nullptr) {
        g_Round.offerText->RemoveEffect(nullptr);
        g_Round.offerText->SetVisible(false);
    }
}

// Step 5.
void TakeOrLeave(SPlayLoop& loop) {
    // When the ten seconds run out, the leave button is pressed for the player, so an unanswered
    // offer counts as left.
    ShowTimer(kChoiceSeconds);
    if (g_Round.timer.HasElapsed()) {
        SimulatePress(kPrizeRoundItems, kLeaveButtonItem);
    }
    // Taking the offer journals it, marks the prize decided, turns the cards up, blinks the take
    // button, tosses the panel and goes to Finish after four seconds.
    if (IsPressed(kPrizeRoundItems, kTakeButtonItem, EItemMode::Flat)) {
        CommandGroup("Timer2", EGroupCode::Hide2D);
        // The cash first: journals written while sub-names matched by their beginning may
        // still be loaded by an older program, where "OfferTaken" stored first would take it.
        g_Journal.AddSub("EndGame", "OfferTakenCash", CurrentGame.Prize);
        g_Journal.CountSub("EndGame", "OfferTaken");
        g_Round.decided = true;
        // On the record of owed payments from this moment: a stop in the pause before the cash
        // out neither loses the prize nor leaves it to be paid twice.
        RecordDecidedPrize();
        StopItemSound("EndGameMusic");
        PlayItemSound("CashRegister");
        TurnCardsUp(false);
        if (CNode2D* take = Item(kTakeButtonItem)) {
            take->blinkPeriod = kButtonBlinkSeconds;
        }
        TossPanel();
        loop.stepTimer.Start(kEndPauseSeconds);
        g_Round.step = EPrizeStep::Finish;
        return;
    }
    // Leaving makes each panel item wait, fade out and hide. The prize is zeroed, the leave button
    // blinks, and the pick prompt follows after 1.5 seconds.
    if (IsPressed(kPrizeRoundItems, kLeaveButtonItem, EItemMode::Flat)) {
        PlayItemSound("Stab");
        for (int32_t item : {kOfferPanelItem, kTakeButtonItem, kLeaveButtonItem}) {
            if (CNode2D* node = Item(item)) {
                node->RemoveEffect(nullptr);
                node->AddEffect(MakeEffect(EEffectKind::Wait, kPanelLeaveWaitSeconds));
                node->AddEffect(MakeRangeEffect(EEffectKind::Alpha, 1.0f, kFadeStart,
                                                kPanelLeaveFadeSeconds, true, false, false));
                node->AddEffect(MakeInstantEffect(EEffectKind::Hide));
            }
        }
        CurrentGame.Prize = 0;
        if (CNode2D* leave = Item(kLeaveButtonItem)) {
            leave->blinkPeriod = kButtonBlinkSeconds;
        }
        TossPanel();
        loop.stepTimer.Start(kLeavePauseSeconds);
        g_Round.step = EPrizeStep::ChoosePrompt;
    }
}

// Step 6.
void ChoosePrompt() {
    // Every item from the offer panel to the spare panel item is stopped and hidden.
    for (int32_t item = kOfferPanelItem; item <= kPanelSpareItem; ++item) {
        if (CNode2D* node = Item(item)) {
            node->RemoveEffect(nullptr);
            node->frameCallback = nullptr;
            node->blinkPeriod = 0.0f;
            node->SetVisible(false);
        }
    }
    EmptyTimer();
    // Ten seconds to pick, counted from here.
    g_Round.timer.Start(kChoiceSeconds);
    ShowInstruction(kChooseText, false);
    g_Round.step = EPrizeStep::Pick;
}

// Turns the picked card face up, plays a sound chosen by its value, and sets the prize to the sum
// of the picked values, so picks worth 500 and 0 make 500.
void PickCard(int32_t item) {
    SPrizeCard& card = g_Round.cards[static_cast<size_t>(item)];
    PlayItemSound("Click");
    HideInstruction();
    card.picked = true;
    ++g_Round.picks;
    if (CNode2D* node = Item(item)) {
        const SPrizePoint at = g_Round.at[static_cast<size_t>(item)];
        ShowPicture(node, CardPicture(card), 1.0f);
        node->x = static_cast<float>(at.x);
        node->y = static_cast<float>(at.y);
    }
    PlayItemSound(card.value > 0 ? "CashRegister" : "Buzzer");
    int32_t prize = 0;
    for (const SPrizeCard& c : g_Round.cards) {
        prize += c.picked ? c.value : 0;
    }
    CurrentGame.Prize = prize;
}

// Step 7, every frame.
void Pick(SPlayLoop& loop) {
    // When the pick time runs out, AutomaticPick's card, if any, is pressed for the player and the
    // ten seconds start again.
    ShowTimer(kChoiceSeconds);
    if (g_Round.timer.HasElapsed()) {
        const int32_t card = AutomaticPick(g_Round.cards);
        if (card >= 0) {
            SimulatePress(kPrizeRoundItems, card);
        }
        g_Round.timer.Start(kChoiceSeconds);
    }
    int32_t picked = -1;
    // The first pressed card not yet picked is taken; presses on a card already picked are
    // ignored.
    for (int32_t i = 0; i < kPrizeCards && picked < 0; ++i) {
        if (!g_Round.cards[static_cast<size_t>(i)].picked &&
            IsPressed(kPrizeRoundItems, i, EItemMode::Flat)) {
            picked = i;
        }
    }
    if (picked < 0) {
        return;
    }
    PickCard(picked);
    // After the first pick, the prompt asks for the second.
    if (g_Round.picks < 2) {
        ShowInstruction(kSecondCardText, false);
        return;
    }
    g_Round.decided = true;
    TurnCardsUp(true);
    g_Journal.AddSub("EndGame", "Card Cash Total", CurrentGame.Prize);
    // Each picked card's value is journalled as "Card1 Cash", then "Card2 Cash", in card order.
    int32_t number = 0;
    for (const SPrizeCard& card : g_Round.cards) {
        if (card.picked) {
            char name[32];
            std::snprintf(name, sizeof name, "Card%d Cash", ++number);
            g_Journal.AddSub("EndGame", name, card.value);
        }
    }
    // On the record of owed payments from this moment, as a taken offer is.
    RecordDecidedPrize();
    CommandGroup("Timer2", EGroupCode::Hide2D);
    loop.stepTimer.Start(kEndPauseSeconds);
    g_Round.step = EPrizeStep::Finish;
}

// Takes the round's items off the screen: at its end, and when a new game starts after a round
// that a quit request cut short.
void ClearRoundItems() {
    // Each round item is stopped, set back to white and unturned, hidden and taken off the game
    // layer; then the round's text nodes are retired and the end screen is hidden.
    for (int32_t item = 0; item < kPrizeRoundItemCount; ++item) {
        if (CNode2D* node = Item(item)) {
            node->RemoveEffect(nullptr);
            node->frameCallback = nullptr;
            node->blinkPeriod = 0.0f;
            node->colour = kWhite;
            node->angle = 0.0f;
            node->SetVisible(false);
            node->RemoveFromLayers(kGameLayer);
        }
    }
    HideInstruction();
    // Sets the caller's pointer to null, so the next DrawText for that slot makes a new node.
    auto retire = [](CNode2D*& text) {
        if (text != nullptr) {
            // Made for this round; its end-of-life effect takes it out of GameNodes2D.
            text->RemoveEffect(nullptr);
            text->SetVisible(false);
            text->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
            text->frameCallback = RunEffectsEachFrame;
            text = nullptr;
        }
    };
    retire(g_Round.panelText);
    retire(g_Round.offerText);
    if (CNode2D* screen = FindNode2D("EndGameScreen", 0)) {
        screen->RemoveEffect(nullptr);
        screen->SetVisible(false);
    }
}

// Step 8.
void Finish() {
    // Clears the items and stops the music. Any nonzero prize leads to Congratulations; otherwise
    // the game goes to GameOver.
    ClearRoundItems();
    StopItemSound("EndGameMusic");
    CommandGroup("Timer2", EGroupCode::Hide2D);
    CurrentGame.State = CurrentGame.Prize != 0 ? PlayState::Congratulations : PlayState::GameOver;
    // The next prize round starts again from the end of the board.
    g_Round.step = EPrizeStep::EndOfBoard;
}

}  // namespace

EPrizeStep PrizeRoundPhase() {
    return g_Round.step;
}

const PrizeCards& PrizeRoundCards() {
    return g_Round.cards;
}

// Still set after Finish, so PlayGame can see after its loop that a prize is owed.
bool PrizeDecided() {
    return g_Round.decided;
}

void ClearPrizeDecided() {
    g_Round.decided = false;
}

// Stops any camera leg in flight without jumping to its end, clears the round's items and state,
// and sets both gates open.
void PrizeRoundReset() {
    g_SceneEffects.StopCameraMove(g_Round.camera, false);
    ClearRoundItems();
    g_Round = SRound{};
    // The gates stand open again for the next game.
    for (const auto& [name, rotation] :
         {std::pair{"Left Gate", kLeftGateOpen}, std::pair{"Right Gate", kRightGateOpen}}) {
        if (CNode3D* gate = FindNode3D(name, 0)) {
            gate->RemoveEffect(nullptr);
            gate->SetRotation(rotation[0], rotation[1], rotation[2]);
        }
    }
}

void PrizeRoundStep(SPlayLoop& loop) {
    switch (g_Round.step) {
        case EPrizeStep::EndOfBoard:
            // The machine's speed as it is now known (a game may start before the board
            // learnt it).
            RefreshBoardMachineSpeed();
            // Slower machines skip the stars, gates and camera flight: the end screen fades in,
            // and the cards are laid out in the next frame.
            if (!IsFastBoardMachine()) {
                ShowEndScreen(kEndScreenFadeSeconds);
                g_Round.step = EPrizeStep::LayOut;
            } else {
                CloseBoard();
                g_Round.step = EPrizeStep::Camera;
            }
            break;
        case EPrizeStep::Camera:
            FlyCamera(loop);
            break;
        case EPrizeStep::LayOut:
            LayOutCards();
            break;
        case EPrizeStep::Memorise:
            Memorise(loop);
            break;
        case EPrizeStep::Shuffle:
            Shuffle(loop);
            break;
        case EPrizeStep::TakeOrLeave:
            TakeOrLeave(loop);
            break;
        case EPrizeStep::ChoosePrompt:
            ChoosePrompt();
            break;
        case EPrizeStep::Pick:
            Pick(loop);
            break;
        case EPrizeStep::Finish:
            Finish();
            break;
    }
}
