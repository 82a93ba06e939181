#include "game/play/Doppelganger.h"

#include <algorithm>

#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "game/play/BonusPieceFace.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

enum class EDoppelStep : int32_t { SetUp = 0, Answering = 1, Showing = 2, End = 3 };

constexpr EBonusPieces kDiscs = EBonusPieces::Discs;
constexpr float kFirstShowSeconds = 2.0f;
constexpr float kShowSeconds = 1.0f;
constexpr float kAnswerSeconds = 15.0f;
constexpr float kEndSeconds = 2.0f;
constexpr float kWrongBlinkPeriod = 0.1f;
constexpr float kPulseSeconds = 0.3f;
constexpr uint32_t kPrizeRange = 250;

struct SDoppelganger {
    EDoppelStep step = EDoppelStep::SetUp;
    SDoppelgangerDeal deal;
    // Showing: the next place to show; answering: the next place to answer.
    int32_t counter = 0;
    bool done = false;
    CTimer gameTimer;
};

SDoppelganger g_Doppel;

int32_t ChoiceItem(int32_t choice) {
    return kDoppelgangerFirstChoiceItem + choice;
}

void SetUp(SPlayLoop& loop) {
    const SDoppelgangerDeal deal = DealDoppelganger();
    g_Doppel.deal = deal;
    const float scale = DoppelgangerScale(std::max(deal.length, deal.choices));
    ResetPieceRecords(kDiscs);
    HidePieces(kDiscs);
    LayOutPieces(kDiscs, LayoutFirstItem(EBonusLayout::DoppelSequence),
                 BonusLayout(EBonusLayout::DoppelSequence, deal.length, scale), scale, false);
    LayOutPieces(kDiscs, LayoutFirstItem(EBonusLayout::DoppelChoices),
                 BonusLayout(EBonusLayout::DoppelChoices, deal.choices, scale), scale, true);
    for (int32_t place = 0; place < deal.length; ++place) {
        const int32_t choice = deal.sequence[static_cast<size_t>(place)];
        SetPieceFace(
            kDiscs, place,
            kMonsterPictures[static_cast<size_t>(deal.order[static_cast<size_t>(choice)])]);
        PieceRecord(kDiscs, place).value = choice;
    }
    for (int32_t choice = 0; choice < deal.choices; ++choice) {
        SetPieceFace(
            kDiscs, ChoiceItem(choice),
            kMonsterPictures[static_cast<size_t>(deal.order[static_cast<size_t>(choice)])]);
        PieceRecord(kDiscs, ChoiceItem(choice)).value = choice;
    }
    g_Doppel.counter = 0;
    g_Doppel.done = false;
    loop.stepTimer.Start(kFirstShowSeconds);
    g_Doppel.step = EDoppelStep::Showing;
}

void Show(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    PlayItemSound("MetalBong");
    for (int32_t place = 0; place < g_Doppel.deal.length; ++place) {
        FlipPiece(kDiscs, place, false);
    }
    if (g_Doppel.counter >= g_Doppel.deal.length) {
        StartTimerBar2();
        g_Doppel.gameTimer.Start(kAnswerSeconds);
        g_Doppel.counter = 0;
        g_Doppel.step = EDoppelStep::Answering;
        return;
    }
    FlipPiece(kDiscs, g_Doppel.counter, true);
    ++g_Doppel.counter;
    loop.stepTimer.Start(kShowSeconds);
}

void Answer(SPlayLoop& loop) {
    ShowTimerBar2(g_Doppel.gameTimer);
    const int32_t choices = g_Doppel.deal.choices;
    if (HasTimedOut(g_Doppel.gameTimer)) {
        PressPieceForPlayer(
            kDiscs, ChoiceItem(static_cast<int32_t>(CEng::Random(static_cast<uint32_t>(choices)))));
    }
    const int32_t item = PickPiece(kDiscs, ChoiceItem(0), choices);
    if (item < 0) {
        return;
    }
    PlayItemSound("Click", 1);
    PulsePiece(kDiscs, item, kPulseSeconds);
    const int32_t place = g_Doppel.counter;
    FlipPiece(kDiscs, place, true);
    if (item - ChoiceItem(0) == g_Doppel.deal.sequence[static_cast<size_t>(place)]) {
        PieceRecord(kDiscs, place).turned = true;
        ++g_Doppel.counter;
        if (g_Doppel.counter < g_Doppel.deal.length) {
            return;
        }
        g_Doppel.done = true;
    } else {
        BlinkPiece(kDiscs, place, kWrongBlinkPeriod);
    }
    StopTimerBar2();
    loop.stepTimer.Start(kEndSeconds);
    g_Doppel.step = EDoppelStep::End;
}

void End(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    SBonusResult result;
    if (g_Doppel.done) {
        result.won = true;
        result.points = DrawBonusPoints(kPrizeRange);
    }
    result.next = PlayState::NumberStop;
    g_Doppel.step = EDoppelStep::SetUp;
    HandBackResult(result);
}

}  // namespace

const SDoppelgangerDeal& DoppelgangerDealShown() {
    return g_Doppel.deal;
}

int32_t DoppelgangerNextPlace() {
    return g_Doppel.step == EDoppelStep::Answering ? g_Doppel.counter : -1;
}

int32_t DoppelgangerMatchingItem() {
    const int32_t place = DoppelgangerNextPlace();
    if (place < 0 || place >= g_Doppel.deal.length) {
        return -1;
    }
    return ChoiceItem(g_Doppel.deal.sequence[static_cast<size_t>(place)]);
}

void DoppelgangerReset() {
    g_Doppel = SDoppelganger{};
}

void DoppelgangerStep(SPlayLoop& loop) {
    switch (g_Doppel.step) {
        case EDoppelStep::SetUp:
            SetUp(loop);
            break;
        case EDoppelStep::Showing:
            Show(loop);
            break;
        case EDoppelStep::Answering:
            Answer(loop);
            break;
        case EDoppelStep::End:
            End(loop);
            break;
    }
}
