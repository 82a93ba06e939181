// The rules behind every move on the board: the steered choice of the next number stop, the
// acceptance of a landing, what a landing does to the game record, and the help a help segment
// gives. The number a player stops is decided here before the stop starts; the rules pace the
// monsters' cash and the score against the game's profile.
//
// Every random draw comes from CEng::Random, in a fixed order, so a seeded game repeats exactly.
// The functions work on a game record (CurrentGame in play); sounds and pictures are the play
// states' business.
#pragma once

#include <cstdint>

#include "game/play/CurrentGame.h"

// The number stop's first stop time, how much each stop takes off, and the shortest stop.
constexpr float kFirstStopSeconds = 15.0f;
constexpr float kStopSecondsStep = 2.5f;
constexpr float kShortestStopSeconds = 5.0f;

// ChooseMove's tries before the last drawn move is taken anyway, and its searches for a question.
constexpr int32_t kMoveTries = 256;
constexpr int32_t kQuestionSearches = 64;
// FindSegmentAhead's draws before it gives up.
constexpr int32_t kSegmentSearchDraws = 4096;
// A guard on ChooseMove's loop as a whole: far beyond any real game, it only stops a board and
// profile on which no landing could ever be accepted from turning the stop into a hang.
constexpr int32_t kMoveLoopGuard = 1 << 16;

// A segment 1..10 ahead of the game's position with that type, or -1; sets MoveCount to its
// distance when found.
int32_t FindSegmentAhead(SCurrentGame& game, int32_t type);

// The number of the coming stop (1..10). Steers onto a question within reach after two to four
// landings without one, and forces Killer questions once the score has reached the ceiling
// (journalled under "Questions" as "Force Killer").
int32_t ChooseMove(SCurrentGame& game);

// True when a landing on `segment` is allowed now.
bool AcceptLanding(SCurrentGame& game, int32_t segment);

// The stop time after a stop of `seconds`: 2.5 s less, never below 5 s.
float NextStopTime(float seconds);

// What the segment at the game's position does to the record, and the state that follows.
// Monster landings collect the monster's cash card; lose-points never take the score below 0.
PlayState ApplyLanding(SCurrentGame& game);

enum class HelpKind : int32_t { TryAgain = 0, RemoveAnswer = 1, Pass = 2 };

// Takes one help from the game's stocks (a pass when every stock is empty) and says which.
HelpKind ChooseHelp(SCurrentGame& game);
// Gives the player the help chosen.
void AwardHelp(SCurrentGame& game, HelpKind help);
