/*
 * Runs the Doppelganger bonus as four steps that RunMemoryStep picks by g_Doppel.step: SetUp deals
 * both rows, Show turns the sequence discs up one at a time, Answer judges each pick against the
 * next sequence place, and End hands the result back. All state lives in g_Doppel. Show and Answer
 * share its counter, which is zeroed when play begins. DoppelgangerReset clears everything, and
 * the three query functions let the automatic player read the deal and the next place.
 */
#include "game/play/Doppelganger.h"

#include <algorithm>

#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr EBonusPieces kDiscs = EBonusPieces::Discs;
constexpr float kFirstShowSeconds = 2.0f;
constexpr float kShowSeconds = 1.0f;
constexpr float kPulseSeconds = 0.3f;
constexpr uint32_t kPrizeRange = 250;

struct SDoppelganger {
    EMemoryStep step = EMemoryStep::SetUp;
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
    // The scale is sized for the longer of the two rows, so both rows use discs of one size.
    const float scale = DoppelgangerScale(std::max(deal.length, deal.choices));
    HidePieces(kDiscs);
    DealTable(EBonusLayout::DoppelSequence, false, deal.length, scale);
    DealLayout(EBonusLayout::DoppelChoices, true, deal.choices, scale);
    // Sequence entries are choice indices, so a sequence disc and its matching choice disc carry
    // the same picture deal.order[choice] and the same value.
    const auto picture = [&deal](int32_t choice) {
        return kMonsterPictures[static_cast<size_t>(deal.order[static_cast<size_t>(choice)])];
    };
    for (int32_t place = 0; place < deal.length; ++place) {
        const int32_t choice = deal.sequence[static_cast<size_t>(place)];
        DealPiece(kDiscs, place, picture(choice), choice);
    }
    for (int32_t choice = 0; choice < deal.choices; ++choice) {
        DealPiece(kDiscs, ChoiceItem(choice), picture(choice), choice);
    }
    g_Doppel.counter = 0;
    g_Doppel.done = false;
    // Only the first disc waits kFirstShowSeconds; Show restarts the timer with kShowSeconds for
    // each later one.
    loop.stepTimer.Start(kFirstShowSeconds);
    g_Doppel.step = EMemoryStep::Showing;
}

void Show(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    PlayItemSound("MetalBong");
    // Each call turns the whole sequence face down before turning the next disc up, so at most one
    // disc shows. With length 3, places 0, 1 and 2 are shown in turn; the fourth elapsed call only
    // hides place 2 and starts answering.
    for (int32_t place = 0; place < g_Doppel.deal.length; ++place) {
        FlipPiece(kDiscs, place, false);
    }
    if (g_Doppel.counter >= g_Doppel.deal.length) {
        StartTimerBar2();
        g_Doppel.gameTimer.Start(kBonusPlaySeconds);
        g_Doppel.counter = 0;
        g_Doppel.step = EMemoryStep::Playing;
        return;
    }
    FlipPiece(kDiscs, g_Doppel.counter, true);
    ++g_Doppel.counter;
    loop.stepTimer.Start(kShowSeconds);
}

void Answer(SPlayLoop& loop) {
    ShowTimerBar2(g_Doppel.gameTimer);
    const int32_t choices = g_Doppel.deal.choices;
    // When time runs out, a random choice is pressed for the player and is judged below like any
    // other pick.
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
    // The place is turned face up whether the pick is right or wrong.
    FlipPiece(kDiscs, place, true);
    if (item - ChoiceItem(0) == g_Doppel.deal.sequence[static_cast<size_t>(place)]) {
        PieceRecord(kDiscs, place).turned = true;
        ++g_Doppel.counter;
        if (g_Doppel.counter < g_Doppel.deal.length) {
            return;
        }
        g_Doppel.done = true;
    } else {
        // A wrong pick leaves done false, so End gives no points.
        BlinkPiece(kDiscs, place, kDecidingPieceBlinkPeriod);
    }
    StartResultPause(loop);
    g_Doppel.step = EMemoryStep::End;
}

void End(SPlayLoop& loop) {
    // The step goes back to SetUp only once the result is handed back, so End keeps running
    // through the pause.
    const bool handedBack = HandBackAfterPause(loop, [] {
        SBonusResult result;
        if (g_Doppel.done) {
            result.won = true;
            result.points = DrawBonusPoints(kPrizeRange);
        }
        result.next = PlayState::NumberStop;
        return result;
    });
    if (handedBack) {
        g_Doppel.step = EMemoryStep::SetUp;
    }
}

constexpr SMemorySteps kSteps = {SetUp, Show, Answer, End};

}  // namespace

const SDoppelgangerDeal& DoppelgangerDealShown() {
    return g_Doppel.deal;
}

int32_t DoppelgangerNextPlace() {
    // counter only means the next place to answer while Playing; in Showing it counts shown discs.
    return g_Doppel.step == EMemoryStep::Playing ? g_Doppel.counter : -1;
}

int32_t DoppelgangerMatchingItem() {
    const int32_t place = DoppelgangerNextPlace();
    // Once every place is answered, counter equals length and no item matches.
    if (place < 0 || place >= g_Doppel.deal.length) {
        return -1;
    }
    return ChoiceItem(g_Doppel.deal.sequence[static_cast<size_t>(place)]);
}

void DoppelgangerReset() {
    g_Doppel = SDoppelganger{};
}

void DoppelgangerStep(SPlayLoop& loop) {
    RunMemoryStep(g_Doppel.step, kSteps, loop);
}
