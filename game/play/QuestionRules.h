// The rules of one question that do not depend on the screen: how many answers it shows, where
// the shuffle puts them, and which wrong answer the remove-answer help takes away. Draws come from
// CEng::Random in a fixed order, so a seeded game repeats exactly.
#pragma once

#include <cstdint>

#include "game/play/CurrentGame.h"

// A question with this many fields (question, correct answer, three wrong ones) may show four
// answers, from this many questions asked on, when a draw out of 100 reaches the threshold.
constexpr int32_t kFourAnswerFields = 5;
constexpr uint32_t kFourAnswerFromQuestion = 5;
constexpr uint32_t kFourAnswerDraw = 26;

// 3 or 4. Draws only when the question could show four.
int32_t AnswerCountFor(int32_t fieldCount, uint32_t questionsAsked);

// Shuffles the answers into the game's slots: AnswerTexts[k] is field pos + 1 of the drawn
// position; CorrectSlot is the slot that got field 1. `fields` holds the question's fields
// (question first, the correct answer second).
void ShuffleAnswers(SCurrentGame& game, const std::string* fields, int32_t fieldCount);

// The slot the remove-answer help closes: open and not the correct one. -1 when fewer than two
// answers are open (the help is then refused, so the correct answer always stays open).
int32_t SlotToRemove(const SCurrentGame& game);
