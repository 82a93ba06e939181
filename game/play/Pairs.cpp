// PAIRS: sixteen discs show eight pairs of monsters for two seconds, then turn face down; the
// player turns two at a time to match every pair before the time runs out. Matching every pair
// without a single mismatch is perfect (the frame doubles the points).
#include <array>

#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

// Every piece call below uses this set, with the discs as piece numbers 0 to 15.
constexpr EBonusPieces kPieces = EBonusPieces::Discs;
constexpr int32_t kDiscs = 16;
// pairsLeft counts down from these eight, one per match, and the game is won when it reaches zero.
constexpr int32_t kPairs = kDiscs / 2;
constexpr float kPreviewSeconds = 2.0f;
// The pick time is these 18 seconds plus a random extra from CEng::RandomFloat over a range of 2.
// It starts when the discs turn down.
constexpr float kPickSeconds = 18.0f;
constexpr float kPickSecondsRange = 2.0f;
// Started on the step timer as picking begins; Pick never reads that timer.
constexpr float kFirstPickPause = 0.25f;
constexpr float kMismatchSeconds = 0.75f;
constexpr float kMatchShrinkSeconds = 0.25f;
constexpr uint32_t kPointsRange = 250;

// Each game goes SetUp, then Preview, then Picks and Check in turn until End. End sets the step
// back to SetUp for the next visit.
enum class EPairsStep : int32_t { SetUp = 0, Preview = 1, Picks = 2, Check = 3, End = 4 };

struct SPairs {
    EPairsStep step = EPairsStep::SetUp;
    // False once a disc has been matched and shrunk away. Such discs ignore clicks and are skipped
    // whenever discs are turned back.
    std::array<bool, kDiscs> inPlay{};
    int32_t pairsLeft = 0;
    int32_t open = -1;  // the disc that counts as open while one is
    // open is -1 whenever this is false.
    bool oneOpen = false;
    // Set in Preview and cleared by any mismatch; End reads it only when the game is won.
    bool perfect = false;
    bool success = false;
    // While this is set, Check only waits out the step timer and then turns the mismatched discs
    // back.
    bool mismatchShown = false;  // a mismatch waits before its discs turn back
    CTimer timer;
};
SPairs g_Pairs;

// Draws until it finds a cell not yet taken, so with every cell taken it would not return. SetUp
// calls it exactly 16 times (8 pairs × 2) on an empty array.
int32_t DrawFree(std::array<bool, kDiscs>& taken) {
    int32_t cell = 0;
    do {
        cell = static_cast<int32_t>(CEng::Random(kDiscs));
    } while (taken[static_cast<size_t>(cell)]);
    taken[static_cast<size_t>(cell)] = true;
    return cell;
}

// For each of the 8 pairs, draws a monster not used before, so kBonusMonsterCount must be at least
// 8 for that loop to finish. It then puts that monster on two free cells, so each picture lies on
// exactly two discs.
void SetUp(SPlayLoop& loop) {
    ResetPieceRecords(kPieces);
    LayOutPieces(kPieces, 0, BonusLayout(EBonusLayout::PairsGrid), 1.0f, true);
    std::array<bool, kBonusMonsterCount> monsters{};
    std::array<bool, kDiscs> cells{};
    for (int32_t pair = 0; pair < kPairs; ++pair) {
        int32_t monster = 0;
        do {
            monster = static_cast<int32_t>(CEng::Random(kBonusMonsterCount));
        } while (monsters[static_cast<size_t>(monster)]);
        monsters[static_cast<size_t>(monster)] = true;
        for (int32_t twin = 0; twin < 2; ++twin) {
            const int32_t cell = DrawFree(cells);
            SetPiecePicture(kPieces, cell, kMonsterPictures[static_cast<size_t>(monster)]);
            // Check compares pictures, not this value.
            PieceRecord(kPieces, cell).value = monster;
        }
    }
    g_Pairs.inPlay.fill(true);
    g_Pairs.pairsLeft = kPairs;
    StartTimerBar2();
    loop.stepTimer.Start(kPreviewSeconds);
    g_Pairs.step = EPairsStep::Preview;
}

// When the preview time is up, turns every disc down, clears the open disc and the outcome flags,
// and starts the pick time.
void Preview(SPlayLoop& loop) {
    ShowTimerBar2(loop.stepTimer);
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    for (int32_t disc = 0; disc < kDiscs; ++disc) {
        FlipPiece(kPieces, disc, false);
    }
    g_Pairs.oneOpen = false;
    g_Pairs.open = -1;
    g_Pairs.perfect = true;
    g_Pairs.success = false;
    StartTimerBar2();
    g_Pairs.timer.Start(kPickSeconds + CEng::RandomFloat(kPickSecondsRange, 1000));
    loop.stepTimer.Start(kFirstPickPause);
    g_Pairs.step = EPairsStep::Picks;
}

// Clearing turned matters because Check counts only turned in-play discs.
void TurnDown(int32_t disc) {
    PieceRecord(kPieces, disc).turned = false;
    FlipPiece(kPieces, disc, false);
}

