/*
 * Picks how many answers a question shows, deals the answer fields into slots while recording
 * where the correct one lands, and chooses the wrong slot the remove-answer help closes, all
 * through CEng::Random.
 */
#include "game/play/QuestionRules.h"

#include <array>

#include "engine/core/Eng.h"

int32_t AnswerCountFor(int32_t fieldCount, uint32_t questionsAsked) {
    // The draw out of 100 happens only after both earlier tests pass, so otherwise no random
    // number is consumed; a draw of 26 gives four answers, 25 gives three.
    if (fieldCount == kFourAnswerFields && questionsAsked >= kFourAnswerFromQuestion &&
        CEng::Random(100) >= kFourAnswerDraw) {
        return 4;
    }
    return 3;
}

void ShuffleAnswers(SCurrentGame& game, const std::string* fields, int32_t fieldCount) {
    std::array<bool, kAnswerSlots> used{};
    const uint32_t count = static_cast<uint32_t>(game.AnswerCount);
    for (uint32_t slot = 0; slot < count && slot < kAnswerSlots; ++slot) {
        uint32_t pos;
        // Redraws until an unused position comes up, so each position is dealt once.
        do {
            pos = CEng::Random(count);
        } while (used[pos]);
        used[pos] = true;
        const int32_t field = static_cast<int32_t>(pos) + 1;
        // A question with too few fields leaves that slot's text empty.
        game.AnswerTexts[slot] = field < fieldCount ? fields[field] : std::string();
        if (pos == 0) {
            game.CorrectSlot = static_cast<int32_t>(slot);
        }
    }
}

int32_t SlotToRemove(const SCurrentGame& game) {
    if (game.AnswersLeft < 2) {
        return -1;
    }
    // Some open wrong answer exists whenever two answers are open and the correct one is among
    // them; guard anyway so damaged state can never spin here.
    bool any = false;
    for (int32_t s = 0; s < game.AnswerCount; ++s) {
        any |= !game.SlotClosed[static_cast<size_t>(s)] && s != game.CorrectSlot;
    }
    if (!any) {
        return -1;
    }
    // Ends because the scan above found at least one open wrong slot.
    for (;;) {
        const int32_t s =
            static_cast<int32_t>(CEng::Random(static_cast<uint32_t>(game.AnswerCount)));
        if (!game.SlotClosed[static_cast<size_t>(s)] && s != game.CorrectSlot) {
            return s;
        }
    }
}
