/*
 * Checks the board's movement rules one function at a time against a game built in mid-play:
 * whether a landing on a segment is accepted, how a move length is chosen and when it forces
 * Killer difficulty, how a segment ahead is found, how stop times shrink, what a landing does to
 * the game and how help is taken from stocks. Each test starts from OpenGame and changes only the
 * fields its case needs. Draws go through CEng's shared random state, so tests set that state
 * before any call that may draw. ForceKillerCount reads a count kept in the shared journal, so
 * tests compare it before and after a call rather than against a fixed number.
 */
#include "game/play/MoveRules.h"

#include <gtest/gtest.h>

#include "engine/core/Eng.h"
#include "engine/services/Journal.h"

namespace {

// A game in mid-play on a generous profile: every rule that can refuse is set to accept, so each
// case changes only what it tests.
SCurrentGame OpenGame() {
    SCurrentGame game;
    game.Score = 1000;
    game.PrizeTarget = 4000;
    game.ScoreCeiling = 10000;
    // Question values from 0 to 500 admit every question segment the cases use; the ChooseMove
    // tests narrow the top to 300, or to -1 to admit none.
    game.QuestionValueMin = 0;
    game.QuestionValueMax = 500;
    game.TopMonsterGate = 75;
    game.LastMonsterGate = 150;
    // One of each stock is left so bonus, skill-stop and help landings are not refused for running
    // out; cases set a stock to 0 to test that refusal alone.
    game.BonusGamesLeft = 1;
    game.SkillStopsLeft = 1;
    game.GrimmLeft = 4;
    game.TryAgainStock = 1;
    game.RemoveAnswerStock = 1;
    // Three questions already asked lets the bonus-game rule pass; the case that sets this to 1
    // tests the rule that needs a second question.
    game.QuestionsAsked = 3;
    game.Position = 3;  // a question segment: no rule looks at where a question player stands
    return game;
}

// Returns the value of the "Force Killer" entry under "Questions", or 0 when the section or the
// entry is absent; only the first matching entry counts.
int32_t ForceKillerCount() {
    const auto* entries = g_Journal.GetEntries("Questions");
    if (entries == nullptr) {
        return 0;
    }
    for (const SJournalEntry& entry : *entries) {
        if (entry.subName == "Force Killer") {
            return entry.value;
        }
    }
    return 0;
}

// One landing case: the segment landed on, a function that alters the open game before the call,
// and whether AcceptLanding must accept.
struct LandingCase {
    const char* what;
    int32_t segment;
    void (*change)(SCurrentGame&);
    bool accepted;
};

// Neighbouring cases bracket one limit each: GRIMM -100 is refused at a score of 100 and accepted
// at 101, so the score must stay above the loss. The ceiling cases set ScoreCeiling to Score + 479
// against segment 38's 480 points, one point short.
const LandingCase kLandingCases[] = {
    {"top monster on the first landing (score 0)", 35, [](SCurrentGame& g) { g.Score = 0; }, false},
    {"top monster once the score passes the gate", 35, [](SCurrentGame&) {}, true},
    {"monster whose points would pass the ceiling", 38,
     [](SCurrentGame& g) { g.ScoreCeiling = g.Score + 479; }, false},
    {"GRIMM -100 with a score of 100", 9, [](SCurrentGame& g) { g.Score = 100; }, false},
    {"GRIMM -100 with a score of 101", 9, [](SCurrentGame& g) { g.Score = 101; }, true},
    {"GRIMM -200 with a score of 200", 4, [](SCurrentGame& g) { g.Score = 200; }, false},
    {"GRIMM -200 with a score of 201", 4, [](SCurrentGame& g) { g.Score = 201; }, true},
    {"GRIMM with none left", 4, [](SCurrentGame& g) { g.GrimmLeft = 0; }, false},
    {"GRIMM from a GRIMM segment", 33, [](SCurrentGame& g) { g.Position = 26; }, false},
    {"help with stocks left", 6, [](SCurrentGame&) {}, true},
    {"help holding two try-agains", 6, [](SCurrentGame& g) { g.TryAgains = 2; }, false},
    {"help holding two remove-answers", 6, [](SCurrentGame& g) { g.RemoveAnswers = 2; }, false},
    {"help with every stock used up", 6,
     [](SCurrentGame& g) { g.TryAgainStock = g.RemoveAnswerStock = g.PassStock = 0; }, false},
    {"help from a bonus-game segment", 6, [](SCurrentGame& g) { g.Position = 2; }, false},
    {"bonus game", 15, [](SCurrentGame&) {}, true},
    {"bonus game before the second question", 15, [](SCurrentGame& g) { g.QuestionsAsked = 1; },
     false},
    {"bonus game at score 0", 15, [](SCurrentGame& g) { g.Score = 0; }, false},
    {"bonus game with none left", 15, [](SCurrentGame& g) { g.BonusGamesLeft = 0; }, false},
    {"start whose points would pass the ceiling", 0,
     [](SCurrentGame& g) { g.ScoreCeiling = g.Score + 199; }, false},
    {"question above the profile's highest value", 39,
     [](SCurrentGame& g) { g.QuestionValueMax = 460; }, false},
    {"torchlight with skill stops left", 11, [](SCurrentGame&) {}, true},
    {"torchlight with no skill stop left", 11, [](SCurrentGame& g) { g.SkillStopsLeft = 0; },
     false},
    // Segment 6 (help) lies in segment 11's sweep; help refusals are not relaxed for the sweep.
    {"torchlight whose sweep reaches a refused help", 11,
     [](SCurrentGame& g) { g.TryAgainStock = g.RemoveAnswerStock = g.PassStock = 0; }, false},
    // MEDUSA (segment 18, 220 points) lies just beyond segment 11's sweep (6..16).
    {"monster past the ceiling", 18, [](SCurrentGame& g) { g.ScoreCeiling = g.Score + 219; },
     false},
    {"torchlight whose sweep stops short of that monster", 11,
     [](SCurrentGame& g) { g.ScoreCeiling = g.Score + 219; }, true},
};

TEST(AcceptLanding, CaseByCase) {
    for (const LandingCase& c : kLandingCases) {
        SCurrentGame game = OpenGame();
        // Each case alters a fresh OpenGame, so no change leaks into the next case.
        c.change(game);
        // The chance rules draw; none of the cases may depend on the draw.
        for (uint32_t seed : {1u, 7u, 12345u, 99999u}) {
            CEng::SetRandomState(seed);
            EXPECT_EQ(AcceptLanding(game, c.segment), c.accepted) << c.what << ", seed " << seed;
        }
    }
}

TEST(AcceptLanding, TorchlightSweepRelaxesChanceAndPaceButNotLimits) {
    // The sweep of segment 11 covers 6..16: a question below the profile's least value (12, 140)
    // would be refused by chance on its own, but is acceptable for the sweep.
    SCurrentGame game = OpenGame();
    // A least value of 450 puts segment 12's 140 below it, leaving segment 12 alone to the chance
    // rule.
    game.QuestionValueMin = 450;
    int refusedAlone = 0;
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        CEng::SetRandomState(seed);
        refusedAlone += AcceptLanding(game, 12) ? 0 : 1;
        // Resetting to the same seed gives segment 11 the very draws segment 12 met alone, so an
        // accept here comes from the sweep and not from a luckier draw.
        CEng::SetRandomState(seed);
        EXPECT_TRUE(AcceptLanding(game, 11)) << seed;
    }
    // At least one of the 64 seeds must refuse segment 12 alone; otherwise the loop would show
    // nothing about the sweep.
    EXPECT_GT(refusedAlone, 0);
    // A lose-points segment in the sweep is acceptable too, even with no GRIMM left.
    game.GrimmLeft = 0;
    // No seed is set: the sweep must accept whatever random state the loop left.
    EXPECT_TRUE(AcceptLanding(game, 11));
}

