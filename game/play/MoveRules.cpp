/*
 * Decides where each number stop lands and what the landing then does to the game record.
 * ChooseMove draws a move, may steer it onto a question through FindSegmentAhead, and checks it
 * with AcceptLanding. AcceptLanding runs AcceptRule's per-type rules. ApplyLanding later applies
 * the segment and names the next state, and a help landing goes on through ChooseHelp and
 * AwardHelp. g_Nested is shared state: AcceptTorchlight sets it before each check of a
 * neighbouring segment, and AcceptLanding clears it after every check, so the relaxation never
 * outlasts one check.
 */
#include "game/play/MoveRules.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Eng.h"
#include "engine/services/Journal.h"

namespace {

// Set only while the torchlight rule checks the segments its sweep can reach; relaxes the rules
// that would refuse a landing by chance or by pace rather than by the game's limits.
bool g_Nested = false;

// Once the cash still to be won is down to this, uncollected monsters are paced against the score.
constexpr int32_t kPacedCashLeft = 1100;

// Passes the index through SegmentAfterMove with a zero move, so it goes through the same mapping
// that moves use before the table is read.
const BoardSegment& SegmentAt(int32_t segment) {
    return BoardSegments[static_cast<size_t>(SegmentAfterMove(segment, 0))];
}

bool AcceptMonster(SCurrentGame& game, int32_t monster, int32_t value, int32_t here) {
    bool result = true;
    if (IsMonsterSegment(here)) {
        // Random is called before g_Nested is tested, so a nested check uses up the same draw as a
        // top-level one.
        if (CEng::Random(100) < 30 && !g_Nested) {
            result = false;
        }
    }
    // Only an uncollected monster is gated and paced. A collected one goes straight to the ceiling
    // check.
    if (!game.MonsterCollected[static_cast<size_t>(monster)] && result) {
        // The product of target and score, not the score as a share of the target.
        const int32_t s = static_cast<int32_t>(static_cast<double>(game.PrizeTarget) / 100.0 *
                                               static_cast<double>(game.Score));
        bool gated = false;
        // With a TopMonsterGate of 225, a target of 5000 and a score of 4 give s = 200, so the top
        // monster is refused.
        if (IsTopMonster(monster) && s < game.TopMonsterGate) {
            result = false;
            gated = true;
        }
        if (game.MonstersCollected >= 9 && s < game.LastMonsterGate) {
            result = false;
            gated = true;
        }
        // A gated monster skips this block, and with it the pace draw. Example: a draw of 10 gives
        // 30 percent of a 5000 target, which is 1500, and a score of 1500 or less is then refused.
        if (!gated && game.CashLeft <= kPacedCashLeft) {
            const int32_t pace =
                (static_cast<int32_t>(CEng::Random(40)) + 20) * game.PrizeTarget / 100;
            if (game.Score <= pace && !g_Nested) {
                result = false;
            }
        }
    }
    // The ceiling holds for every monster, collected or not, nested or not.
    if (game.Score + value > game.ScoreCeiling) {
        result = false;
    }
    return result;
}

// Every segment within reach on both sides of the torchlight must be acceptable under the relaxed
// rules, and a skill stop must be left. With a value of 2, d runs -2, -1, 1, 2 and skips 0.
bool AcceptTorchlight(SCurrentGame& game, int32_t segment, int32_t value) {
    const int32_t reach = std::abs(value);
    int32_t d = -reach;
    for (int32_t i = 0; i < 2 * value; ++i) {
        const int32_t target = SegmentAfterMove(segment, d);
        // Set again before each check, because AcceptLanding clears it after every call.
        g_Nested = true;
        if (!AcceptLanding(game, target)) {
            return false;
        }
        ++d;
        if (d == 0) {
            ++d;
        }
    }
    return game.SkillStopsLeft > 0;
}

bool AcceptRule(SCurrentGame& game, int32_t segment) {
    const BoardSegment& target = SegmentAt(segment);
    const int32_t type = target.type;
    const int32_t value = target.value;
    const int32_t here = SegmentAt(game.Position).type;

    if (IsMonsterSegment(type)) {
        return AcceptMonster(game, type, value, here);
    }
    switch (type) {
        case kSegmentStart:
            return game.Score + value <= game.ScoreCeiling;
        case kSegmentBonusGame:
            // A bonus game is refused straight after a bonus or help segment, until more than one
            // question has been asked, at a score of zero, or once no bonus games are left.
            return !(here == kSegmentBonusGame || here == kSegmentHelp ||
                     game.QuestionsAsked <= 1 || game.Score == 0 || game.BonusGamesLeft <= 0);
        case kSegmentTorchlight:
            return AcceptTorchlight(game, segment, value);
        case kSegmentHelp:
            if (here == kSegmentBonusGame || here == kSegmentHelp) {
                return false;
            }
            // A help segment needs at least one stock left, and the player must hold fewer than
            // two try-agains and fewer than two remove-answers.
            if (game.TryAgainStock == 0 && game.PassStock == 0 && game.RemoveAnswerStock == 0) {
                return false;
            }
            return game.TryAgains < 2 && game.RemoveAnswers < 2;
        case kSegmentQuestion:
            // Each refusal here turns into acceptance while nested. In both drawn tests Random is
            // called first, so the draw is made whatever the value.
            if (CEng::Random(100) < 75 && value < game.QuestionValueMin) {
                return g_Nested;
            }
            if (value > game.QuestionValueMax) {
                return g_Nested;
            }
            if (CEng::Random(100) < 50 && here == kSegmentQuestion) {
                return g_Nested;
            }
            return true;
        case kSegmentLosePoints:
            // Accepted only when the player does not already stand on one, the amount is smaller
            // than the score, and a Grimm landing is left.
            if (here != kSegmentLosePoints && std::abs(value) < game.Score && game.GrimmLeft > 0) {
                return true;
            }
            return g_Nested;
        default:
            return true;
    }
}

}  // namespace

