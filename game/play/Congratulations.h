// State Congratulations: a game with a prize ends in the congratulations video under a picture
// of the prize, and the prize is paid.
#pragma once

#include <cstdint>

inline constexpr const char* kCongratulationsVideo = "data4.dpk::Congratulations.m2v";
inline constexpr const char* kCongratulationsSound = "data3.dpk::GVB-Congratulations-Sound.wav";

// Puts the game's prize (`CurrentGame.Prize`) on record at the moment it is decided: on the
// record of owed payments first, then the payout handles and the journal's "CashOut", all saved.
// A stop before the cash out leaves it owed, paid once at the next boot or money poll. Does
// nothing without a prize or when this game's prize is already on record.
void RecordDecidedPrize();
// Pays the game's decided prize once: takes over the entry its decision recorded (recording it
// first when no decision did) and sends it to the bank. Does nothing when
// there is no prize or it has been paid. The congratulations state calls it before its video;
// the game's loop calls it after the loop, so that a quit request between the decision and
// the video does not lose the prize.
void CashOutPrize();

// The prize's picture on the congratulations screen: one of the twenty pictures, or for a
// prize above them the amount drawn in their style. Null without a picture.
class CNode2D;
CNode2D* MakePrizePicture(int32_t prize);
