// State Congratulations, steps 0 and 1: the congratulations video and its sound on the video
// layer, the prize's picture over it, and the cash out; the game ends with the video.
#include "game/play/Congratulations.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "engine/assets/Text.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Sound.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayStates.h"
#include "game/play/PrizeRound.h"
#include "game/play/PrizeRules.h"

namespace {

constexpr int32_t kVideoLayer = 4;
constexpr float kPictureX = 297.0f;
constexpr float kPictureY = 297.0f;
constexpr float kPictureFadeSeconds = 2.0f;
constexpr float kPictureStaySeconds = 10.0f;
constexpr float kFadeStart = 0.01f;
// A prize above the twenty pictures is drawn as they are: its amount in the display font, a
// yellow-to-orange gradient with a dark outline, in a picture of their size. The pictures stand
// centred at kPictureX, and the video's titles at the screen's centre: the amount lies
// kPrizeShift right of the picture's centre, in a box of kPrizeBoxWidth.
constexpr int32_t kScreenCentreX = 400;
constexpr int32_t kPrizeShift = kScreenCentreX - static_cast<int32_t>(kPictureX);
constexpr int32_t kPrizeBoxWidth = 320;
constexpr int32_t kDrawnPrizeWidth = kPrizeBoxWidth + 2 * kPrizeShift;
constexpr int32_t kDrawnPrizeHeight = 120;
constexpr int32_t kDrawnPrizeMargin = 28;  // the pictures' text keeps off their box's sides
constexpr int32_t kDrawnPrizeSize = 56;    // points: the pictures' lettering
constexpr int32_t kDrawnPrizeSmallest = 10;
constexpr uint32_t kPrizeYellow = 0xFFFFE14Au;
constexpr uint32_t kPrizeOrange = 0xFFFF8C1Au;
constexpr uint32_t kPrizeOutline = 0xFF2A1208u;
constexpr uint32_t kPrizeGlow = 0xA0FF7A1Au;
constexpr int32_t kPrizeGlowOffset = 2;

int32_t g_Step = 0;
CNode2D* g_Picture = nullptr;

// The prize pictures' lettering: a heavy sans face (the installed "Arial"), yellow to orange
// from top to bottom, with a dark outline and an orange glow below.
CText& PrizeFont() {
    static std::unique_ptr<CText> font;
    if (font == nullptr) {
        font = std::make_unique<CText>();
        font->SetFont(nullptr, kDrawnPrizeSize);
        font->style = 1;
        font->colour = kPrizeYellow;
        font->gradient = true;
        font->gradientColour1 = kPrizeYellow;
        font->gradientColour2 = kPrizeOrange;
        font->gradientDirection = CText::kVertical;
        font->outline = true;
        font->outlineColour = kPrizeOutline;
        font->outlineX = font->outlineY = CText::kMaxOutline;
        font->shadow = true;
        font->shadowColour = kPrizeGlow;
        font->shadowX = font->shadowY = kPrizeGlowOffset;
    }
    return *font;
}

// Draws the amount into the node, in the style of the prize pictures and at their size.
bool DrawPrizeAmount(CNode2D* node, int32_t prize) {
    CText& font = PrizeFont();
    const std::string text = MoneyText(prize);
    constexpr int32_t kTextWidth = kPrizeBoxWidth - 2 * kDrawnPrizeMargin;
    font.size = kDrawnPrizeSize;
    CText::Size measured = font.Measure("%s", text.c_str());
    while ((measured.width > kTextWidth || measured.height > kDrawnPrizeHeight) &&
           font.size > kDrawnPrizeSmallest) {
        font.size -= 2;
        measured = font.Measure("%s", text.c_str());
    }
    const SRect picture = {0, 0, kDrawnPrizeWidth, kDrawnPrizeHeight};
    if (!node->Load(nullptr, nullptr, &picture)) {
        return false;
    }
    const int32_t left = kDrawnPrizeWidth / 2 + kPrizeShift - kPrizeBoxWidth / 2;
    const int32_t top = std::max(0, (kDrawnPrizeHeight - measured.height) / 2);
    const SRect box = {left + kDrawnPrizeMargin, top, left + kPrizeBoxWidth - kDrawnPrizeMargin,
                       std::min(kDrawnPrizeHeight, top + measured.height)};
    font.alignment = CText::kCentre;
    return font.DrawInBox(node, &box, "%s", text.c_str()) != nullptr;
}

bool StartVideo() {
    CNode2D* screen = FindNode2D("FullScreenVideo#1", 0);
    CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0);
    if (screen == nullptr || video == nullptr || !video->Open(kCongratulationsVideo, true)) {
        return false;
    }
    video->loop = false;
    video->SetDisplayRate(g_VideoDevice.FrameRate());
    video->Play();
    screen->opacity = 1.0f;
    screen->SetVisible(true);
    return true;
}

void EndVideo() {
    if (CNode2D* screen = FindNode2D("FullScreenVideo#1", 0)) {
        screen->SetVisible(false);
    }
    if (CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0)) {
        video->Close();
    }
}

}  // namespace

