// WHAT A MIX UP!: four cards show their outcomes (move forward, move backward, add points, lose
// points), turn face down and swap places six to nine times along arcs; the player picks one
// within 10 seconds, or a place is picked for the player. Every game ends in an outcome.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/MoveRules.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr EBonusPieces kPieces = EBonusPieces::Cards;
constexpr int32_t kCards = 4;

enum class EOutcome : int32_t { MoveForward = 0, MoveBackward = 1, AddPoints = 2, LosePoints = 3 };
constexpr std::array<const char*, kCards> kOutcomePictures = {
    "MOVE FORWARD.png", "MOVE BACKWARD.png", "ADD POINTS.png", "LOSE POINTS.png"};

// The three ways of swapping: two pairs of places each.
struct SSwapPattern {
    std::array<std::array<int32_t, 2>, 2> pairs;
};
constexpr std::array<SSwapPattern, 3> kSwapPatterns = {{
    {{{{0, 1}, {2, 3}}}},
    {{{{0, 3}, {1, 2}}}},
    {{{{0, 2}, {1, 3}}}},
}};
constexpr float kArcHeight = 5.0f;
constexpr float kSwapSecondsBase = 0.25f;
constexpr float kSwapSecondsRange = 0.25f;
constexpr float kSwapPause = 0.1f;
constexpr float kShowSeconds = 2.0f;
constexpr float kPickSeconds = 10.0f;
constexpr float kOutcomeSeconds = 2.5f;
constexpr float kChosenBlink = 0.1f;
constexpr uint32_t kPointsRange = 500;
constexpr int32_t kLongestMove = 10;
// Draws of a move before giving up; only a board on which no segment within ten could ever be
// accepted would get there.
constexpr int32_t kMoveDraws = 4096;

enum class EMixUpStep : int32_t { SetUp = 0, Shuffle = 1, Choose = 2, Outcome = 3 };

struct SMixUp {
    EMixUpStep step = EMixUpStep::SetUp;
    std::array<int32_t, kCards> cardAt{};  // the card at each place
    float swapSeconds = 0.0f;
    bool faceDown = false;
    int32_t chosen = -1;
    int32_t swaps = 0;
    CTimer timer;
};
SMixUp g_MixUp;

void SetUp(SPlayLoop& loop) {
    ResetPieceRecords(kPieces);
    const std::vector<SPiecePlace> places = BonusLayout(EBonusLayout::MixUpRow);
    LayOutPieces(kPieces, 0, places, 1.0f, true);
    std::array<bool, kCards> taken{};
    for (int32_t card = 0; card < kCards; ++card) {
        int32_t outcome = 0;
        do {
            outcome = static_cast<int32_t>(CEng::Random(kCards));
        } while (taken[static_cast<size_t>(outcome)]);
        taken[static_cast<size_t>(outcome)] = true;
        SetPiecePicture(kPieces, card, kOutcomePictures[static_cast<size_t>(outcome)]);
        PieceRecord(kPieces, card).kind = outcome;
        g_MixUp.cardAt[static_cast<size_t>(card)] = card;
    }
    g_MixUp.swapSeconds = CEng::RandomFloat(kSwapSecondsRange, 1000) + kSwapSecondsBase;
    g_MixUp.faceDown = false;
    g_MixUp.chosen = -1;
    g_MixUp.swaps = static_cast<int32_t>(CEng::Random(4)) + 6;
    loop.stepTimer.Start(kShowSeconds);
    g_MixUp.step = EMixUpStep::Shuffle;
}

void Swap(int32_t pattern) {
    const std::vector<SPiecePlace> places = BonusLayout(EBonusLayout::MixUpRow);
    for (size_t p = 0; p < 2; ++p) {
        const int32_t a = kSwapPatterns[static_cast<size_t>(pattern)].pairs[p][0];
        const int32_t b = kSwapPatterns[static_cast<size_t>(pattern)].pairs[p][1];
        // The two pairs of the middle pattern cross at the centre: the inner arc is lower.
        const float height = (pattern == 1 && p == 1) ? kArcHeight * 0.5f : kArcHeight;
        const int32_t cardA = g_MixUp.cardAt[static_cast<size_t>(a)];
        const int32_t cardB = g_MixUp.cardAt[static_cast<size_t>(b)];
        // One card passes over, the other under, so the two never meet.
        MovePieceAlongArc(kPieces, cardA, places[static_cast<size_t>(a)],
                          places[static_cast<size_t>(b)], height, g_MixUp.swapSeconds);
        MovePieceAlongArc(kPieces, cardB, places[static_cast<size_t>(b)],
                          places[static_cast<size_t>(a)], -height, g_MixUp.swapSeconds);
        g_MixUp.cardAt[static_cast<size_t>(a)] = cardB;
        g_MixUp.cardAt[static_cast<size_t>(b)] = cardA;
    }
}