// For every board position and twenty seeds, four landings without a question must steer the move
// onto a question worth at most 300 whenever one lies one to ten ahead.
TEST(ChooseMove, SteersOntoAQuestionWithinReachAfterLandingsWithoutOne) {
    for (int32_t position = 0; position < kSegmentCount; ++position) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            SCurrentGame game = OpenGame();
            game.Position = position;
            game.LandingsSinceQuestion = 4;  // k is 2..4: always steered
            game.QuestionValueMax = 300;
            // Multiplying by 7919 gives twenty distinct, widely spaced states.
            CEng::SetRandomState(seed * 7919u);
            const int32_t m = ChooseMove(game);
            ASSERT_GE(m, 1);
            ASSERT_LE(m, 10);
            // The modulo wraps past the last segment: from 36 a move of 7 lands on 3.
            const BoardSegment& landed = BoardSegments[static_cast<size_t>((position + m) % 40)];
            // Every position has a question of at most 300 within ten segments, except where the
            // next such question is further away.
            bool reachable = false;
            for (int32_t step = 1; step <= 10; ++step) {
                const BoardSegment& s = BoardSegments[static_cast<size_t>((position + step) % 40)];
                reachable |= s.type == kSegmentQuestion && s.value <= 300;
            }
            // Where no such question lies within ten, only the 1..10 range is checked.
            if (reachable) {
                EXPECT_EQ(landed.type, kSegmentQuestion) << position << " seed " << seed;
                EXPECT_LE(landed.value, 300) << position << " seed " << seed;
            }
        }
    }
}

