// SIMPLE SATAN: four monster discs in a row flash a sequence of three to six; the player repeats
// it within 15 seconds. One wrong disc or the time-out ends the game without points.
#include <array>

#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "game/play/BonusTable.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

constexpr EBonusPieces kPieces = EBonusPieces::Discs;
constexpr int32_t kDiscs = 4;
// Sizes the sequence array; SetUp draws lengths of Random(4) + 3, which this bound must cover.
constexpr int32_t kLongestSequence = 6;
constexpr float kFirstShowSeconds = 1.0f;
constexpr float kShowSeconds = 0.5f;
constexpr float kPickSeconds = 15.0f;
constexpr float kWonPauseSeconds = 1.5f;
constexpr float kLostPauseSeconds = 2.0f;
constexpr float kRightDiscBlink = 0.1f;
constexpr uint32_t kPointsRange = 750;

// Steps run SetUp, Showing, Picks, End, then back to SetUp for the next game.
enum class ESatanStep : int32_t { SetUp = 0, Picks = 1, Showing = 2, End = 3 };

// Single game state; position serves first as the next disc to show and then as the next disc the
// player must hit.
struct SSatan {
    ESatanStep step = ESatanStep::SetUp;
    std::array<int32_t, kLongestSequence> sequence{};
    int32_t length = 0;
    int32_t position = 0;
    bool showFlag = false;
    bool success = false;
    CTimer timer;
};
SSatan g_Satan;

void SetUp(SPlayLoop& loop) {
    // The loop redraws until it finds an unused monster, so it needs at least kDiscs bonus
    // monsters or it never ends.
    std::array<bool, kBonusMonsterCount> taken{};
    for (int32_t disc = 0; disc < kDiscs; ++disc) {
        int32_t monster = 0;
        do {
            monster = static_cast<int32_t>(CEng::Random(kBonusMonsterCount));
        } while (taken[static_cast<size_t>(monster)]);
        taken[static_cast<size_t>(monster)] = true;
        SetPiecePicture(kPieces, disc, kMonsterPictures[static_cast<size_t>(monster)]);
        // The monster index is kept on the piece record alongside its picture.
        PieceRecord(kPieces, disc).value = monster;
    }
    LayOutPieces(kPieces, 0, BonusLayout(EBonusLayout::SatanRow), 1.0f, false);
    g_Satan.length = static_cast<int32_t>(CEng::Random(4)) + 3;
    for (int32_t i = 0; i < g_Satan.length; ++i) {
        // Discs may repeat in the sequence, since each step is drawn on its own.
        g_Satan.sequence[static_cast<size_t>(i)] = static_cast<int32_t>(CEng::Random(kDiscs));
    }
    // With showFlag set, the first tick after the one-second wait lights a disc rather than a
    // blank.
    g_Satan.showFlag = true;
    g_Satan.position = 0;
    g_Satan.success = false;
    loop.stepTimer.Start(kFirstShowSeconds);
    g_Satan.step = ESatanStep::Showing;
}

// Each tick flips every disc down, then either lights the next one or leaves a gap: for three
// discs, lights at 1.0, 2.0 and 3.0 s, gaps at 1.5 and 2.5 s, and picks start at 3.5 s.
void Show(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    PlayItemSound("MetalBong");
    for (int32_t disc = 0; disc < kDiscs; ++disc) {
        FlipPiece(kPieces, disc, false);
    }
    // Position is reset here so that Pick reads it from the first disc of the sequence.
    if (g_Satan.position >= g_Satan.length) {
        g_Satan.position = 0;
        g_Satan.timer.Start(kPickSeconds);
        StartTimerBar2();
        g_Satan.step = ESatanStep::Picks;
    } else if (g_Satan.showFlag) {
        FlipPiece(kPieces, g_Satan.sequence[static_cast<size_t>(g_Satan.position)], true);
        ++g_Satan.position;
        g_Satan.showFlag = false;
    } else {
        g_Satan.showFlag = true;
    }
    loop.stepTimer.Start(kShowSeconds);
}

void Pick(SPlayLoop& loop) {
    ShowTimerBar2(g_Satan.timer);
    // On a time-out the step timer was last started with 0.5 s in Show, long past, so End runs at
    // once; success stays false.
    if (HasTimedOut(g_Satan.timer)) {
        StopTimerBar2();
        g_Satan.step = ESatanStep::End;
        return;
    }
    const int32_t disc = PickPiece(kPieces, 0, kDiscs);
    // A disc still flipping from the last click is ignored, so one click cannot count twice.
    if (disc < 0 || IsPieceMoving(kPieces, disc)) {
        return;
    }
    PlayItemSound("Click", 1);
    FlipPieceUpAndDown(kPieces, disc);
    // Position is always below length here, because reaching length moves the step to End.
    const int32_t wanted = g_Satan.sequence[static_cast<size_t>(g_Satan.position)];
    if (disc == wanted) {
        ++g_Satan.position;
        ShowMark(kPieces, disc, kTickMark);
        if (g_Satan.position >= g_Satan.length) {
            g_Satan.success = true;
            StopTimerBar2();
            loop.stepTimer.Start(kWonPauseSeconds);
            g_Satan.step = ESatanStep::End;
        }
        return;
    }
    ShowMark(kPieces, disc, kCrossMark);
    // On a miss the disc that was wanted is flipped up and blinks to show the player.
    FlipPiece(kPieces, wanted, true);
    BlinkPiece(kPieces, wanted, kRightDiscBlink);
    StopTimerBar2();
    loop.stepTimer.Start(kLostPauseSeconds);
    g_Satan.step = ESatanStep::End;
}

void End(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    HidePieces(kPieces);
    SBonusResult result;
    if (g_Satan.success) {
        result.won = true;
        result.points = DrawBonusPoints(kPointsRange);
    }
    // Won or lost, play moves on to NumberStop; only a success draws points.
    result.next = PlayState::NumberStop;
    // Returning to SetUp before handing back the result lets the next call start a fresh game.
    g_Satan.step = ESatanStep::SetUp;
    HandBackResult(result);
}

}  // namespace

void SimpleSatanReset() {
    g_Satan = SSatan{};
}

void SimpleSatanStep(SPlayLoop& loop) {
    switch (g_Satan.step) {
        case ESatanStep::SetUp:
            SetUp(loop);
            break;
        case ESatanStep::Showing:
            Show(loop);
            break;
        case ESatanStep::Picks:
            Pick(loop);
            break;
        case ESatanStep::End:
            End(loop);
            break;
    }
}
