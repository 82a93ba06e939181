// questiondb check: records whose look gives the correct answer away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/QuestionDatabase.h"
#include "support/TestSupport.h"

namespace {

struct LintCase {
    std::vector<std::string> record;  // Latin-1: question, correct answer, wrong answers
    const char* expected;             // part of the message, or null for a fair record
};

TEST(QuestionDbLint, ReportsAnswersThatGiveThemselvesAway) {
    const LintCase cases[] = {
        // the correct answer far longer than every wrong one
        {{"What type of pastry encases a pork pie?", "Hot water crust", "Puff", "Filo", "Choux"},
         "stands out by length"},
        {{"Cullen skink is made with which fish?", "Smoked haddock", "Salmon", "Mackerel", "Trout"},
         "stands out by length"},
        // it alone repeats a word of the question (a stem counts: Gloucestershire)
        {{"Which cheese is rolled in Gloucestershire?", "Double Gloucester", "Red Leicester",
          "Cheshire", "Stilton"},
         "repeats a word of the question (\"gloucester\")"},
        {{"Cashew nuts hang from what?", "The cashew apple", "A woody pod", "A papery husk"},
         "(\"cashew\")"},
        // it alone carries accents, or an article, or lacks the article all others have
        {{"Who wrote 'Tartuffe'?", "Moli\xe8re", "Jean Racine", "Pierre Corneille"},
         "only answer with accented letters"},
        {{"Which film has the line \"I'll be back\"?", "The Terminator", "Predator", "RoboCop",
          "Die Hard"},
         "only answer with an article"},
        {{"Which team made 'Life of Brian'?", "Monty Python", "The Goodies", "The Young Ones",
          "The Comic Strip"},
         "only answer without an article"},
        // fair records: similar lengths, shared echoes, accents and articles on both sides
        {{"How many players has a football team?", "Eleven", "Ten", "Twelve", "Nine"}, nullptr},
        {{"How many sides has a triangle?", "Three", "Two", "Six", "Ten"}, nullptr},
        {{"Which is a Gloucestershire town?", "Gloucester", "Gloucester Road", "Bath", "Leeds"},
         nullptr},
        {{"Who painted 'Olympia'?",
          "\xc9"
          "douard Manet",
          "Jean-L\xe9on G\xe9r\xf4me", "Gustave Courbet"},
         nullptr},
        {{"Which Dickens story features Scrooge?", "A Christmas Carol", "The Chimes", "Hard Times",
          "The Haunted Man"},
         nullptr},
        {{"Which sum makes 42?", "6 \xd7 7", "5 + 8", "50 - 9", "40 + 3"}, nullptr},
    };
    questiondb::Group group{"[Sport][5]", {}};
    for (const LintCase& c : cases) {
        group.records.push_back(c.record);
    }
    testsupport::ScratchDir dir("questiondb-lint");
    const std::string file = dir.File("DataFile");
    testsupport::WriteBytes(file, questiondb::WriteDatabase({group}, {7}));

    std::string output;
    EXPECT_EQ(testsupport::RunCommand(
                  testsupport::ProgramPath("questiondb") + " check '" + file + "' 2>&1", &output),
              1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string where = "[Sport][5] #" + std::to_string(i) + ": ";
        const size_t at = output.find(where);
        if (cases[i].expected == nullptr) {
            EXPECT_EQ(at, std::string::npos) << "false alarm on record " << i << "\n" << output;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << where << "\n" << output;
        std::string lines;  // every message of this record
        for (size_t p = at; p != std::string::npos; p = output.find(where, p + 1)) {
            lines += output.substr(p, output.find('\n', p) - p) + "\n";
        }
        EXPECT_NE(lines.find(cases[i].expected), std::string::npos) << lines;
    }
}

}  // namespace
