#include "game/auto/AutoPlayer.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/EngineClock.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "game/auto/BonusPolicies.h"
#include "game/auto/PrizePolicies.h"
#include "game/flow/FrontEnd.h"
#include "game/flow/InGameDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/play/QuestionRound.h"
#include "game/play/SkillStop.h"

namespace {

// The name-entry keyboard: letters A-Z are buttons 0-25, then delete and enter.
constexpr const char* kKeyboardButton = "HighScoreButton";
constexpr int32_t kEnterKey = 27;
constexpr int32_t kLongestName = 8;
// The question round's step in which it takes touches.
constexpr int32_t kQuestionAnsweringStep = 1;
// A policy's remembered choice: none yet, or a help instead of an answer slot.
constexpr int32_t kPassChoice = -2;
constexpr int32_t kRemoveChoice = -3;
// A skill-stop press earlier than this is ignored by the game.
constexpr double kSkillStopEarliest = 0.6;
// Each wait before acting is drawn from this share of `react` up to one more.
constexpr double kReactSpreadLow = 0.5;

double Seconds(uint64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / static_cast<double>(EngineClock::kFrequency);
}

std::optional<SAutoClick> At(float x, float y) {
    return SAutoClick{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

std::optional<SAutoClick> Placement(const SFrontEndPlacement* table, size_t count,
                                    const char* name) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(table[i].name, name) == 0) {
            return At(table[i].x, table[i].y);
        }
    }
    return std::nullopt;
}

