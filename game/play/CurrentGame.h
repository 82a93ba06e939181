// The record of the game in play, shared by the play states and the board and in-game displays,
// and the numbers of the sixteen play states. One instance, `CurrentGame`, lives for the program;
// `ResetCurrentGame` gives it the values every game starts from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/play/BoardTables.h"

// The play states by number. The numbers matter: bonus games are chosen by index from
// SimpleSatan..SplatABat in this order, and a bonus game names the state to continue with.
enum class PlayState : int32_t {
    Setup = 0,
    NumberStop = 1,
    Question = 2,
    PrizeRound = 3,
    Landing = 4,
    GameOver = 5,
    Congratulations = 6,
    SkillStop = 7,
    HelpAward = 8,
    Bonus = 9,
    SimpleSatan = 10,
    Pairs = 11,
    MixUp = 12,
    PhantomsPath = 13,
    Doppelganger = 14,
    SplatABat = 15,
};

constexpr int32_t kPlayStateCount = 16;
constexpr int32_t kFirstBonusGame = static_cast<int32_t>(PlayState::SimpleSatan);
constexpr int32_t kBonusGameCount = 6;

// A game's cash cards start uncollected: all the monsters' cash is still to be won.
constexpr int32_t kStartCashLeft = kTotalMonsterCash;

// No forced difficulty; kKillerDifficulty once questions must be Killer.
constexpr int32_t kNoForcedDifficulty = -1;
constexpr int32_t kKillerDifficulty = 3;

constexpr int32_t kAnswerSlots = 4;

// Money is in pence. Fields keep the names the rest of the game and the tools use.
struct SCurrentGame {
    PlayState State = PlayState::Setup;
    int32_t Score = 0;
    int32_t PrizeTarget = 0;
    int32_t ScoreCeiling = 0;
    uint8_t ScoreChanged = 0;
    uint8_t PrizeRoundOffered = 0;
    uint8_t HudHidden = 0;
    int32_t Prize = 0;
    int32_t CashWon = 0;
    int32_t CashLeft = kStartCashLeft;
    std::array<uint8_t, kMonsterCount> MonsterCollected{};
    int32_t MonstersCollected = 0;
    int32_t Position = 0;
    int32_t MoveDirection = 1;
    uint8_t BoardMoving = 0;
    int32_t MoveCount = 0;
    int32_t LandingsSinceQuestion = 0;
    int32_t ForcedDifficulty = kNoForcedDifficulty;
    int32_t QuestionValueMin = 0;
    int32_t QuestionValueMax = 0;
    int32_t TopMonsterGate = 0;
    int32_t LastMonsterGate = 0;
    int32_t BonusGamesLeft = 0;
    int32_t SkillStopsLeft = 0;
    int32_t GrimmLeft = 0;
    int32_t BatBonusesLeft = 0;
    int32_t TryAgains = 0;
    int32_t Passes = 0;
    int32_t RemoveAnswers = 0;
    int32_t TryAgainStock = 0;
    int32_t PassStock = 0;
    int32_t RemoveAnswerStock = 0;
    uint32_t QuestionsAsked = 0;
    int32_t Difficulty = 0;
    std::string DifficultyName;
    int32_t CorrectSlot = 0;
    int32_t AnswerCount = 0;
    int32_t AnswersLeft = 0;
    std::array<uint8_t, kAnswerSlots> SlotClosed{};
    uint8_t ReaskPending = 0;
    std::string QuestionText;
    std::array<std::string, kAnswerSlots> AnswerTexts;
    int32_t PendingAward = 0;
    int32_t BonusGame = 0;
    uint8_t BonusWon = 0;
    int32_t BonusPoints = 0;
    uint8_t BonusPerfect = 0;
    int32_t BonusMove = 0;
    int32_t BonusNextState = 0;
    int32_t BestTwo = 0;
    int32_t ShuffleRounds = 0;
    float SwapSeconds = 0.0f;
};

extern SCurrentGame CurrentGame;

// Gives the record the values a game starts from (the profile is drawn separately).
void ResetCurrentGame(SCurrentGame& game);

// The state as a number, for tables indexed by state and for bonus games' next states.
constexpr int32_t StateNumber(PlayState state) {
    return static_cast<int32_t>(state);
}