// With the score already at the ceiling, each of five calls must set Killer difficulty and add one
// to the journal, so after the call with index stop the count is before + stop + 1.
TEST(ChooseMove, ForcesKillerOnceTheScoreHasReachedTheCeiling) {
    SCurrentGame game = OpenGame();
    game.ScoreCeiling = game.Score;
    game.LandingsSinceQuestion = 4;
    const int32_t before = ForceKillerCount();
    for (int stop = 0; stop < 5; ++stop) {
        CEng::SetRandomState(1000u + static_cast<uint32_t>(stop));
        ChooseMove(game);
        EXPECT_EQ(game.ForcedDifficulty, kKillerDifficulty);
        EXPECT_EQ(ForceKillerCount(), before + stop + 1);
    }
}

// The open game's score of 1000 stays well under its ceiling of 10000, so neither the difficulty
// nor the journal may change.
TEST(ChooseMove, BelowTheCeilingNothingIsForced) {
    SCurrentGame game = OpenGame();
    game.LandingsSinceQuestion = 4;
    const int32_t before = ForceKillerCount();
    CEng::SetRandomState(4242);
    ChooseMove(game);
    EXPECT_EQ(game.ForcedDifficulty, kNoForcedDifficulty);
    EXPECT_EQ(ForceKillerCount(), before);
}

TEST(ChooseMove, EndsOnABoardWhereNoLandingIsAccepted) {
    // No question within the profile's values, nothing else acceptable: without a bound on the
    // loop the stop would never start.
    SCurrentGame game = OpenGame();
    game.Position = 17;
    // Every refusal is set at once: a top question value of -1 admits no question, a ceiling of
    // -1000 refuses any points, and no GRIMM, bonus game, skill stop or help stock remains.
    game.LandingsSinceQuestion = 10;
    game.QuestionValueMax = -1;
    game.ScoreCeiling = -1000;
    game.GrimmLeft = 0;
    game.BonusGamesLeft = 0;
    game.SkillStopsLeft = 0;
    game.TryAgainStock = game.RemoveAnswerStock = game.PassStock = 0;
    const int32_t before = ForceKillerCount();
    CEng::SetRandomState(77);
    const int32_t m = ChooseMove(game);
    // Even with nothing accepted, the move stays within 1..10.
    EXPECT_GE(m, 1);
    EXPECT_LE(m, 10);
    // Every pass of the loop decides Killer again; the journal counts the stop once.
    EXPECT_EQ(game.ForcedDifficulty, kKillerDifficulty);
    EXPECT_EQ(ForceKillerCount(), before + 1);
}

// Two fresh games from one seed must give the same move and leave the random state at the same
// value, so ChooseMove makes the same draws each time.
TEST(ChooseMove, RepeatsExactlyFromTheSameSeed) {
    for (uint32_t seed : {3u, 50u, 777u}) {
        SCurrentGame a = OpenGame();
        SCurrentGame b = OpenGame();
        CEng::SetRandomState(seed);
        const int32_t first = ChooseMove(a);
        const uint32_t after = CEng::GetRandomState();
        CEng::SetRandomState(seed);
        EXPECT_EQ(ChooseMove(b), first);
        EXPECT_EQ(CEng::GetRandomState(), after);
    }
}

TEST(FindSegmentAhead, FindsTheTypeWithinTenAndSetsTheDistance) {
    SCurrentGame game = OpenGame();
    game.Position = 36;
    CEng::SetRandomState(9);
    // From 36 the start segment is four ahead (37, 38, 39, then 0), and that distance is stored in
    // MoveCount.
    const int32_t s = FindSegmentAhead(game, kSegmentStart);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(game.MoveCount, 4);
    // The only start segment is more than ten ahead of segment 5.
    game.Position = 5;
    // From 5 the start segment is 35 ahead, beyond the ten searched, so -1 comes back.
    EXPECT_EQ(FindSegmentAhead(game, kSegmentStart), -1);
}

