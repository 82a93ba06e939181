// The fixed board data: the forty segments of the ring and the ten monsters with their cash
// cards. Segment 0 is the start; the others follow in ring order, so a move of m from segment 39
// lands on segment m - 1. Constant for the program's life.
#pragma once

#include <array>
#include <cstdint>

// Segment types 0..9 are monsters (the type is the monster's index).
enum SegmentType : int32_t {
    kSegmentStart = 10,
    kSegmentBonusGame = 11,
    kSegmentTorchlight = 12,  // skill stop
    kSegmentHelp = 13,
    kSegmentQuestion = 14,
    kSegmentLosePoints = 15,
};

constexpr int32_t kMonsterCount = 10;
constexpr int32_t kSegmentCount = 40;

// value: points for the start, monsters and questions; a negative change for lose-points; the
// sweep's half-width for torchlight; 0 (unused) for bonus games and helps.
struct BoardSegment {
    int32_t type;
    int32_t value;
    const char* picture;
};

constexpr bool IsMonsterSegment(int32_t type) {
    return type >= 0 && type < kMonsterCount;
}

constexpr std::array<BoardSegment, kSegmentCount> BoardSegments = {{
    {kSegmentStart, 200, "START.png"},
    {0, 60, "PUMPKIN.png"},
    {kSegmentBonusGame, 0, "SKILL.png"},
    {kSegmentQuestion, 60, "60.png"},
    {kSegmentLosePoints, -200, "GRIMM -200.png"},
    {1, 100, "BLOBBY.png"},
    {kSegmentHelp, 0, "BONUS.png"},
    {kSegmentQuestion, 100, "100.png"},
    {kSegmentQuestion, 120, "120.png"},
    {kSegmentLosePoints, -100, "GRIMM -100.png"},
    {2, 140, "DEVIL.png"},
    {kSegmentTorchlight, 5, "TORCHLIGHT.png"},
    {kSegmentQuestion, 140, "140.png"},
    {kSegmentQuestion, 160, "160.png"},
    {3, 180, "clown.png"},
    {kSegmentBonusGame, 0, "SKILL.png"},
    {kSegmentQuestion, 180, "180.png"},
    {kSegmentQuestion, 200, "200.png"},
    {4, 220, "MEDUSA.png"},
    {kSegmentHelp, 0, "BONUS.png"},
    {kSegmentQuestion, 220, "220.png"},
    {kSegmentQuestion, 240, "240.png"},
    {5, 260, "GHOSTY.png"},
    {kSegmentQuestion, 260, "260.png"},
    {kSegmentTorchlight, 5, "TORCHLIGHT.png"},
    {kSegmentQuestion, 280, "280.png"},
    {kSegmentLosePoints, -200, "GRIMM -200.png"},
    {6, 300, "VAMP.png"},
    {kSegmentQuestion, 300, "300.png"},
    {kSegmentBonusGame, 0, "SKILL.png"},
    {kSegmentQuestion, 320, "320.png"},
    {kSegmentHelp, 0, "BONUS.png"},
    {7, 350, "WOLFY.png"},
    {kSegmentLosePoints, -100, "GRIMM -100.png"},
    {kSegmentQuestion, 400, "400.png"},
    {8, 420, "MUMMY.png"},
    {kSegmentQuestion, 440, "440.png"},
    {kSegmentQuestion, 460, "460.png"},
    {9, 480, "FRANKIE.png"},
    {kSegmentQuestion, 500, "500.png"},
}};

// Cash in pence; the card position is where the monster's item stands in the group "Cash Cards".
struct MonsterCard {
    const char* name;
    int32_t cash;
    const char* cashCard;
    int32_t cardX;
    int32_t cardY;
};

constexpr std::array<MonsterCard, kMonsterCount> MonsterCards = {{
    {"pumpkin", 50, "TexPack.tid>>cash_pumpkin.png", 41, 543},
    {"blobby", 50, "TexPack.tid>>cash_blobby.png", 120, 543},
    {"devil", 150, "TexPack.tid>>cash_devil.png", 41, 311},
    {"clown", 100, "TexPack.tid>>cash_clown.png", 41, 427},
    {"medusa", 150, "TexPack.tid>>cash_medusa.png", 120, 311},
    {"ghosty", 100, "TexPack.tid>>cash_ghosty.png", 120, 427},
    {"vamp", 300, "TexPack.tid>>cash_vamp.png", 120, 195},
    {"wolfy", 300, "TexPack.tid>>cash_wolfy.png", 41, 195},
    {"mummy", 500, "TexPack.tid>>cash_mummy.png", 41, 78},
    {"franky", 500, "TexPack.tid>>cash_franky.png", 120, 78},
}};

// The cash of all ten monsters: the value a game's cash left starts from.
constexpr int32_t kTotalMonsterCash = [] {
    int32_t sum = 0;
    for (const MonsterCard& card : MonsterCards) {
        sum += card.cash;
    }
    return sum;
}();

constexpr int32_t kTopMonsterCash = 500;
constexpr bool IsTopMonster(int32_t monster) {
    return monster >= 0 && monster < kMonsterCount && MonsterCards[monster].cash == kTopMonsterCash;
}

// The segment reached by a move of `steps` (either direction) from `segment`.
constexpr int32_t SegmentAfterMove(int32_t segment, int32_t steps) {
    return ((segment + steps) % kSegmentCount + kSegmentCount) % kSegmentCount;
}

static_assert(kTotalMonsterCash == 2200);