// Draws distances at random rather than scanning the board, so it can miss a segment that is there
// and give up after kSegmentSearchDraws. It writes MoveCount, which ChooseMove reads after a
// successful search.
int32_t FindSegmentAhead(SCurrentGame& game, int32_t type) {
    for (int32_t i = 0; i < kSegmentSearchDraws; ++i) {
        const int32_t m = static_cast<int32_t>(CEng::Random(10)) + 1;
        const int32_t s = SegmentAfterMove(game.Position, m);
        if (SegmentAt(s).type == type) {
            game.MoveCount = m;
            return s;
        }
    }
    return -1;
}

bool AcceptLanding(SCurrentGame& game, int32_t segment) {
    const bool result = AcceptRule(game, segment);
    // Clearing the flag here keeps a nested relaxation from leaking into the next top-level check.
    g_Nested = false;
    return result;
}

int32_t ChooseMove(SCurrentGame& game) {
    int32_t tries = kMoveTries;
    int32_t m = 1;
    // The loop may pass many times before a landing is accepted: a stop forces Killer at most
    // once in the journal, however often it is decided again.
    bool forcedKiller = false;
    for (int32_t loop = 0; loop < kMoveLoopGuard; ++loop) {
        // A draw of 75 or more uses Random(5) instead, which weights the stop toward the smaller
        // numbers.
        m = CEng::Random(100) < 75 ? static_cast<int32_t>(CEng::Random(10)) + 1
                                   : static_cast<int32_t>(CEng::Random(5)) + 1;
        int32_t target = SegmentAfterMove(game.Position, m);
        const int32_t k = static_cast<int32_t>(CEng::Random(3)) + 2;

        bool steer = true;
        // While fewer than k landings have passed since a question, each pass spends a try and
        // steering waits until tries run out. Once enough landings have passed, every pass steers.
        if (game.LandingsSinceQuestion < k) {
            --tries;
            steer = tries <= 0;
        }
        if (steer) {
            if (game.Score >= game.ScoreCeiling || tries <= 0) {
                game.ForcedDifficulty = kKillerDifficulty;
                forcedKiller = true;
            }
            for (int32_t i = 0; i < kQuestionSearches; ++i) {
                int32_t s = FindSegmentAhead(game, kSegmentQuestion);
                // A question worth more than QuestionValueMax is not a steering target.
                if (s != -1 && SegmentAt(s).value > game.QuestionValueMax) {
                    s = -1;
                }
                if (s != -1) {
                    target = s;
                    m = game.MoveCount;
                    // Setting tries to zero makes the check below end the loop on this pass, even
                    // if the landing is refused.
                    tries = 0;
                    break;
                }
            }
        }
        if (AcceptLanding(game, target) || tries <= 0) {
            break;
        }
    }
    if (forcedKiller) {
        g_Journal.CountSub("Questions", "Force Killer");
    }
    return m;
}