TEST(NumberStop, StopTimesShrinkToFiveSeconds) {
    // Stop times start at 15 s and lose 2.5 s each call down to 5 s, then stay at 5.
    const float expected[] = {15.0f, 12.5f, 10.0f, 7.5f, 5.0f, 5.0f, 5.0f};
    float stop = kFirstStopSeconds;
    for (float e : expected) {
        EXPECT_FLOAT_EQ(stop, e);
        stop = NextStopTime(stop);
    }
}

// Each segment type leads to its own next state; LandingsSinceQuestion is reset to 0 on a question
// and otherwise grows from 2 to 3.
TEST(ApplyLanding, EachSegmentTypeLeadsToItsState) {
    struct Case {
        int32_t segment;
        PlayState next;
    } const cases[] = {
        {0, PlayState::NumberStop}, {1, PlayState::NumberStop}, {2, PlayState::Bonus},
        {3, PlayState::Question},   {4, PlayState::NumberStop}, {6, PlayState::HelpAward},
        {11, PlayState::SkillStop},
    };
    for (const Case& c : cases) {
        SCurrentGame game = OpenGame();
        game.Position = c.segment;
        game.LandingsSinceQuestion = 2;
        EXPECT_EQ(ApplyLanding(game), c.next) << c.segment;
        EXPECT_EQ(game.LandingsSinceQuestion, c.next == PlayState::Question ? 0 : 3) << c.segment;
    }
}

TEST(ApplyLanding, MonstersAreCollectedOnceAndLossesStopAtZero) {
    SCurrentGame game = OpenGame();
    game.Score = 50;
    game.Position = 38;  // FRANKIE: 480 points, a 500p card
    // From a score of 50, landing on 38 adds 480 to make 530 and takes its 500 card out of the
    // monster cash, counting one monster.
    ApplyLanding(game);
    EXPECT_EQ(game.Score, 530);
    EXPECT_EQ(game.CashWon, 500);
    EXPECT_EQ(game.CashLeft, kTotalMonsterCash - 500);
    EXPECT_EQ(game.MonstersCollected, 1);
    EXPECT_EQ(game.ScoreChanged, 1);
    // A second landing on the same monster adds its points again (530 + 480 = 1010) but collects
    // no second card.
    ApplyLanding(game);
    EXPECT_EQ(game.Score, 1010);
    EXPECT_EQ(game.CashWon, 500);
    EXPECT_EQ(game.MonstersCollected, 1);

    game.Score = 150;
    game.Position = 4;  // GRIMM -200
    game.GrimmLeft = 1;
    // 150 - 200 would go below zero; the score stops at 0 and the last GRIMM is used up.
    ApplyLanding(game);
    EXPECT_EQ(game.Score, 0);
    EXPECT_EQ(game.GrimmLeft, 0);
}

TEST(HelpAward, TakesFromTheStocksAndGivesAPassWhenAllAreEmpty) {
    SCurrentGame game;
    CEng::SetRandomState(5);
    // A default game has every stock empty, so the choice falls to a pass and PassStock stays at
    // 0.
    EXPECT_EQ(ChooseHelp(game), HelpKind::Pass);
    EXPECT_EQ(game.PassStock, 0);
    AwardHelp(game, HelpKind::Pass);
    EXPECT_EQ(game.Passes, 1);

    // One try-again and two remove-answers are handed out over three seeds; none may be a pass
    // while any stock remains, and both stocks end empty with their counts moved to the player.
    game.TryAgainStock = 1;
    game.RemoveAnswerStock = 2;
    int given = 0;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        CEng::SetRandomState(seed);
        const HelpKind help = ChooseHelp(game);
        EXPECT_NE(help, HelpKind::Pass);
        AwardHelp(game, help);
        ++given;
    }
    EXPECT_EQ(given, 3);
    EXPECT_EQ(game.TryAgainStock, 0);
    EXPECT_EQ(game.RemoveAnswerStock, 0);
    EXPECT_EQ(game.TryAgains, 1);
    EXPECT_EQ(game.RemoveAnswers, 2);
}

}  // namespace