CNode2D* MakePrizePicture(int32_t prize) {
    auto node = std::make_unique<CNode2D>();
    if (const char* picture = PrizePicture(prize)) {
        if (!node->Load(picture)) {
            return nullptr;
        }
    } else if (prize <= 0 || !DrawPrizeAmount(node.get(), prize)) {
        return nullptr;
    }
    GameNodes2D.push_back(node.get());
    return node.release();
}

namespace {

// The entry of the prize decided in this game, once it is on record (0 before).
int32_t g_DecidedId = 0;

}  // namespace

void RecordDecidedPrize() {
    const int32_t prize = CurrentGame.Prize;
    if (g_DecidedId != 0 || prize <= 0) {
        return;
    }
    // The prize is on record as owed before any other record of it is written: a stop at any
    // moment after this leaves it to be paid at the next chance, never lost.
    const std::vector<SJournalEntry>* plays = g_Journal.GetEntries("Total Game Plays");
    const int32_t game = plays != nullptr && !plays->empty() ? plays->front().value : 0;
    g_DecidedId = RecordDecidedPayment(g_OwedPayments, OwedPaymentsPath(), prize, game,
                                       static_cast<int64_t>(std::time(nullptr)));
    // The payout handles and the journal follow the record at once, so that whichever way the
    // prize is paid (this game's cash out, or the next boot or money poll) they agree with it.
    const SCashOutShares shares =
        ShareCashOut(prize, static_cast<int32_t>(g_GameSettings.GetHandle("Slush")));
    if (shares.toSlush != 0) {
        g_GameSettings.AddToHandle("Slush", static_cast<float>(shares.toSlush));
    }
    if (shares.toMain != 0) {
        g_GameSettings.AddToHandle("Main", static_cast<float>(shares.toMain));
    }
    g_Journal.Add("CashOut", shares.paid);
    g_GameSettings.Save();
    g_Journal.Save(CJournal::kFileName);
}

void CashOutPrize() {
    // A prize that no decision put on record goes on record now.
    RecordDecidedPrize();
    const int32_t id = g_DecidedId;
    g_DecidedId = 0;
    CurrentGame.Prize = 0;
    ClearPrizeDecided();
    if (id == 0) {
        return;
    }
    // The decision's own entry is sent; when it is no longer decided (a money poll took it over)
    // nothing goes out, and when its in-flight mark cannot be saved it stays decided, for the next
    // money poll or boot to pay.
    const std::string path = OwedPaymentsPath();
    if (!TakeDecidedPayment(g_OwedPayments, path, id)) {
        return;
    }
    SendPayment(g_OwedPayments, path, id, PlatformPayBank(g_PlatformCommunicationProtocols), {});
    // The journal follows the record's counts, when the platform did not pay at once.
    SyncOwedJournalNow();
}

void CongratulationsReset() {
    g_Step = 0;
    // An entry left by a game that never reached its cash out stays owed on record and is paid
    // at the next money poll; this game starts without one.
    g_DecidedId = 0;
    g_Picture = nullptr;
}

void CongratulationsStep(SPlayLoop& loop) {
    if (g_Step == 0) {
        if (!loop.stepTimer.HasElapsed()) {
            return;
        }
        g_VideoDevice.SetActiveLayer(kVideoLayer);
        CommandGroup("3DBoard", EGroupCode::Hide3D);
        // The set in the scene is not part of the end videos (it stood alone on the black
        // before the video's first frame).
        if (CNode3D* tv = FindNode3D("TV", 0)) {
            tv->SetVisible(false);
        }
        CommandGroup("2DBoard", EGroupCode::Hide2D);
        StartVideo();
        if (CSound* sound = FindSound("FullScreenVideo#3", 0)) {
            if (sound->Load(kCongratulationsSound)) {
                sound->Play();
            }
        }
        g_Picture = MakePrizePicture(CurrentGame.Prize);
        if (g_Picture != nullptr) {
            g_Picture->x = kPictureX;
            g_Picture->y = kPictureY;
            g_Picture->AddToLayers(kVideoLayer);
            g_Picture->opacity = kFadeStart;
            g_Picture->AddEffect(MakeRangeEffect(EEffectKind::Alpha, kFadeStart, 1.0f,
                                                 kPictureFadeSeconds, true, false, false));
            g_Picture->AddEffect(MakeEffect(EEffectKind::Wait, kPictureStaySeconds));
            g_Picture->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
            g_Picture->frameCallback = RunEffectsEachFrame;
        }
        CashOutPrize();
        g_Step = 1;
        return;
    }
    CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0);
    if (video != nullptr && video->open && !video->ended) {
        return;
    }
    // The picture may already have gone by its own end of life.
    for (CNode2D* node : GameNodes2D) {
        if (node == g_Picture) {
            node->SetVisible(false);
        }
    }
    g_Picture = nullptr;
    EndVideo();
    g_Step = 0;
    loop.ended = true;
}
