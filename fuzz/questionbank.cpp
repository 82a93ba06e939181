// Feeds arbitrary bytes to the question bank as a database file, then selects every question of
// every group it accepted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/QuestionBank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuestionBank bank;
    if (!bank.LoadBytes(std::vector<uint8_t>(data, data + size), nullptr)) {
        return 0;
    }
    for (int32_t g = 0; g < bank.GroupCount(); ++g) {
        const int32_t count = bank.Count(bank.GroupName(g));
        for (int32_t q = 0; q < bank.GroupQuestionCount(g) && q < 64; ++q) {
            bank.SelectAt(g, q);
            for (int32_t f = 0; f <= bank.FieldCount(); ++f) {
                (void)bank.Field(f);
            }
        }
        (void)count;
    }
    return 0;
}
