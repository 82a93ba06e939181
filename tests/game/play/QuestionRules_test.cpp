/*
 * Checks three answer rules on a game record: AnswerCountFor chooses how many answers a question
 * shows, ShuffleAnswers puts the right answer and the first wrong ones into that many slots and
 * records where the right one went, and SlotToRemove picks an answer slot to close. Each case sets
 * the CEng generator's state first, so the random choices repeat from run to run.
 */
#include "game/play/QuestionRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/Eng.h"

namespace {

const std::string kFields[] = {"Which?", "Right", "Wrong A", "Wrong B", "Wrong C"};

TEST(QuestionRules, FiveFieldQuestionsShowFourAnswersThreeTimesInFourFromTheSixth) {
    // Questions 0 to 4 always show three answers, and the generator state must still equal the
    // seed afterwards, which proves that no draw was made.
    for (uint32_t asked = 0; asked < 5; ++asked) {
        for (uint32_t seed = 1; seed <= 50; ++seed) {
            CEng::SetRandomState(seed);
            EXPECT_EQ(AnswerCountFor(5, asked), 3) << asked;
            EXPECT_EQ(CEng::GetRandomState(), seed) << "no draw before the fifth question asked";
        }
    }
    // From question 5 on, four answers should come up 70% to 80% of the time, that is between 2800
    // and 3200 of 4000 trials.
    int four = 0;
    const int trials = 4000;
    for (int seed = 1; seed <= trials; ++seed) {
        CEng::SetRandomState(static_cast<uint32_t>(seed) * 48271u);
        four += AnswerCountFor(5, 5) == 4 ? 1 : 0;
        // A four-field question stays at three answers even at question 9.
        EXPECT_EQ(AnswerCountFor(4, 9), 3);
    }
    EXPECT_GT(four, trials * 70 / 100);
    EXPECT_LT(four, trials * 80 / 100);
}

TEST(QuestionRules, ShuffleKeepsEveryAnswerOnceAndFindsTheCorrectSlot) {
    for (int32_t count : {3, 4}) {
        std::set<int32_t> correctSlots;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            SCurrentGame game;
            game.AnswerCount = count;
            CEng::SetRandomState(seed);
            ShuffleAnswers(game, kFields, 5);
            // If any answer were repeated, the set of the first `count` texts would hold fewer
            // than `count` members.
            std::set<std::string> shown(game.AnswerTexts.begin(), game.AnswerTexts.begin() + count);
            EXPECT_EQ(shown.size(), static_cast<size_t>(count));
            EXPECT_EQ(game.AnswerTexts[static_cast<size_t>(game.CorrectSlot)], "Right");
            if (count == 3) {
                EXPECT_EQ(shown.count("Wrong C"), 0u) << "three answers: the first two wrong ones";
            }
            correctSlots.insert(game.CorrectSlot);
        }
        // Over 200 seeds the right answer must land in every slot from 0 to count-1.
        EXPECT_EQ(correctSlots.size(), static_cast<size_t>(count));
    }
}

TEST(QuestionRules, RemoveAnswerNeverTakesTheCorrectOneNorTheLastOpen) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCurrentGame game;
        game.AnswerCount = 4;
        game.AnswersLeft = 4;
        game.CorrectSlot = static_cast<int32_t>(seed % 4);
        CEng::SetRandomState(seed);
        // SlotToRemove returns a negative slot when nothing more may be closed. With four answers
        // that happens after three removals, leaving only the correct slot open.
        while (true) {
            const int32_t slot = SlotToRemove(game);
            if (slot < 0) {
                break;
            }
            EXPECT_NE(slot, game.CorrectSlot);
            EXPECT_FALSE(game.SlotClosed[static_cast<size_t>(slot)]);
            game.SlotClosed[static_cast<size_t>(slot)] = 1;
            --game.AnswersLeft;
        }
        EXPECT_EQ(game.AnswersLeft, 1);
        EXPECT_FALSE(game.SlotClosed[static_cast<size_t>(game.CorrectSlot)]);
    }
}

}  // namespace
