// Watches whole games from the frame hook, for tests, the payout simulator and engineers' runs:
// - after every frame of play, the invariants of the game record;
// - after every game, that the journal, the payout handles and the platform's money moved by
//   exactly the game's stake and prize (to the penny);
// - one line of results per game (JSON) for the simulator;
// - the run ends through the quit request after a given number of games;
// - for the simulator, the payout handles' starting values, or "Main" held at one level.
// The first fault is reported through the engine's error report, ends the run, and is kept for
// the program's exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/GameSettings.h"
#include "game/auto/ScreenWatch.h"
#include "game/play/CurrentGame.h"

struct SGameWatchOptions {
    bool checks = false;
    int32_t games = 0;        // 0: no limit
    std::string resultsFile;  // one JSON line per game; empty: none
    std::optional<float> startMain;
    std::optional<float> startSlush;
    int32_t holdLevel = -1;  // -1: the handles move game by game
};

// What the scene holds: nodes made by game code (GameNodes2D), the other nodes on the layers,
// 3D nodes, the effects of those two, and the video device's per-frame services and callbacks.
struct SSceneCounts {
    int32_t gameNodes = 0;
    int32_t layerNodes = 0;
    int32_t nodes3D = 0;
    int32_t effects = 0;
    int32_t frameServices = 0;
    int32_t postFrameCallbacks = 0;
    int32_t textures = 0;
    static SSceneCounts Take();
};

// The faults in a game record that must never happen ("" when it is sound).
std::string GameRecordFault(const SCurrentGame& game);

class CGameWatch {
public:
    CGameWatch() = default;
    ~CGameWatch();
    CGameWatch(const CGameWatch&) = delete;
    CGameWatch& operator=(const CGameWatch&) = delete;

    bool Start(const SGameWatchOptions& options);
    void Stop();

    const std::string& Fault() const { return m_Fault; }
    int32_t GamesEnded() const { return m_Watch.GamesEnded(); }

private:
    struct SMoney {
        int64_t cashIn = 0;
        int64_t cashOut = 0;
        int64_t credit = 0;
        int64_t bank = 0;
        // Prizes on the record of owed payments (a platform that refused one, such as a full
        // bank, leaves it there to be paid later).
        int64_t owed = 0;
        CGameSettings settings;
    };

    void OnFrame();
    SMoney Snapshot() const;
    void GameBegins();
    void GameEnds();
    void Fail(const std::string& fault);
    void HoldLevel();

    SGameWatchOptions m_Options;
    CScreenWatch m_Watch;
    int32_t m_Hook = 0;
    std::string m_Fault;
    FILE* m_Results = nullptr;
    bool m_Started = false;
    // The money at the front end before the game and when its play began.
    std::optional<SMoney> m_BeforeFrontEnd;
    std::optional<SMoney> m_AtPlay;
    int32_t m_Price = 0;
    int32_t m_Level = 0;
    uint64_t m_PlayStart = 0;
    bool m_ReachedPrizeRound = false;
    // The prize once the round decides it (the cash out clears the game record's own before
    // the front end comes back), and whether it was the offer.
    int32_t m_Prize = 0;
    bool m_OfferTaken = false;
};

// The journal's total of a category (its entry without a sub-name).
int64_t JournalTotal(const char* category);
