#include "game/play/PhantomsPath.h"

#include "engine/services/Timer.h"
#include "game/play/BonusPieceFace.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

enum class EPathStep : int32_t { SetUp = 0, Memorising = 1, Walking = 2, End = 3 };

constexpr EBonusPieces kCards = EBonusPieces::Cards;
constexpr float kMemoriseSeconds = 3.0f;
constexpr float kWalkSeconds = 15.0f;
constexpr float kEndSeconds = 2.0f;
constexpr float kPickedBlinkPeriod = 0.1f;

struct SPhantomsPath {
    EPathStep step = EPathStep::SetUp;
    PathTable table{};
    int32_t column = 0;
    CTimer gameTimer;
    SBonusResult result;
};

SPhantomsPath g_Path;

void SetUp(SPlayLoop& loop) {
    g_Path.table = DealPhantomsPath();
    g_Path.column = 0;
    g_Path.result = {};
    ResetPieceRecords(kCards);
    LayOutPieces(kCards, LayoutFirstItem(EBonusLayout::PathGrid),
                 BonusLayout(EBonusLayout::PathGrid), 1.0f, true);
    for (int32_t item = 0; item < kPathCards; ++item) {
        const SPathCard& card = g_Path.table[static_cast<size_t>(item)];
        SetPieceFace(kCards, item, card.picture);
        SBonusPiece& record = PieceRecord(kCards, item);
        record.value = card.value;
        record.kind = static_cast<int32_t>(card.kind);
    }
    StartTimerBar2();
    loop.stepTimer.Start(kMemoriseSeconds);
    g_Path.step = EPathStep::Memorising;
}

void Memorise(SPlayLoop& loop) {
    ShowTimerBar2(loop.stepTimer);
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    for (int32_t item = 0; item < kPathCards; ++item) {
        FlipPiece(kCards, item, false);
    }
    g_Path.column = 0;
    StartTimerBar2();
    g_Path.gameTimer.Start(kWalkSeconds);
    g_Path.step = EPathStep::Walking;
}

// The game is decided by this card: the result waits for the end of the step timer.
void Finish(SPlayLoop& loop, const SPathCard& card) {
    const SPathResult outcome = PathResult(card, CurrentGame.Score);
    g_Path.result.won = outcome.won;
    g_Path.result.points = outcome.points;
    g_Path.result.next = PlayState::NumberStop;
    StopTimerBar2();
    loop.stepTimer.Start(kEndSeconds);
    g_Path.step = EPathStep::End;
}

void Walk(SPlayLoop& loop) {
    ShowTimerBar2(g_Path.gameTimer);
    const int32_t column = g_Path.column;
    if (HasTimedOut(g_Path.gameTimer)) {
        PressPieceForPlayer(kCards, PathCardItem(column, DrawPathTimeoutRow(g_Path.table, column)));
    }
    const int32_t item = PickPiece(kCards, PathCardItem(column, 0), kPathRows);
    if (item < 0) {
        return;
    }
    PlayItemSound("Click", 1);
    PlayItemSound("MetalBong");
    for (int32_t row = 0; row < kPathRows; ++row) {
        PieceRecord(kCards, PathCardItem(column, row)).turned = true;
    }
    const SPathCard& card = g_Path.table[static_cast<size_t>(item)];
    g_Path.column = column + 1;
    switch (ClassifyPathPick(card, column)) {
        case EPathPick::Arrow:
            FlipPiece(kCards, item, true);
            break;
        case EPathPick::Reward:
            FlipPiece(kCards, item, true);
            BlinkPiece(kCards, item, kPickedBlinkPeriod);
            Finish(loop, card);
            break;
        case EPathPick::LosingCard:
            // Show the whole column, so the player sees where the arrow was.
            for (int32_t row = 0; row < kPathRows; ++row) {
                FlipPiece(kCards, PathCardItem(column, row), true);
            }
            BlinkPiece(kCards, item, kPickedBlinkPeriod);
            Finish(loop, card);
            break;
    }
}

void End(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    g_Path.step = EPathStep::SetUp;
    HandBackResult(g_Path.result);
}

}  // namespace

int32_t PhantomsPathColumn() {
    return g_Path.step == EPathStep::Walking ? g_Path.column : -1;
}

const PathTable& PhantomsPathTable() {
    return g_Path.table;
}

void PhantomsPathReset() {
    g_Path = SPhantomsPath{};
}

void PhantomsPathStep(SPlayLoop& loop) {
    switch (g_Path.step) {
        case EPathStep::SetUp:
            SetUp(loop);
            break;
        case EPathStep::Memorising:
            Memorise(loop);
            break;
        case EPathStep::Walking:
            Walk(loop);
            break;
        case EPathStep::End:
            End(loop);
            break;
    }
}