// Starting from 15 s, the stops run 15, 12.5, 10, 7.5, then 5 for every stop after that.
float NextStopTime(float seconds) {
    return std::max(kShortestStopSeconds, seconds - kStopSecondsStep);
}

PlayState ApplyLanding(SCurrentGame& game) {
    const BoardSegment& segment = SegmentAt(game.Position);
    const int32_t type = segment.type;
    const int32_t value = segment.value;

    if (IsMonsterSegment(type)) {
        game.ScoreChanged = 1;
        const size_t monster = static_cast<size_t>(type);
        if (!game.MonsterCollected[monster]) {
            // Cash is counted only on the first landing on a monster, but the segment's value is
            // added to the score on every landing.
            game.CashWon += MonsterCards[monster].cash;
            game.MonsterCollected[monster] = 1;
            game.CashLeft -= MonsterCards[monster].cash;
            ++game.MonstersCollected;
        }
        ++game.LandingsSinceQuestion;
        game.Score += value;
        return PlayState::NumberStop;
    }
    switch (type) {
        case kSegmentHelp:
            ++game.LandingsSinceQuestion;
            return PlayState::HelpAward;
        case kSegmentQuestion:
            // Resetting this count is what ChooseMove's steering reads to tell how long it has
            // been since a question.
            game.LandingsSinceQuestion = 0;
            return PlayState::Question;
        case kSegmentLosePoints:
            game.ScoreChanged = 1;
            --game.GrimmLeft;
            ++game.LandingsSinceQuestion;
            // The score is clamped at 0: a score of 100 with a value of -250 gives 0.
            game.Score = std::max(0, game.Score + value);
            return PlayState::NumberStop;
        case kSegmentTorchlight:
            --game.SkillStopsLeft;
            ++game.LandingsSinceQuestion;
            return PlayState::SkillStop;
        case kSegmentStart:
            game.ScoreChanged = 1;
            game.Score += value;
            ++game.LandingsSinceQuestion;
            return PlayState::NumberStop;
        case kSegmentBonusGame:
            ++game.LandingsSinceQuestion;
            return PlayState::Bonus;
        default:
            return PlayState::NumberStop;
    }
}

HelpKind ChooseHelp(SCurrentGame& game) {
    // Granting a pass when every stock is empty keeps the loop below from drawing for ever. Each
    // pass of the loop uses up a draw, so the number of draws depends on the stocks.
    if (game.TryAgainStock == 0 && game.RemoveAnswerStock == 0 && game.PassStock == 0) {
        game.PassStock = 1;
    }
    for (;;) {
        switch (CEng::Random(3)) {
            case 0:
                if (game.TryAgainStock > 0) {
                    --game.TryAgainStock;
                    return HelpKind::TryAgain;
                }
                break;
            case 1:
                if (game.RemoveAnswerStock > 0) {
                    --game.RemoveAnswerStock;
                    return HelpKind::RemoveAnswer;
                }
                break;
            default:
                if (game.PassStock > 0) {
                    --game.PassStock;
                    return HelpKind::Pass;
                }
                break;
        }
    }
}

void AwardHelp(SCurrentGame& game, HelpKind help) {
    switch (help) {
        case HelpKind::TryAgain:
            // These counts are what the help rule in AcceptRule compares against two.
            ++game.TryAgains;
            break;
        case HelpKind::RemoveAnswer:
            ++game.RemoveAnswers;
            break;
        case HelpKind::Pass:
            ++game.Passes;
            break;
    }
}
