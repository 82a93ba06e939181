/*
 * Runs Phantom's Path as four steps through RunMemoryStep. SetUp deals the table face up; Memorise
 * turns it down after three seconds and starts the play timer; Walk takes one pick per column; End
 * hands the result back after a pause. g_Path holds the table, the column being walked and the
 * result. PhantomsPathColumn and PhantomsPathTable expose the column and table to whoever must
 * click the cards.
 */
#include "game/play/PhantomsPath.h"

#include "engine/services/Timer.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr EBonusPieces kCards = EBonusPieces::Cards;
constexpr float kMemoriseSeconds = 3.0f;

struct SPhantomsPath {
    EMemoryStep step = EMemoryStep::SetUp;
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
    DealTable(EBonusLayout::PathGrid, true);
    for (int32_t item = 0; item < kPathCards; ++item) {
        const SPathCard& card = g_Path.table[static_cast<size_t>(item)];
        // Each card's kind is stored on its piece record beside the picture and value that
        // DealPiece sets.
        DealPiece(kCards, item, card.picture, card.value).kind = static_cast<int32_t>(card.kind);
    }
    StartTimerBar2();
    loop.stepTimer.Start(kMemoriseSeconds);
    g_Path.step = EMemoryStep::Showing;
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
    // kBonusPlaySeconds covers the whole walk, not one column.
    g_Path.gameTimer.Start(kBonusPlaySeconds);
    g_Path.step = EMemoryStep::Playing;
}

// The game is decided by this card: the result waits for the end of the step timer.
void Finish(SPlayLoop& loop, const SPathCard& card) {
    // The outcome comes from PathResult against the current score. The step moves to End, which
    // waits for StartResultPause's pause before handing back.
    const SPathResult outcome = PathResult(card, CurrentGame.Score);
    g_Path.result.won = outcome.won;
    g_Path.result.points = outcome.points;
    g_Path.result.next = PlayState::NumberStop;
    StartResultPause(loop);
    g_Path.step = EMemoryStep::End;
}

void Walk(SPlayLoop& loop) {
    ShowTimerBar2(g_Path.gameTimer);
    const int32_t column = g_Path.column;
    if (HasTimedOut(g_Path.gameTimer)) {
        // After a time-out, the card of the current column in the row DrawPathTimeoutRow picks is
        // pressed for the player, so the walk goes on without a click.
        PressPieceForPlayer(kCards, PathCardItem(column, DrawPathTimeoutRow(g_Path.table, column)));
    }
    // Only the current column's rows can be picked; clicks on other columns are ignored.
    const int32_t item = PickPiece(kCards, PathCardItem(column, 0), kPathRows);
    if (item < 0) {
        return;
    }
    PlayItemSound("Click", 1);
    PlayItemSound("MetalBong");
    for (int32_t row = 0; row < kPathRows; ++row) {
        // Every card of the column is marked turned, not only the one picked.
        PieceRecord(kCards, PathCardItem(column, row)).turned = true;
    }
    const SPathCard& card = g_Path.table[static_cast<size_t>(item)];
    g_Path.column = column + 1;
    // ClassifyPathPick decides from the card and the column it was picked in. An arrow continues
    // the walk, while a reward or a losing card ends it through Finish.
    switch (ClassifyPathPick(card, column)) {
        case EPathPick::Arrow:
            FlipPiece(kCards, item, true);
            break;
        case EPathPick::Reward:
            FlipPiece(kCards, item, true);
            BlinkPiece(kCards, item, kDecidingPieceBlinkPeriod);
            Finish(loop, card);
            break;
        case EPathPick::LosingCard:
            // Show the whole column, so the player sees where the arrow was.
            for (int32_t row = 0; row < kPathRows; ++row) {
                FlipPiece(kCards, PathCardItem(column, row), true);
            }
            BlinkPiece(kCards, item, kDecidingPieceBlinkPeriod);
            Finish(loop, card);
            break;
    }
}

void End(SPlayLoop& loop) {
    // Returns to SetUp once the result has been handed back, so the next game deals afresh.
    if (HandBackAfterPause(loop, [] { return g_Path.result; })) {
        g_Path.step = EMemoryStep::SetUp;
    }
}

constexpr SMemorySteps kSteps = {SetUp, Memorise, Walk, End};

}  // namespace

int32_t PhantomsPathColumn() {
    // Also -1 while the table is still face up.
    return g_Path.step == EMemoryStep::Playing ? g_Path.column : -1;
}

const PathTable& PhantomsPathTable() {
    return g_Path.table;
}

void PhantomsPathReset() {
    g_Path = SPhantomsPath{};
}

void PhantomsPathStep(SPlayLoop& loop) {
    RunMemoryStep(g_Path.step, kSteps, loop);
}
