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

namespace {

// The four give-away rules, each with the records it must flag and the fair ones it must not.
// Run over a source file, so each flag names its file and line.
TEST(QuestionDbGiveAways, FlagsTheFourFormRulesByFileAndLine) {
    const struct {
        const char* record;  // UTF-8 source fields after the sub-level, tab-separated
        const char* flag;    // part of the flag line, or null for no flag at all
    } cases[] = {
        // word: only the right answer shares a significant word; plurals fold to the singular
        {"Which cheese is named after a Somerset village?\tSomerset Brie\tStilton\tWensleydale\t"
         "Red Leicester",
         "give-away (word): right answer \"Somerset Brie\" is the only answer that shares a word "
         "with the question (\"somerset\")"},
        {"Which cities lie on the Danube?\tUlm city\tPrague\tWarsaw\tLisbon", "(\"city\")"},
        {"Which cheese is named after a Somerset village?\tSomerset Brie\tSomerset Red\tStilton\t"
         "Wensleydale",
         nullptr},
        {"Which sea is the saltiest?\tDead Sea\tCaspian\tAral\tBaltic", nullptr},
        // type: the only number, or the only answer that is not one
        {"In which year was the Battle of Hastings?\t1066\tThe Conquest\tLate autumn\tNorman "
         "times",
         "give-away (type): right answer \"1066\" is the only numeric answer"},
        {"How many strings has a violin?\tFour\t5\t6\t7",
         "is the only answer that is not a number"},
        {"What did a stamp cost in 1990?\t£0.22\t£0.20\t£0.24\t£0.19", nullptr},
        {"Which novel did Joseph Heller write?\tCatch-22\tClosing Time\tGood as Gold\tGod Knows",
         nullptr},
        // length: more than 1.8 times the longest, or under half the shortest
        {"Which pastry encases a pork pie?\tHot water crust\tPuff\tFilo\tChoux",
         "give-away (length): right answer \"Hot water crust\" has 15 characters, more than 1.8 "
         "times the longest wrong answer's 5"},
        {"Which Beatle played the drums?\tRingo\tGeorge Harrison\tJohn Lennon\tPaul McCartney",
         "less than half the shortest wrong answer's 11"},
        {"Which is exactly nine letters long?\tAbcdefghi\tAbcde\tBcdef\tCdefg", nullptr},
        // letter: three wrong answers share a first letter (accents ignored), the right one not
        {"Who painted The Hay Wain?\tConstable\tTurner\tTitian\tTintoretto",
         "give-away (letter): the wrong answers all begin with \"T\" and right answer "
         "\"Constable\" does not"},
        {"Who wrote Les Misérables?\tVictor Hugo\tÉmile Zola\tEugène Sue\tEdmond Rostand",
         "begin with \"E\""},
        {"Who painted The Hay Wain?\tConstable\tTurner\tTitian", nullptr},
    };
    testsupport::ScratchDir dir("questiondb-giveaway");
    std::string source = "@category\tSport\n";
    for (const auto& c : cases) {
        source += std::string("5\t") + c.record + "\n";
    }
    const std::string file = dir.File("sport.tsv");
    testsupport::WriteText(file, source);
    std::string output;
    // Missing groups make this a failing check; the flags alone never do.
    EXPECT_EQ(testsupport::RunCommand(
                  testsupport::ProgramPath("questiondb") + " check '" + file + "' 2>&1", &output),
              1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string where = file + ":" + std::to_string(i + 2) + ": give-away";
        const size_t at = output.find(where);
        if (cases[i].flag == nullptr) {
            EXPECT_EQ(at, std::string::npos) << "false alarm on line " << i + 2 << "\n" << output;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << where << "\n" << output;
        std::string lines;
        for (size_t p = at; p != std::string::npos; p = output.find(where, p + 1)) {
            lines += output.substr(p, output.find('\n', p) - p) + "\n";
        }
        EXPECT_NE(lines.find(cases[i].flag), std::string::npos) << lines;
    }
    EXPECT_NE(output.find("give-away flags on 8 questions"), std::string::npos) << output;
}

}  // namespace
