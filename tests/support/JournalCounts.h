// Reading a journal's counts in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/services/Journal.h"

namespace testsupport {

// A category's total (its first entry), or -99999 when the journal has no such category.
inline int32_t JournalTotal(const CJournal& journal, const char* name) {
    const std::vector<SJournalEntry>* entries = journal.GetEntries(name);
    return entries != nullptr ? entries->at(0).value : -99999;
}

// One sub-name's value in a category, or 0 when it has never counted.
inline int32_t JournalSub(const CJournal& journal, const char* name, const char* subName) {
    const std::vector<SJournalEntry>* entries = journal.GetEntries(name);
    for (size_t i = 1; entries != nullptr && i < entries->size(); ++i) {
        if ((*entries)[i].subName == subName) {
            return (*entries)[i].value;
        }
    }
    return 0;
}

}  // namespace testsupport
