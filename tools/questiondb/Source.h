// The human-editable question source (assets/questions/*.tsv): UTF-8 text, one record a line.
//
//   # comment                     (and empty lines) ignored
//   @category<TAB>Sport           names the category of the records that follow
//   SUBLEVEL<TAB>QUESTION<TAB>CORRECT<TAB>WRONG 1<TAB>WRONG 2[<TAB>WRONG 3]
//
// Texts must be representable in Latin-1, the database's code page.
#pragma once

#include <string>
#include <vector>

#include "game/play/QuestionDatabase.h"

namespace qsource {

struct Record {
    int category = 0;  // index into questiondb::kCategoryNames
    int subLevel = 0;
    std::vector<std::string> fields;  // Latin-1: question, correct answer, wrong answers
    std::string where;                // "file:line"
};

// Appends the records of one source file; appends "file:line: message" for every fault.
void ReadSource(const std::string& path, std::vector<Record>& records,
                std::vector<std::string>& errors);

// Groups in category order, then sub-level; records keep their source order.
std::vector<questiondb::Group> GroupRecords(const std::vector<Record>& records);

// One record as a source line (UTF-8, no line break).
std::string RecordLine(int subLevel, const std::vector<std::string>& latin1Fields);

// The "@category" line.
std::string CategoryLine(int category);

}  // namespace qsource
