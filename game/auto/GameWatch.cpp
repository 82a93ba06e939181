/*
 * Watches every game from a frame hook and checks that its money and the game record stay
 * consistent. Start registers OnFrame with the video device. Each frame, OnFrame updates a
 * CScreenWatch; when the screen changes it calls GameEnds, then HoldLevel and a front-end
 * Snapshot, then GameBegins. The two snapshots taken before and at the start of play (journal
 * totals, platform credit and bank, owed payments, a copy of the settings) are compared at the
 * game's end with its stake and prize. Fail keeps only the first fault. When a results file is
 * open, one JSON line is written per game.
 */
#include "game/auto/GameWatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/StartGame.h"
#include "game/play/PrizeRound.h"
#include "game/play/PrizeRules.h"

namespace {

constexpr const char* kModule = "CAuto";
constexpr const char* kMainHandle = "Main";
constexpr const char* kSlushHandle = "Slush";
// Handles are floats in pence: a difference below half a penny is rounding, not money.
constexpr double kPennyTolerance = 0.5;

bool Near(double a, double b) {
    // The test is strict, so 100.0 against 100.4 is near, but 100.0 against 100.5 is not.
    return std::fabs(a - b) < kPennyTolerance;
}

std::string Pence(int64_t value) {
    return std::to_string(value) + "p";
}

// A value of "Main" at which its level is `level`, or nothing when no value gives it.
std::optional<float> MainValueAtLevel(const CGameSettings& settings, int32_t level) {
    // Candidates are 0 plus each threshold of every "Main" handle in every group, shifted by
    // -1000, -1, +1 and +1000 (a threshold of 5000 adds 4000, 4999, 5001 and 6000). They are tried
    // in that order, and the first value that gives the level wins. A level whose band holds none
    // of these values gives nothing.
    std::vector<float> candidates = {0.0f};
    for (int32_t g = 0; g < CGameSettings::kGroupCount; ++g) {
        for (const SHandleDefinition& handle : settings.Group(g).handles) {
            // Nameless handles are skipped before strcmp, which needs both pointers non-null.
            if (handle.name == nullptr || std::strcmp(handle.name, kMainHandle) != 0) {
                continue;
            }
            for (float threshold : handle.thresholds) {
                for (float offset : {-1000.0f, -1.0f, 1.0f, 1000.0f}) {
                    candidates.push_back(threshold + offset);
                }
            }
        }
    }
    // The search sets values on a copy, so the live settings change only when the caller applies
    // the returned value.
    CGameSettings probe = settings;
    for (float value : candidates) {
        probe.SetHandle(kMainHandle, value);
        if (probe.GetHandleLevel(kMainHandle) == level) {
            return value;
        }
    }
    return std::nullopt;
}

// Resident memory of the process in KiB (0 where it cannot be read).
int64_t ResidentKiB() {
    // Reads the Linux process status file. Where it cannot be opened, the result is 0.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    long long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // Only a line beginning "VmRSS:" matches. If no line matches, kib stays 0.
        if (std::sscanf(line, "VmRSS: %lld kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

}  // namespace

// Counts the 2D nodes on every layer except those listed in GameNodes2D, which are counted
// separately. It also counts all 3D nodes, the effects of both kinds, and the device's frame
// services, post-frame callbacks and textures.
SSceneCounts SSceneCounts::Take() {
    SSceneCounts counts;
    counts.gameNodes = static_cast<int32_t>(GameNodes2D.size());
    for (int32_t layer = 0; layer < CVideoDevice::kLayerCount; ++layer) {
        const CPointerList<CNode2D>* nodes = g_VideoDevice.Layer(layer);
        // A layer the device reports as null adds nothing.
        if (nodes == nullptr) {
            continue;
        }
        for (int32_t i = 0; i < nodes->Count(); ++i) {
            CNode2D* node = nodes->Get(i);
            // Game code's own nodes are counted apart: the scene's items must not grow.
            if (node != nullptr &&
                std::find(GameNodes2D.begin(), GameNodes2D.end(), node) == GameNodes2D.end()) {
                ++counts.layerNodes;
                counts.effects += static_cast<int32_t>(node->Effects().size());
            }
        }
    }
    // Every 3D slot counts as a node. A null slot adds no effects but still counts in nodes3D.
    counts.nodes3D = g_VideoDevice.Nodes3D().Count();
    for (int32_t i = 0; i < counts.nodes3D; ++i) {
        if (const CNode3D* node = g_VideoDevice.Nodes3D().Get(i)) {
            counts.effects += static_cast<int32_t>(node->Effects().size());
        }
    }
    counts.frameServices = static_cast<int32_t>(g_VideoDevice.FrameServiceCount());
    counts.postFrameCallbacks = g_VideoDevice.PostFrameCallbackCount();
    counts.textures = g_VideoDevice.TextureCount();
    return counts;
}

// Reads the first entry of the category. A missing or empty category gives 0.
int64_t JournalTotal(const char* category) {
    const std::vector<SJournalEntry>* entries = g_Journal.GetEntries(category);
    return entries != nullptr && !entries->empty() ? (*entries)[0].value : 0;
}

// Checks run in a fixed order: play state, position, score, the cash total, the monster count,
// then the six help counters. Only the first failure is described, and an empty string means every
// check passed.
std::string GameRecordFault(const SCurrentGame& game) {
    const int32_t state = StateNumber(game.State);
    if (state < 0 || state >= kPlayStateCount) {
        return "play state " + std::to_string(state) + " is none of the sixteen";
    }
    if (game.Position < 0 || game.Position >= kSegmentCount) {
        return "position " + std::to_string(game.Position) + " is off the board";
    }
    if (game.Score < 0) {
        return "score " + std::to_string(game.Score) + " is below 0";
    }
    // Cash moves between won and left but never appears or disappears, so the two must always sum
    // to kTotalMonsterCash.
    if (game.CashWon + game.CashLeft != kTotalMonsterCash) {
        return "cash won " + std::to_string(game.CashWon) + " and cash left " +
               std::to_string(game.CashLeft) + " do not make " + std::to_string(kTotalMonsterCash);
    }
    // Each flag adds its own value, so flags {1,0,1} sum to 2 and MonstersCollected must then be
    // 2.
    const int32_t flags =
        std::accumulate(game.MonsterCollected.begin(), game.MonsterCollected.end(), 0);
    if (game.MonstersCollected != flags) {
        return "monsters collected " + std::to_string(game.MonstersCollected) + " but " +
               std::to_string(flags) + " flags set";
    }
    const struct {
        const char* name;
        int32_t value;
    } helps[] = {
        {"try agains", game.TryAgains},         {"passes", game.Passes},
        {"remove answers", game.RemoveAnswers}, {"try-again stock", game.TryAgainStock},
        {"pass stock", game.PassStock},         {"remove-answer stock", game.RemoveAnswerStock}};
    for (const auto& help : helps) {
        if (help.value < 0) {
            return std::string(help.name) + " " + std::to_string(help.value) + " below 0";
        }
    }
    return "";
}

CGameWatch::~CGameWatch() {
    Stop();
}

// Calls Stop first, so starting again never leaves a second hook or an open file. It returns false
// only when the results file cannot be opened, and in that case no hook is added.
bool CGameWatch::Start(const SGameWatchOptions& options) {
    Stop();
    m_Options = options;
    m_Watch = CScreenWatch();
    m_Fault.clear();
    m_Started = false;
    if (!m_Options.resultsFile.empty()) {
        m_Results = std::fopen(m_Options.resultsFile.c_str(), "w");
        if (m_Results == nullptr) {
            CEng::ReportError(kModule, "Cannot write the results file %s",
                              m_Options.resultsFile.c_str());
            return false;
        }
    }
    // The hook captures this. Stop, which the destructor also calls, must remove it before the
    // object goes away.
    m_Hook = g_VideoDevice.AddFrameHook([this](int32_t) { OnFrame(); });
    return true;
}

// Each resource is reset after release, so a second Stop does nothing.
void CGameWatch::Stop() {
    if (m_Hook != 0) {
        g_VideoDevice.RemoveFrameHook(m_Hook);
        m_Hook = 0;
    }
    if (m_Results != nullptr) {
        std::fclose(m_Results);
        m_Results = nullptr;
    }
}

// Later faults are dropped, so the error report, stderr and the kept fault all name the first one.
// The quit request ends the run.
void CGameWatch::Fail(const std::string& fault) {
    if (!m_Fault.empty()) {
        return;
    }
    m_Fault = fault;
    CEng::ReportError(kModule, "%s", fault.c_str());
    std::fprintf(stderr, "gravebeat: %s\n", fault.c_str());
    CEng::RequestQuit();
}

// Credit and bank stay 0 unless the protocol is 0, and GameEnds compares them only under that same
// condition.
CGameWatch::SMoney CGameWatch::Snapshot() const {
    SMoney money;
    money.cashIn = JournalTotal("CashIn");
    money.cashOut = JournalTotal("CashOut");
    // Without a cabinet the amounts are the link's own: reading them asks nobody.
    if (g_PlatformCommunicationProtocols.GetProtocol() == 0) {
        money.credit = g_PlatformCommunicationProtocols.GetCredit(false);
        money.bank = g_PlatformCommunicationProtocols.GetBank(false);
    }
    for (EOwedState state : {EOwedState::Sending, EOwedState::Owed, EOwedState::Unconfirmed}) {
        money.owed += g_OwedPayments.Total(state);
    }
    money.settings = g_GameSettings;
    return money;
}

// A negative holdLevel turns holding off. When "Main" is already at the level, nothing changes.
// Otherwise "Main" is set to a value found by probing, and if no probed value gives the level the
// run fails.
void CGameWatch::HoldLevel() {
    if (m_Options.holdLevel < 0) {
        return;
    }
    if (g_GameSettings.GetHandleLevel(kMainHandle) == m_Options.holdLevel) {
        return;
    }
    const std::optional<float> value = MainValueAtLevel(g_GameSettings, m_Options.holdLevel);
    if (!value) {
        Fail("no value of \"Main\" gives level " + std::to_string(m_Options.holdLevel));
        return;
    }
    g_GameSettings.SetHandle(kMainHandle, *value);
}

// The per-game fields are reset for every game, even when checks are off, so the results line
// never carries the previous game's prize or offer.
void CGameWatch::GameBegins() {
    m_AtPlay = Snapshot();
    m_Level = GetCurrentGameLevel();
    m_PlayStart = EngineClock::Now();
    m_ReachedPrizeRound = false;
    m_Prize = 0;
    m_OfferTaken = false;
    if (!m_Options.checks || !m_BeforeFrontEnd) {
        return;
    }
    // The stake: journalled once as cash in, charged to the handles.
    const int64_t cashIn = m_AtPlay->cashIn - m_BeforeFrontEnd->cashIn;
    m_Price = static_cast<int32_t>(cashIn);
    if (cashIn != g_GameSettings.GetPriceOfPlay(0)) {
        Fail("game " + std::to_string(m_Watch.GamesBegun()) + ": cash in moved by " +
             Pence(cashIn) + ", the price of play is " + Pence(g_GameSettings.GetPriceOfPlay(0)));
    }
}

// The checks need both snapshots: the front-end one for the stake and the settings, and the one
// taken at play for the deltas. A game whose start was not seen is only written to the results.
void CGameWatch::GameEnds() {
    const SMoney after = Snapshot();
    const int32_t game = m_Watch.GamesEnded();
    const int32_t prize = m_Prize;
    if (m_Options.checks && m_AtPlay && m_BeforeFrontEnd) {
        const std::string which = "game " + std::to_string(game) + ": ";
        const int64_t cashOut = after.cashOut - m_AtPlay->cashOut;
        if (cashOut != prize) {
            Fail(which + "cash out moved by " + Pence(cashOut) + " for a prize of " + Pence(prize));
        }
        if (after.cashIn != m_AtPlay->cashIn) {
            Fail(which + "cash in moved during play");
        }
        if (g_PlatformCommunicationProtocols.GetProtocol() == 0) {
            // A refused prize still counts through owed. With credit 500 at play and a prize of
            // 200, either credit 700 or credit 500 with 200 owed gives a paid amount of 200.
            const int64_t paid = (after.credit + after.bank + after.owed) -
                                 (m_AtPlay->credit + m_AtPlay->bank + m_AtPlay->owed);
            if (paid != prize) {
                Fail(which + "the platform's money moved by " + Pence(paid) + " for a prize of " +
                     Pence(prize));
            }
        }
        // The handles: the stake charged at the payout percentage, the prize shared between "Main"
        // and "Slush" as the cash out shares it.
        CGameSettings expected = m_BeforeFrontEnd->settings;
        // The expected handles start from the settings at the front end. That is before the stake
        // was charged, so both stake and prize are applied here once.
        expected.ChargeStake(CGameSettings::kAllGroups, static_cast<float>(m_Price));
        // The split depends on the "Slush" value after the stake, truncated to whole pence.
        const SCashOutShares shares =
            ShareCashOut(prize, static_cast<int32_t>(expected.GetHandle(kSlushHandle)));
        if (shares.toSlush != 0) {
            expected.AddToHandle(kSlushHandle, static_cast<float>(shares.toSlush));
        }
        if (shares.toMain != 0) {
            expected.AddToHandle(kMainHandle, static_cast<float>(shares.toMain));
        }
        // The break ends only the inner loop. The outer condition on m_Fault stops the remaining
        // groups, and it also skips this comparison when an earlier check above already failed.
        for (int32_t g = 0; g < CGameSettings::kGroupCount && m_Fault.empty(); ++g) {
            const auto& handles = expected.Group(g).handles;
            for (size_t h = 0; h < handles.size(); ++h) {
                // The values are floats, so they are compared within half a penny rather than
                // exactly.
                const double want = expected.Value(g, static_cast<int32_t>(h));
                const double have = g_GameSettings.Value(g, static_cast<int32_t>(h));
                if (!Near(want, have)) {
                    Fail(which + "handle \"" + std::string(handles[h].name) + "\" holds " +
                         std::to_string(have) + ", the stake and prize make " +
                         std::to_string(want));
                    break;
                }
            }
        }
    }
    if (m_Results != nullptr) {
        // What the scene holds once a game is over and the front end is back: the same after
        // every game, or something leaks.
        const SSceneCounts counts = SSceneCounts::Take();
        // Engine clock ticks from play start to the end of the game, divided by the clock
        // frequency to give seconds.
        const double seconds = static_cast<double>(EngineClock::Now() - m_PlayStart) /
                               static_cast<double>(EngineClock::kFrequency);
        // offer_taken is written as null when the prize round was never reached, because there was
        // no offer to take.
        std::fprintf(m_Results,
                     "{\"game\":%d,\"level\":%d,\"stake\":%d,\"prize\":%d,\"score\":%d,"
                     "\"questions\":%u,\"prize_round\":%s,\"offer_taken\":%s,\"seconds\":%.3f,"
                     "\"main\":%.2f,\"slush\":%.2f,\"rss_kib\":%lld,\"game_nodes\":%d,"
                     "\"layer_nodes\":%d,\"nodes_3d\":%d,\"effects\":%d,\"frame_services\":%d,"
                     "\"post_frame\":%d,\"textures\":%d}\n",
                     game, m_Level, m_Price, prize, CurrentGame.Score, CurrentGame.QuestionsAsked,
                     m_ReachedPrizeRound ? "true" : "false",
                     !m_ReachedPrizeRound ? "null" : (m_OfferTaken ? "true" : "false"), seconds,
                     static_cast<double>(g_GameSettings.GetHandle(kMainHandle)),
                     static_cast<double>(g_GameSettings.GetHandle(kSlushHandle)),
                     static_cast<long long>(ResidentKiB()), counts.gameNodes, counts.layerNodes,
                     counts.nodes3D, counts.effects, counts.frameServices,
                     counts.postFrameCallbacks, counts.textures);
        // Each line is flushed at once, so a run that is killed keeps every finished game.
        std::fflush(m_Results);
    }
}

// The order is what matters: GameEnds reads the old snapshots before the front end overwrites
// m_BeforeFrontEnd, and GameBegins needs that fresh front-end snapshot to measure the stake.
void CGameWatch::OnFrame() {
    if (!m_Started) {
        // The start values are applied once, on the first frame after Start, not in Start itself.
        m_Started = true;
        if (m_Options.startMain) {
            g_GameSettings.SetHandle(kMainHandle, *m_Options.startMain);
        }
        if (m_Options.startSlush) {
            g_GameSettings.SetHandle(kSlushHandle, *m_Options.startSlush);
        }
    }
    const int32_t endedBefore = m_Watch.GamesEnded();
    const int32_t begunBefore = m_Watch.GamesBegun();
    // Game transitions are handled only on frames where Update returns true.
    if (m_Watch.Update()) {
        if (m_Watch.GamesEnded() > endedBefore) {
            GameEnds();
        }
        if (m_Watch.Screen() == EGameScreen::FrontEnd) {
            // When games is 0 there is no limit. Returning here skips HoldLevel and the snapshot
            // for a game that will never be played.
            if (m_Options.games > 0 && m_Watch.GamesEnded() >= m_Options.games) {
                CEng::RequestQuit();
                return;
            }
            HoldLevel();
            // The snapshot is taken after HoldLevel, so a held value is part of what the game
            // starts from.
            m_BeforeFrontEnd = Snapshot();
        }
        if (m_Watch.GamesBegun() > begunBefore) {
            GameBegins();
        }
    }
    if (m_Watch.Screen() == EGameScreen::Play) {
        if (CurrentGame.State == PlayState::PrizeRound) {
            m_ReachedPrizeRound = true;
        }
        // The prize is copied while play lasts, on every frame the prize is decided. The offer
        // counts as taken exactly when no card shows picked.
        if (PrizeDecided()) {
            m_Prize = CurrentGame.Prize;
            const PrizeCards& cards = PrizeRoundCards();
            m_OfferTaken = std::none_of(cards.begin(), cards.end(),
                                        [](const SPrizeCard& card) { return card.picked; });
        }
        if (m_Options.checks) {
            // This check runs on every frame of play. Fail keeps only the first fault, so a fault
            // that persists is reported once.
            const std::string fault = GameRecordFault(CurrentGame);
            if (!fault.empty()) {
                Fail("game " + std::to_string(m_Watch.GamesBegun()) + ": " + fault);
            }
        }
    }
}
