// Small question databases for the tests, written byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/play/QuestionDatabase.h"

namespace fixture {

inline void PutInt(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

inline void PutText(std::vector<uint8_t>& out, const std::string& text) {
    PutInt(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Scrambles a plain body with the key the way the file stores it: (plain + key[i mod K]) mod 256.
inline std::vector<uint8_t> Scramble(const std::vector<uint8_t>& body,
                                     const std::vector<uint8_t>& key) {
    std::vector<uint8_t> file;
    PutInt(file, static_cast<int32_t>(key.size()));
    file.insert(file.end(), key.begin(), key.end());
    for (size_t i = 0; i < body.size(); ++i) {
        file.push_back(static_cast<uint8_t>(body[i] + key[i % key.size()]));
    }
    return file;
}

inline std::vector<uint8_t> TestKey() {
    return {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, 0x5a};
}

// Every group the selection can ask for, plus "[Music][6]", each with `perGroup` records whose
// question text names the group and the index: "[Sport][2] #1".
inline std::vector<questiondb::Group> AllGroups(int perGroup) {
    std::vector<questiondb::Group> groups;
    for (int c = 0; c < questiondb::kCategoryCount; ++c) {
        for (int s = 1; s <= questiondb::kMaxSubLevel; ++s) {
            questiondb::Group group;
            group.name = questiondb::GroupName(questiondb::kCategoryNames[c], s);
            for (int i = 0; i < perGroup; ++i) {
                group.records.push_back({group.name + " #" + std::to_string(i), "right", "wrong a",
                                         "wrong b", "wrong c"});
            }
            groups.push_back(group);
        }
    }
    return groups;
}

}  // namespace fixture
