// The attract list and the choice of the next attract video, with the list file in a session's
// data folder and the random generator on a fixed seed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/Eng.h"
#include "game/flow/Attract.h"
#include "support/GameHarness.h"

using namespace testsupport;

namespace {

std::vector<std::string> Choices(int32_t count) {
    std::vector<std::string> chosen;
    for (int32_t i = 0; i < count; ++i) {
        ChooseAttractVideo();
        chosen.emplace_back(AttractState().video);
        EXPECT_TRUE(AttractState().newVideo);
        EXPECT_FALSE(AttractState().finished);
    }
    return chosen;
}

}  // namespace

TEST(AttractList, LinesAreStrippedAndEmptyOnesSkipped) {
    GameSession session("attract-list");
    const std::string path = session.DataFile(kAttractListFile);
    struct SCase {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    };
    const SCase cases[] = {
        {"plain", "a.avi\nb.mpg\n", {"a.avi", "b.mpg"}},
        {"blanks and line ends",
         " \ta.avi \r\n\r\n\t\n  Videos/b c.avi\t\r\n",
         {"a.avi", "Videos/b c.avi"}},
        {"no last line end", "a.avi", {"a.avi"}},
        {"only blanks", " \r\n\t\n", {}},
        {"a long line is cut", std::string(600, 'x') + "\n", {std::string(kAttractLineLimit, 'x')}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.text);
        EXPECT_EQ(ReadAttractList(path), c.names);
    }
    EXPECT_TRUE(ReadAttractList(session.DataFile("absent.txt")).empty());
}

// Without a list only the game's own video plays; with one, the game's video joins it one time
// in four, every entry comes up, and no entry plays twice in a row.
TEST(AttractList, TheChoiceNeverRepeatsAnEntryWhenThereIsAnother) {
    GameSession session("attract-choice");
    const std::string path = session.DataFile(kAttractListFile);
    for (const std::string& name : Choices(20)) {
        EXPECT_EQ(name, kAttractVideo) << "no list file";
    }
    WriteText(path, "\n\n");
    for (const std::string& name : Choices(5)) {
        EXPECT_EQ(name, kAttractVideo) << "an empty list";
    }

    WriteText(path, "one.avi\ntwo.avi\nthree.avi\n");
    const std::vector<std::string> chosen = Choices(400);
    std::map<std::string, int32_t> counts;
    for (size_t i = 0; i < chosen.size(); ++i) {
        ++counts[chosen[i]];
        if (i > 0 && chosen[i] == chosen[i - 1]) {
            // The same name twice running only when the list changed in between: the game's
            // video is the last entry when it is added, and absent otherwise.
            EXPECT_NE(chosen[i], "one.avi") << i;
            EXPECT_NE(chosen[i], "two.avi") << i;
            EXPECT_NE(chosen[i], "three.avi") << i;
        }
    }
    EXPECT_EQ(counts.size(), 4u);
    for (const char* name : {"one.avi", "two.avi", "three.avi"}) {
        EXPECT_GT(counts[name], 80) << name;
    }
    // Added one time in four, then one of four entries: about 1 in 16 choices.
    EXPECT_GT(counts[kAttractVideo], 5);
    EXPECT_LT(counts[kAttractVideo], 60);

    // One entry alone: it alternates with the game's video whenever that is added.
    WriteText(path, "solo.avi\n");
    for (const std::string& name : Choices(40)) {
        EXPECT_TRUE(name == "solo.avi" || name == kAttractVideo) << name;
    }
}
