// SPLAT-A-BAT: the net hit count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/play/BonusDraws.h"

TEST(SplatABatRules, HitsCountUpAndMissesNeverGoBelowZero) {
    struct SCase {
        const char* what;
        std::vector<bool> picks;  // true: the disc was up
        int32_t hits;
    };
    const SCase cases[] = {
        {"no picks", {}, 0},
        {"a miss first", {false}, 0},
        {"three misses after two hits", {true, true, false, false, false}, 0},
        {"a hit after misses at 0", {false, false, true}, 1},
        {"twelve hits", std::vector<bool>(12, true), 12},
        {"hit, miss, hit", {true, false, true}, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t hits = 0;
        for (bool up : c.picks) {
            hits = CountBatPick(hits, up);
            EXPECT_GE(hits, 0);
        }
        EXPECT_EQ(hits, c.hits);
    }
}
