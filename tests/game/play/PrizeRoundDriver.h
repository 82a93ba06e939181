// Plays a game into its prize round and through it as a player would: the "ENTER PRIZE ROUND"
// press during the first number stop, then whatever the test's player does in each phase of
// the round (presses through SimulatePress, clicks injected into g_Input), in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/Journal.h"
#include "engine/video/Input.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/PrizeRound.h"

namespace prizetest {

inline double NowSeconds() {
    return static_cast<double>(EngineClock::Now()) / 1e9;
}

// What the test's player sees in one frame of the round.
struct SRoundFrame {
    EPrizeStep phase;
    double phaseSeconds;  // since the phase began
    int32_t frame;        // frames since the game started
};

// What a round came to.
struct SRoundResult {
    std::vector<EPrizeStep> phases;        // in the order entered
    PlayState endedIn = PlayState::Setup;  // the state the round handed over to
    int32_t prizeAtHandOver = -1;
    PrizeCards cards{};  // as they lay when the round ended
    int32_t frames = 0;
    bool quitByTest = false;
};

using RoundPlayer = std::function<void(const SRoundFrame&)>;
// Called every frame after the round has handed over (game over or congratulations).
using EndWatcher = std::function<void(PlayState state, int32_t framesSinceHandOver)>;

// A click as the mouse gives it: the press now, the release at the next frame's start (a
// release in the same frame would take the press back before anything saw it).
struct SPendingRelease {
    bool pending = false;
    int32_t x = 0;
    int32_t y = 0;
};
inline SPendingRelease& PendingRelease() {
    static SPendingRelease release;
    return release;
}
inline void Click(int32_t x, int32_t y) {
    g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
    PendingRelease() = {true, x, y};
}
inline void ReleasePending() {
    SPendingRelease& release = PendingRelease();
    if (release.pending) {
        g_Input.OnMouse(CInput::MouseEvent::LeftRelease, release.x, release.y);
        release.pending = false;
    }
}

// Plays one game with the monsters `collected` into the prize round and lets `player` act in
// it. The game ends by itself (its end video) unless a watcher raises the quit request.
inline SRoundResult PlayPrizeRound(std::initializer_list<int32_t> collected,
                                   const RoundPlayer& player, const EndWatcher& watcher = {}) {
    SRoundResult result;
    bool entered = false;
    bool handedOver = false;
    int32_t handOverFrame = 0;
    EPrizeStep phase = EPrizeStep::EndOfBoard;
    double phaseStart = 0.0;
    int32_t frames = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        const int32_t frame = frames++;
        ReleasePending();
        if (frame > 60000) {
            ADD_FAILURE() << "the game did not end";
            CEng::RequestQuit();
            return;
        }
        if (!entered) {
            if (CurrentGame.State != PlayState::NumberStop) {
                return;
            }
            int32_t cash = 0;
            CurrentGame.MonsterCollected.fill(0);
            for (int32_t monster : collected) {
                CurrentGame.MonsterCollected[static_cast<size_t>(monster)] = 1;
                cash += MonsterCards[static_cast<size_t>(monster)].cash;
            }
            CurrentGame.MonstersCollected = static_cast<int32_t>(collected.size());
            CurrentGame.CashWon = cash;
            CurrentGame.CashLeft = kTotalMonsterCash - cash;
            CurrentGame.PrizeRoundOffered = 1;
            ClearSimulatedPress();
            SimulatePress("GVB-Ingame", 0);
            entered = true;
            return;
        }
        if (CurrentGame.State == PlayState::PrizeRound) {
            const EPrizeStep now = PrizeRoundPhase();
            if (result.phases.empty() || now != phase) {
                phase = now;
                phaseStart = NowSeconds();
                result.phases.push_back(now);
            }
            if (player) {
                player({now, NowSeconds() - phaseStart, frame});
            }
            return;
        }
        if (!handedOver) {
            handedOver = true;
            handOverFrame = frame;
            result.endedIn = CurrentGame.State;
            result.prizeAtHandOver = CurrentGame.Prize;
            result.cards = PrizeRoundCards();
        }
        if (watcher) {
            watcher(CurrentGame.State, frame - handOverFrame);
        }
    });
    PlayGame();
    g_VideoDevice.RemoveFrameHook(hook);
    ClearSimulatedPress();
    result.frames = frames;
    if (!handedOver) {
        result.cards = PrizeRoundCards();
    }
    return result;
}

// Players: take the offer, or leave it and press the given cards (by item) one after the other.
inline RoundPlayer TakeTheOffer() {
    return [pressed = false](const SRoundFrame& f) mutable {
        if (f.phase == EPrizeStep::TakeOrLeave && f.phaseSeconds > 1.2 && !pressed) {
            SimulatePress(kPrizeRoundItems, kTakeButtonItem);
            pressed = true;
        }
    };
}

// Leaves the offer and picks the first unpicked card for which `choose` is true.
inline RoundPlayer LeaveAndPick(std::function<bool(const SPrizeCard&)> choose) {
    return [choose, left = false, lastPick = -1.0](const SRoundFrame& f) mutable {
        if (f.phase == EPrizeStep::TakeOrLeave && f.phaseSeconds > 1.2 && !left) {
            SimulatePress(kPrizeRoundItems, kLeaveButtonItem);
            left = true;
        }
        if (f.phase == EPrizeStep::Pick && f.phaseSeconds - lastPick > 0.5) {
            const PrizeCards& cards = PrizeRoundCards();
            for (size_t i = 0; i < cards.size(); ++i) {
                if (!cards[i].picked && choose(cards[i])) {
                    SimulatePress(kPrizeRoundItems, static_cast<int32_t>(i));
                    lastPick = f.phaseSeconds;
                    break;
                }
            }
        }
    };
}

// The value of an "EndGame" (or other category's) sub-count, or -1 when it is not there.
inline int32_t JournalSub(const char* category, const char* subName) {
    const std::vector<SJournalEntry>* entries = g_Journal.GetEntries(category);
    if (entries == nullptr) {
        return -1;
    }
    for (size_t i = 1; i < entries->size(); ++i) {
        if ((*entries)[i].subName == subName) {
            return (*entries)[i].value;
        }
    }
    return -1;
}

inline int32_t JournalTotal(const char* category) {
    const std::vector<SJournalEntry>* entries = g_Journal.GetEntries(category);
    return entries != nullptr && !entries->empty() ? entries->front().value : -1;
}

}  // namespace prizetest
