/*
 * Builds database files in the layout QuestionBank reads, and converts group names. PutInt and
 * PutText write the little-endian integers and length-prefixed texts. WriteBody lays out the group
 * count, then each group's name, record count and records. WriteDatabase puts the key in front and
 * scrambles the body with CEng::AddKeystream. GroupName and ParseGroupName convert between a
 * category with a sub-level and the "[Category][SubLevel]" form.
 */
#include "game/play/QuestionDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Eng.h"

namespace questiondb {

namespace {

void PutInt(std::vector<uint8_t>& out, int32_t value) {
    // The value is cast to unsigned first so the shifts are well defined for negatives: -1 is
    // written as FF FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 24));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    PutInt(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

int CategoryIndex(const std::string& name) {
    for (int i = 0; i < kCategoryCount; ++i) {
        if (name == kCategoryNames[i]) {
            return i;
        }
    }
    return -1;
}

std::string GroupName(const std::string& category, int subLevel) {
    return "[" + category + "][" + std::to_string(subLevel) + "]";
}

bool ParseGroupName(const std::string& group, std::string& category, int& subLevel) {
    if (group.size() < 5 || group.front() != '[' || group.back() != ']') {
        return false;
    }
    // For "[Music][3]" the last "][" is at 6, so the number is the 1 byte from 8, "3", and the
    // category is the 5 bytes from 1, "Music". Because rfind finds the last "][", a category that
    // holds "][" keeps it.
    const size_t split = group.rfind("][");
    if (split == std::string::npos || split < 1) {
        return false;
    }
    const std::string number = group.substr(split + 2, group.size() - split - 3);
    // Allowing at most six digits keeps atoi within int range; an empty category, as in "[][4]",
    // is still accepted.
    if (number.empty() || number.size() > 6 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    category = group.substr(1, split - 1);
    subLevel = atoi(number.c_str());
    return true;
}

std::vector<uint8_t> WriteBody(const std::vector<Group>& groups) {
    std::vector<uint8_t> out;
    PutInt(out, static_cast<int32_t>(groups.size()));
    for (const Group& group : groups) {
        PutText(out, group.name);
        PutInt(out, static_cast<int32_t>(group.records.size()));
        for (const auto& record : group.records) {
            PutInt(out, static_cast<int32_t>(record.size()));
            for (const std::string& field : record) {
                PutText(out, field);
            }
        }
    }
    return out;
}

std::vector<uint8_t> WriteDatabase(const std::vector<Group>& groups,
                                   const std::vector<uint8_t>& key) {
    std::vector<uint8_t> out;
    PutInt(out, static_cast<int32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    const size_t bodyStart = out.size();
    const std::vector<uint8_t> body = WriteBody(groups);
    out.insert(out.end(), body.begin(), body.end());
    // An empty key leaves the body as written, unscrambled.
    if (!key.empty()) {
        int32_t position = 0;
        size_t at = bodyStart;
        // The keystream runs in int32-sized pieces; the position carries the key index across.
        while (at < out.size()) {
            // Each piece fits the int32 count, and the carried position makes the pieces scramble
            // exactly as one pass would, matching LoadBytes.
            const size_t piece = std::min<size_t>(out.size() - at, 1u << 30);
            CEng::AddKeystream(out.data() + at, static_cast<int32_t>(piece), key.data(),
                               static_cast<int32_t>(key.size()), &position);
            at += piece;
        }
    }
    return out;
}

}  // namespace questiondb