std::optional<SAutoClick> Centre(const SRect& r) {
    return SAutoClick{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool Shown(const char* name) {
    const CNode2D* node = FindNode2D(name, 0);
    return node != nullptr && node->IsVisible();
}

// The centre of a drawn item (the keyboard's keys stand where their pictures' widths put them).
std::optional<SAutoClick> DrawnCentre(const char* name, int32_t index) {
    const CNode2D* node = FindNode2D(name, index);
    if (node == nullptr || !node->IsVisible()) {
        return std::nullopt;
    }
    const SRect& r = node->screenRect;
    if (r.right <= r.left || r.bottom <= r.top) {
        return std::nullopt;
    }
    return SAutoClick{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The options screen: Play when it is shown; without a cabinet, a press on the credit amount
// takes a pretend coin of one price; on a cabinet the player waits for coins.
std::optional<SAutoClick> FrontEndPolicy(SAutoSituation& s) {
    if (Shown("PlayButton")) {
        return Placement(kOptionsLayout, std::size(kOptionsLayout), "PlayButton");
    }
    if (s.protocol == 0 && Shown("CreditText")) {
        return Placement(kOptionsLayout, std::size(kOptionsLayout), "CreditText");
    }
    return std::nullopt;
}

// The number is chosen before the stop starts: when the player stops it changes only how long
// the game takes.
std::optional<SAutoClick> NumberStopPolicy(SAutoSituation& /*s*/) {
    if (!Shown("StopIcon")) {
        return std::nullopt;
    }
    for (const SPlaced& item : kPlacedItems) {
        if (std::strcmp(item.name, "StopIcon") == 0) {
            return At(item.x, item.y);
        }
    }
    return std::nullopt;
}

std::optional<SAutoClick> SkillStopPolicy(SAutoSituation& s) {
    if (s.seconds < kSkillStopEarliest) {
        return std::nullopt;
    }
    return SAutoClick{(kLeverArea.left + kLeverArea.right) / 2,
                      (kLeverArea.top + kLeverArea.bottom) / 2};
}

// The question: known with the play settings' skill. Not knowing it, a player with helps passes
// while passes last, then removes an answer, then guesses among the answers still open; try again
// is spent by the game itself on a wrong answer. The choice is made once per question, so a click
// the round did not take is repeated on the same answer.
std::optional<SAutoClick> QuestionPolicy(SAutoSituation& s) {
    if (QuestionRoundStep() != kQuestionAnsweringStep) {
        return std::nullopt;
    }
    const SCurrentGame& game = *s.game;
    if (*s.choice == kNoChoice) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::vector<int32_t> open;
        for (int32_t k = 0; k < game.AnswerCount && k < kAnswerSlots; ++k) {
            if (game.SlotClosed[static_cast<size_t>(k)] == 0) {
                open.push_back(k);
            }
        }
        if (chance(*s.random) < s.spec->skill || open.empty()) {
            *s.choice = game.CorrectSlot;
        } else if (s.spec->helps && game.Passes > 0) {
            *s.choice = kPassChoice;
        } else if (s.spec->helps && game.RemoveAnswers > 0 && game.AnswersLeft >= 2) {
            *s.choice = kRemoveChoice;
        } else {
            std::uniform_int_distribution<size_t> pick(0, open.size() - 1);
            *s.choice = open[pick(*s.random)];
        }
    }
    if (*s.choice == kPassChoice) {
        return Centre(kPassTouchArea.area);
    }
    if (*s.choice == kRemoveChoice) {
        return Centre(kRemoveAnswerTouchArea.area);
    }
    if (*s.choice < 0 || *s.choice >= kAnswerSlots) {
        return std::nullopt;
    }
    return Centre(kAnswerTouchAreas[static_cast<size_t>(*s.choice)]);
}

// Name entry: the letters of the play settings' name, then enter.
std::optional<SAutoClick> NameEntryPolicy(SAutoSituation& s) {
    std::string letters;
    for (char c : s.spec->name) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0 &&
            static_cast<int32_t>(letters.size()) < kLongestName) {
            letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    if (s.clicks < static_cast<int32_t>(letters.size())) {
        return DrawnCentre(kKeyboardButton, letters[static_cast<size_t>(s.clicks)] - 'A');
    }
    return DrawnCentre(kKeyboardButton, kEnterKey);
}

std::optional<SAutoClick> HighScoreTablePolicy(SAutoSituation& /*s*/) {
    return DrawnCentre("HighScoreReturn", 0);
}

// One row per screen and play state the player acts in. The states not listed run by
// themselves and need no click.
constexpr SAutoPolicyRow kAutoPolicies[] = {
    {EGameScreen::FrontEnd, -1, FrontEndPolicy},
    {EGameScreen::Play, StateNumber(PlayState::NumberStop), NumberStopPolicy},
    {EGameScreen::Play, StateNumber(PlayState::SkillStop), SkillStopPolicy},
    {EGameScreen::Play, StateNumber(PlayState::Question), QuestionPolicy},
    {EGameScreen::Play, StateNumber(PlayState::SimpleSatan), SimpleSatanPolicy},
    {EGameScreen::Play, StateNumber(PlayState::Pairs), PairsPolicy},
    {EGameScreen::Play, StateNumber(PlayState::MixUp), MixUpPolicy},
    {EGameScreen::Play, StateNumber(PlayState::PhantomsPath), PhantomsPathPolicy},
    {EGameScreen::Play, StateNumber(PlayState::Doppelganger), DoppelgangerPolicy},
    {EGameScreen::Play, StateNumber(PlayState::SplatABat), SplatABatPolicy},
    {EGameScreen::Play, StateNumber(PlayState::PrizeRound), PrizeRoundPolicy},
    {EGameScreen::NameEntry, -1, NameEntryPolicy},
    {EGameScreen::HighScores, -1, HighScoreTablePolicy},
};

// "ENTER PRIZE ROUND" is taken as soon as the game offers it, whatever the state.
std::optional<SAutoClick> PrizeRoundEntry(const SCurrentGame& game) {
    if (game.PrizeRoundOffered == 0 || game.State == PlayState::PrizeRound ||
        !Shown("GVB-Ingame")) {
        return std::nullopt;
    }
    return At(kInGameLogoX, kInGameLogoY);
}

}  // namespace

AutoPolicy FindAutoPolicy(EGameScreen screen, PlayState state) {
    for (const SAutoPolicyRow& row : kAutoPolicies) {
        if (row.screen == screen && (row.state < 0 || row.state == StateNumber(state))) {
            return row.policy;
        }
    }
    return nullptr;
}

CAutoPlayer::~CAutoPlayer() {
    Stop();
}

void CAutoPlayer::Start(const SAutoSpec& spec, uint32_t seed) {
    Stop();
    m_Spec = spec;
    // Apart from the game's generator: the player's draws never move the game's sequence.
    m_Random.seed(seed ^ 0x5A17C0DEu);
    m_Watch = CScreenWatch();
    m_ReleasePending = false;
    m_Situation.clear();
    m_Clicks = 0;
    m_Memory = CAutoMemory();
    m_StateClicks.fill(0);
    m_Hook = g_VideoDevice.AddFrameHook([this](int32_t) { OnFrame(); });
}

void CAutoPlayer::Stop() {
    if (m_Hook != 0) {
        g_VideoDevice.RemoveFrameHook(m_Hook);
        m_Hook = 0;
    }
}

void CAutoPlayer::SetSender(std::unique_ptr<CPointerSender> sender) {
    if (sender) {
        m_Sender = std::move(sender);
    }
}

int32_t CAutoPlayer::ClicksIn(PlayState state) const {
    const int32_t n = StateNumber(state);
    return n >= 0 && n < kPlayStateCount ? m_StateClicks[static_cast<size_t>(n)] : 0;
}

void CAutoPlayer::Click(const SAutoClick& at) {
    m_Sender->Send(CPointerSender::Action::Move, at.x, at.y);
    m_Sender->Send(CPointerSender::Action::LeftPress, at.x, at.y);
    m_Pressed = at;
    m_ReleasePending = true;
    ++m_Clicks;
}

void CAutoPlayer::OnFrame() {
    const uint64_t now = EngineClock::Now();
    m_Watch.Update();
    const EGameScreen screen = m_Watch.Screen();
    const bool playing = screen == EGameScreen::Play;
    // The player watches every frame, also those it does not act in.
    if (playing) {
        m_Memory.Observe(CurrentGame, m_Spec, m_Random, Seconds(now));
    }
    if (m_ReleasePending) {
        m_Sender->Send(CPointerSender::Action::LeftRelease, m_Pressed.x, m_Pressed.y);
        m_ReleasePending = false;
        return;
    }
    // A new situation: another screen or showing, another play state, another question.
    std::string situation =
        std::to_string(static_cast<int>(screen)) + "/" + std::to_string(m_Watch.Showing());
    if (playing) {
        // A new question, a pass, a removed answer or a try again is a new situation too.
        situation += "/" + std::to_string(StateNumber(CurrentGame.State)) + "/" +
                     std::to_string(CurrentGame.QuestionsAsked) + "/" +
                     std::to_string(CurrentGame.PrizeRoundOffered) + "/" +
                     std::to_string(std::hash<std::string>{}(CurrentGame.QuestionText)) + "/" +
                     std::to_string(CurrentGame.Passes) + "/" +
                     std::to_string(CurrentGame.RemoveAnswers) + "/" +
                     std::to_string(CurrentGame.TryAgains);
        for (uint8_t closed : CurrentGame.SlotClosed) {
            situation += closed != 0 ? "x" : "o";
        }
    }
    const auto wait = [this] {
        std::uniform_real_distribution<double> spread(kReactSpreadLow, kReactSpreadLow + 1.0);
        return static_cast<uint64_t>(m_Spec.react * spread(m_Random) *
                                     static_cast<double>(EngineClock::kFrequency));
    };
    if (situation != m_Situation) {
        m_Situation = situation;
        m_SituationStart = now;
        m_SituationClicks = 0;
        m_Choice = kNoChoice;
        m_NextAction = now + wait();
    }
    if (now < m_NextAction) {
        return;
    }
    std::optional<SAutoClick> click;
    if (playing) {
        click = PrizeRoundEntry(CurrentGame);
    }
    if (!click) {
        if (AutoPolicy policy = FindAutoPolicy(screen, CurrentGame.State)) {
            SAutoSituation s;
            s.screen = screen;
            s.game = &CurrentGame;
            s.spec = &m_Spec;
            s.random = &m_Random;
            s.clicks = m_SituationClicks;
            s.choice = &m_Choice;
            s.seconds = Seconds(now - m_SituationStart);
            s.now = Seconds(now);
            s.memory = &m_Memory;
            s.protocol = g_PlatformCommunicationProtocols.GetProtocol();
            click = policy(s);
        }
    }
    if (click) {
        Click(*click);
        const int32_t state = StateNumber(CurrentGame.State);
        if (playing && state >= 0 && state < kPlayStateCount) {
            ++m_StateClicks[static_cast<size_t>(state)];
        }
        ++m_SituationClicks;
        m_NextAction = now + wait();
    }
}
