#include "engine/core/NameFilter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "engine/services/HighScores.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteText;

class NameFilterTest : public ::testing::Test {
protected:
    ScratchDir dir{"namefilter"};
    WorkingDirectory cwd{dir.Path()};
};

TEST_F(NameFilterTest, BuiltInWordsAreFoundHoweverTheyAreDressedUp) {
    struct Case {
        const char* name;
        bool offensive;
    } cases[] = {
        {"FUCK", true},       {"fuck", true},  // lower case
        {"f u-c_k*", true},                    // spaces, hyphens, underscores, asterisks dropped
        {"f\tu\tc\tk", true},                  // tabs too
        {"xxShitxx", true},                    // anywhere inside the name
        {"SSLLUUTT", true},                    // every letter doubled: found after collapsing
        {"Twaaaaaat", true},                   // a run inside the word
        {"Anna", false},      {"Mr.Smith", false}, {"", false},  // an empty name is acceptable
        {"   ", false},       {"F.U.C.K", false},                // dots are not dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOffensiveName(c.name), c.offensive) << c.name;
    }
    EXPECT_FALSE(IsOffensiveName(nullptr));
}

TEST_F(NameFilterTest, CollapsingCatchesADoubledLetterTheListDoesNotSpellOut) {
    // "SLUT" has no doubled letter and none of its spelled-out variants is "SLLUT".
    EXPECT_EQ(NameFilter::Normalise("s-l l*ut"), "SLLUT");
    EXPECT_EQ(NameFilter::Collapse("SLLUT"), "SLUT");
    EXPECT_TRUE(IsOffensiveName("s-l l*ut"));
    // A name longer than 256 characters is judged on its first 256.
    EXPECT_FALSE(IsOffensiveName((std::string(256, 'A') + "FUCK").c_str()));
    EXPECT_TRUE(IsOffensiveName((std::string(252, 'A') + "FUCK").c_str()));
}

TEST_F(NameFilterTest, BuiltInListHoldsItsWordsInUpperCaseAndSparesTheDefaultNames) {
    const char* const* words = NameFilter::BuiltInWords();
    size_t count = 0;
    for (; words[count] != nullptr; ++count) {
        const std::string word = words[count];
        ASSERT_FALSE(word.empty());
        for (char c : word) {
            EXPECT_TRUE(isupper(static_cast<unsigned char>(c)) ||
                        isdigit(static_cast<unsigned char>(c)))
                << word;
        }
    }
    EXPECT_EQ(count, NameFilter::kBuiltInWordCount);
    for (size_t i = 0; i < CHighScores::kDefaultNameCount; ++i) {
        EXPECT_FALSE(IsOffensiveName(CHighScores::DefaultNames()[i]))
            << CHighScores::DefaultNames()[i];
    }
}

TEST_F(NameFilterTest, AdditionalListRefusesWholeNamesOnly) {
    WriteText(NameFilter::kAdditionalListName, "  bob \r\n\n   \nGrumpy Cat\n");
    struct Case {
        const char* name;
        bool offensive;
    } cases[] = {
        {"Bob", true},
        {"b-o-b", true},   // compared after normalising
        {"Bobby", false},  // never a part of the name
        {"JimBob", false},
        {"Grumpy Cat", false},  // a line keeps its inner spaces, a name loses them
        {"", false},            // the empty lines match nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOffensiveName(c.name), c.offensive) << c.name;
    }
}

TEST_F(NameFilterTest, OverrideAcceptsTheExactNormalisedName) {
    WriteText(NameFilter::kOverrideListName, "hancock\r\nbob\n");
    WriteText(NameFilter::kAdditionalListName, "BOB\n");
    struct Case {
        const char* name;
        bool offensive;
    } cases[] = {
        {"Hancock", false},   // a built-in word inside, accepted by the override
        {"Han-cock", false},  // normalised before comparing
        {"Hanncock", true},   // the override compares the uncollapsed name
        {"Hancocks", true},   // the whole name only
        {"Bob", false},       // the override also lifts the additional list
        {"Cock", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOffensiveName(c.name), c.offensive) << c.name;
    }
}

TEST_F(NameFilterTest, ListFilesAreReadFromTheGivenFolder) {
    ScratchDir other("namefilter-other");
    WriteText(other.File(NameFilter::kAdditionalListName), "ZORK\n");
    EXPECT_TRUE(NameFilter::IsOffensiveNameIn("zork", other.Path().string()));
    EXPECT_FALSE(IsOffensiveName("zork"));
}

}  // namespace