void Pick() {
    ShowTimerBar2(g_Pairs.timer);
    if (HasTimedOut(g_Pairs.timer)) {
        g_Pairs.step = EPairsStep::End;
        return;
    }
    const int32_t disc = PickPiece(kPieces, 0, kDiscs);
    if (disc < 0) {
        if (IsTablePressed()) {
            // A click beside the discs turns the turned ones back; the open one stays open.
            for (int32_t i = 0; i < kDiscs; ++i) {
                if (g_Pairs.inPlay[static_cast<size_t>(i)] && PieceRecord(kPieces, i).turned) {
                    FlipPiece(kPieces, i, false);
                }
            }
        }
        return;
    }
    if (!g_Pairs.inPlay[static_cast<size_t>(disc)]) {
        return;
    }
    PlayItemSound("Click", 1);
    // Clicking the open disc again closes it.
    if (g_Pairs.oneOpen && disc == g_Pairs.open) {
        TurnDown(disc);
        g_Pairs.oneOpen = false;
        g_Pairs.open = -1;
    } else if (g_Pairs.oneOpen) {
        PieceRecord(kPieces, disc).turned = true;
        FlipPiece(kPieces, disc, true);
        g_Pairs.mismatchShown = false;
        g_Pairs.step = EPairsStep::Check;
    } else {
        // First disc of a new pair: the turned in-play discs go back down, so only this one counts
        // as turned.
        for (int32_t i = 0; i < kDiscs; ++i) {
            if (i != disc && g_Pairs.inPlay[static_cast<size_t>(i)]) {
                TurnDown(i);
            }
        }
        g_Pairs.oneOpen = true;
        g_Pairs.open = disc;
        PieceRecord(kPieces, disc).turned = true;
        FlipPiece(kPieces, disc, true);
    }
}

void Check(SPlayLoop& loop) {
    if (g_Pairs.mismatchShown) {
        if (!loop.stepTimer.HasElapsed()) {
            return;
        }
        for (int32_t i = 0; i < kDiscs; ++i) {
            if (g_Pairs.inPlay[static_cast<size_t>(i)] && PieceRecord(kPieces, i).turned) {
                TurnDown(i);
            }
        }
        g_Pairs.mismatchShown = false;
        g_Pairs.step = EPairsStep::Picks;
        return;
    }
    // Waiting for the flips lets the second picture show before the outcome.
    if (AnyPieceMoving(kPieces, 0, kDiscs)) {
        return;
    }
    std::array<int32_t, 2> turned = {-1, -1};
    int32_t found = 0;
    for (int32_t i = 0; i < kDiscs && found < 2; ++i) {
        if (g_Pairs.inPlay[static_cast<size_t>(i)] && PieceRecord(kPieces, i).turned) {
            turned[static_cast<size_t>(found++)] = i;
        }
    }
    // Cleared whatever the outcome, so the next click starts a new pair.
    g_Pairs.oneOpen = false;
    g_Pairs.open = -1;
    if (found < 2) {
        g_Pairs.step = EPairsStep::Picks;
        return;
    }
    const SBonusPiece& first = PieceRecord(kPieces, turned[0]);
    const SBonusPiece& second = PieceRecord(kPieces, turned[1]);
    if (first.picture == second.picture) {
        PlayItemSound("ChruchBell");
        for (int32_t disc : turned) {
            PieceRecord(kPieces, disc).turned = false;
            g_Pairs.inPlay[static_cast<size_t>(disc)] = false;
            ShrinkPieceAway(kPieces, disc, kMatchShrinkSeconds);
        }
        --g_Pairs.pairsLeft;
        // With 3 pairs left, a match leaves 2 and picking goes on; with 1 left, it leaves 0 and
        // the game is won.
        if (g_Pairs.pairsLeft > 0) {
            g_Pairs.step = EPairsStep::Picks;
        } else {
            g_Pairs.success = true;
            g_Pairs.step = EPairsStep::End;
        }
        return;
    }
    PlayItemSound("Buzzer");
    // One mismatch loses the perfect bonus for the rest of the game.
    g_Pairs.perfect = false;
    g_Pairs.mismatchShown = true;
    loop.stepTimer.Start(kMismatchSeconds);
}

// Points and perfect are set only for a won game. The zero-length step timer lets the number stop
// run at once, and the step returns to SetUp for the next Pairs game.
void End(SPlayLoop& loop) {
    StopTimerBar2();
    HidePieces(kPieces);
    SBonusResult result;
    if (g_Pairs.success) {
        result.won = true;
        result.points = DrawBonusPoints(kPointsRange);
        result.perfect = g_Pairs.perfect;
    }
    result.next = PlayState::NumberStop;
    loop.stepTimer.Start(0.0f);
    g_Pairs.step = EPairsStep::SetUp;
    HandBackResult(result);
}

}  // namespace

void PairsReset() {
    g_Pairs = SPairs{};
}

void PairsStep(SPlayLoop& loop) {
    switch (g_Pairs.step) {
        case EPairsStep::SetUp:
            SetUp(loop);
            break;
        case EPairsStep::Preview:
            Preview(loop);
            break;
        case EPairsStep::Picks:
            Pick();
            break;
        case EPairsStep::Check:
            Check(loop);
            break;
        case EPairsStep::End:
            End(loop);
            break;
    }
}