void Shuffle(SPlayLoop& loop) {
    if (AnyPieceMoving(kPieces, 0, kCards) || !loop.stepTimer.HasElapsed()) {
        return;
    }
    if (g_MixUp.swaps < 1) {
        StartTimerBar2();
        g_MixUp.timer.Start(kPickSeconds);
        g_MixUp.step = EMixUpStep::Choose;
    } else if (!g_MixUp.faceDown) {
        for (int32_t card = 0; card < kCards; ++card) {
            FlipPiece(kPieces, card, false);
        }
        g_MixUp.faceDown = true;
    } else {
        Swap(static_cast<int32_t>(CEng::Random(3)));
        loop.stepTimer.Start(g_MixUp.swapSeconds + kSwapPause);
        --g_MixUp.swaps;
    }
}

void Choose(SPlayLoop& loop) {
    ShowTimerBar2(g_MixUp.timer);
    if (HasTimedOut(g_MixUp.timer)) {
        // The player is taken to have clicked one of the four places.
        const int32_t place = static_cast<int32_t>(CEng::Random(kCards));
        PressPieceForPlayer(kPieces, g_MixUp.cardAt[static_cast<size_t>(place)]);
    }
    const int32_t card = PickPiece(kPieces, 0, kCards);
    if (card < 0) {
        return;
    }
    PlayItemSound("Click", 1);
    StopTimerBar2();
    for (int32_t other = 0; other < kCards; ++other) {
        FlipPiece(kPieces, other, true);
    }
    BlinkPiece(kPieces, card, kChosenBlink);
    g_MixUp.chosen = card;
    loop.stepTimer.Start(kOutcomeSeconds);
    g_MixUp.step = EMixUpStep::Outcome;
}

// A move of 1..10 steps (negative: backwards) onto a segment a landing may use now; 0 when none
// turns up.
int32_t DrawMove(int32_t direction) {
    for (int32_t draw = 0; draw < kMoveDraws; ++draw) {
        const int32_t m = direction * (static_cast<int32_t>(CEng::Random(kLongestMove)) + 1);
        int32_t segment = CurrentGame.Position + m;
        if (direction > 0) {
            segment %= kSegmentCount;
        } else if (segment < 0) {
            segment += kSegmentCount;
        }
        if (AcceptLanding(CurrentGame, segment)) {
            return m;
        }
    }
    CEng::ReportError("CStart", "no landing accepted for a bonus move from %d",
                      CurrentGame.Position);
    return 0;
}

void Outcome(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    SBonusResult result;
    result.next = PlayState::NumberStop;
    switch (static_cast<EOutcome>(PieceRecord(kPieces, g_MixUp.chosen).kind)) {
        case EOutcome::MoveForward:
            result.won = true;
            result.move = DrawMove(1);
            break;
        case EOutcome::MoveBackward:
            result.move = DrawMove(-1);
            break;
        case EOutcome::AddPoints:
            result.won = true;
            result.points = DrawBonusPoints(kPointsRange);
            break;
        case EOutcome::LosePoints:
            result.points = std::min(DrawBonusPoints(kPointsRange), CurrentGame.Score);
            break;
    }
    if (result.move != 0) {
        result.next = PlayState::Landing;
    }
    CommandGroup(kBonusCardsGroup, EGroupCode::Hide3D);
    g_MixUp.step = EMixUpStep::SetUp;
    HandBackResult(result);
}

}  // namespace

void MixUpReset() {
    g_MixUp = SMixUp{};
}

void MixUpStep(SPlayLoop& loop) {
    switch (g_MixUp.step) {
        case EMixUpStep::SetUp:
            SetUp(loop);
            break;
        case EMixUpStep::Shuffle:
            Shuffle(loop);
            break;
        case EMixUpStep::Choose:
            Choose(loop);
            break;
        case EMixUpStep::Outcome:
            Outcome(loop);
            break;
    }
}
