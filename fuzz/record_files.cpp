// Feeds arbitrary bytes to the readers of Journal.dat, GameSettings.dat and HighScores.dat:
// each must end in a defined status without reading out of bounds or allocating without limit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    CJournal journal;
    journal.LoadImage(bytes);
    journal.FormatText();
    CGameSettings settings;
    settings.LoadImage(bytes);
    settings.GetHandleLevel("Main");
    CHighScores table(10);
    table.LoadImage(bytes);
    table.GetRankForScore(100);
    return 0;
}
