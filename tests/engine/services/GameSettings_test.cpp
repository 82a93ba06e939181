/*
 * Checks CGameSettings, which keeps named handles inside stake groups and charges each stake's
 * payout share into them. It sorts a handle's value into a level by thresholds and stores
 * everything in a file scrambled with a keystream and guarded by a check text. Tests run in a
 * scratch working directory, so kFileName, the .damaged copy and output/error.txt land there.
 * Loading replaces the in-memory values even when it fails: after a missing, damaged or foreign
 * file the handles are back at their reset values.
 */
#include "engine/services/GameSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/core/AtomicFile.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteBytes;

class GameSettingsTest : public ::testing::Test {
protected:
    ScratchDir dir{"gamesettings"};
    WorkingDirectory cwd{dir.Path()};
    std::string path = dir.File(CGameSettings::kFileName);
};

TEST_F(GameSettingsTest, WithoutAFileMainIsZeroAtLevelTwo) {
    CGameSettings settings;
    EXPECT_FALSE(settings.Load());
    // The built-in table has one group, in which Main starts at 0 and Slush has no thresholds; the
    // price is 50, the top prize 1000 and the payout 30 %.
    EXPECT_EQ(settings.GetHandle("Main"), 0.0f);
    EXPECT_EQ(settings.GetHandleLevel("Main"), 2);
    EXPECT_EQ(settings.GetHandleLevel("Slush"), 0) << "a handle without thresholds";
    EXPECT_EQ(settings.GetPriceOfPlay(0), 50);
    EXPECT_EQ(settings.GetMaximumPrize(0), 1000);
    EXPECT_EQ(settings.GetPayoutPercentage(0), 30.0f);
    EXPECT_EQ(settings.GetGroupCount(), 1);
}

TEST_F(GameSettingsTest, LevelOfMainAtEachThreshold) {
    struct Case {
        float value;
        int32_t level;
    } cases[] = {
        {1e6f, 0},   {1000.0f, 0}, {999.99f, 1},  {500.0f, 1},   {499.99f, 2},   {0.0f, 2},
        {-0.01f, 3}, {-750.0f, 3}, {-750.01f, 4}, {-1500.0f, 4}, {-1500.01f, 4}, {-1e6f, 4},
    };
    CGameSettings settings;
    for (const Case& c : cases) {
        ASSERT_TRUE(settings.SetHandle("Main", c.value));
        EXPECT_EQ(settings.GetHandleLevel("Main"), c.level) << c.value;
    }
}

TEST_F(GameSettingsTest, HundredPlaysLeaveMainAtMinus1275AndAPrizeLiftsIt) {
    CGameSettings settings;
    for (int play = 0; play < 100; ++play) {
        // Each play of 50 charges 30 %, which is 15, split as 12.75 into Main and 2.25 into Slush.
        // So 100 plays give -1275 and -225.
        settings.ChargeStake(CGameSettings::kAllGroups,
                             static_cast<float>(settings.GetPriceOfPlay(0)));
    }
    EXPECT_EQ(settings.GetHandle("Main"), -1275.0f);
    EXPECT_EQ(settings.GetHandle("Slush"), -225.0f);
    EXPECT_EQ(settings.GetHandleLevel("Main"), 4);

    // Adding 2000 takes Main to 725, which lies between 500 and 1000, so the level is 1.
    ASSERT_TRUE(settings.AddToHandle("Main", 2000.0f));
    EXPECT_EQ(settings.GetHandle("Main"), 725.0f);
    EXPECT_EQ(settings.GetHandleLevel("Main"), 1);

    // A negative stake charges the same: the charge is a magnitude.
    CGameSettings other;
    other.ChargeStake(0, -50.0f);
    EXPECT_EQ(other.GetHandle("Main"), -12.75f);
    // Group 1 has no handles in the built-in table, and 17 and -1 are out of range, so none of
    // these calls changes Main.
    other.ChargeStake(1, 50.0f);  // a group without handles
    other.ChargeStake(17, 50.0f);
    other.ChargeStake(-1, 50.0f);
    EXPECT_EQ(other.GetHandle("Main"), -12.75f);
}

TEST_F(GameSettingsTest, NamesIgnoreCaseAndUnknownNamesChangeNothing) {
    CGameSettings settings;
    // Names compare without case but must match in full. A null or unknown name returns false and
    // reads as 0 at level 0.
    EXPECT_TRUE(settings.SetHandle("mAIN", 12.5f));
    EXPECT_EQ(settings.GetHandle("main"), 12.5f);
    EXPECT_FALSE(settings.SetHandle("Mai", 1.0f)) << "the whole name must match";
    EXPECT_FALSE(settings.AddToHandle("Jackpot", 1.0f));
    EXPECT_FALSE(settings.SetHandle(nullptr, 1.0f));
    EXPECT_EQ(settings.GetHandle("Jackpot"), 0.0f);
    EXPECT_EQ(settings.GetHandleLevel("Jackpot"), 0);

    // Only groups 0 to 15 are stored. Setters outside that range ignore the value and getters give
    // 0, while group 15 keeps its price.
    for (int32_t group : {-1, 16, 100}) {
        settings.SetPriceOfPlay(group, 100);
        settings.SetMaximumPrize(group, 100);
        settings.SetPayoutPercentage(group, 50.0f);
        EXPECT_EQ(settings.GetPriceOfPlay(group), 0);
        EXPECT_EQ(settings.GetMaximumPrize(group), 0);
        EXPECT_EQ(settings.GetPayoutPercentage(group), 0.0f);
    }
    EXPECT_EQ(settings.GetPriceOfPlay(0), 50);
    settings.SetPriceOfPlay(15, 100);
    EXPECT_EQ(settings.GetPriceOfPlay(15), 100);
}

// A payout hook that halves the percentage it is given.
float HalvePayout(const char*, float percentage, float) {
    return percentage / 2.0f;
}
// A level hook that turns level n into 10 - n.
int32_t InvertLevel(const char*, int32_t level) {
    return 10 - level;
}
// Counts reset hook calls across all handles.
int g_Resets = 0;
void CountReset(const char*) {
    ++g_Resets;
}

// A table with hooks, limits and more groups than the built-in one.
std::vector<SStakeGroup> HookedGroups() {
    // First halves the payout, stops at -10 and counts resets. Second is capped at 5, has one
    // threshold at 0 and an inverted level. Other takes the whole charge of the second group.
    SHandleDefinition first;
    first.name = "First";
    first.share = 50.0f;
    first.payoutHook = HalvePayout;
    first.minimum = -10.0f;
    first.resetHook = CountReset;
    SHandleDefinition second;
    second.name = "Second";
    second.share = 50.0f;
    second.maximum = 5.0f;
    second.thresholds = {0.0f};
    second.levelHook = InvertLevel;
    SHandleDefinition other;
    other.name = "Other";
    other.share = 100.0f;
    other.resetHook = CountReset;
    SStakeGroup a;
    a.payoutPercentage = 40.0f;
    a.handles = {first, second};
    SStakeGroup b;
    b.payoutPercentage = 10.0f;
    b.handles = {other};
    return {a, b};
}

TEST_F(GameSettingsTest, PayoutHookCarriesOnAndLimitsHold) {
    CGameSettings settings(HookedGroups());
    EXPECT_EQ(settings.GetGroupCount(), 2);
    settings.ChargeStake(0, 100.0f);
    // 40 % halved by the first handle's hook applies to both handles of the group.
    EXPECT_EQ(settings.GetHandle("First"), -10.0f);
    EXPECT_EQ(settings.GetHandle("Second"), -10.0f);
    EXPECT_EQ(settings.GetHandle("Other"), 0.0f) << "only the chosen group is charged";
    // Charging all groups: First would reach -20 but its minimum holds it at -10, Second goes to
    // -20, and Other takes 10 % of 100 at a full share.
    settings.ChargeStake(CGameSettings::kAllGroups, 100.0f);
    EXPECT_EQ(settings.GetHandle("First"), -10.0f) << "held at its minimum";
    EXPECT_EQ(settings.GetHandle("Second"), -20.0f);
    EXPECT_EQ(settings.GetHandle("Other"), -10.0f);
    // 99 is clamped to 5, which is at or above the single threshold, so the level is 0 and the
    // hook turns it into 10.
    EXPECT_TRUE(settings.SetHandle("Second", 99.0f));
    EXPECT_EQ(settings.GetHandle("Second"), 5.0f) << "held at its maximum";
    EXPECT_EQ(settings.GetHandleLevel("Second"), 10);

    g_Resets = 0;
    // There is no file at path, so loading reports Missing and resets every handle. Only First and
    // Other have reset hooks, hence the two calls.
    EXPECT_EQ(settings.LoadFrom(path), ERecordStatus::Missing);
    EXPECT_EQ(g_Resets, 2) << "every reset hook runs when nothing was loaded";
    EXPECT_EQ(settings.GetHandle("First"), 0.0f);
}

TEST_F(GameSettingsTest, AllSixteenGroupsInUseCountSixteen) {
    std::vector<SStakeGroup> groups(16);
    for (SStakeGroup& group : groups) {
        SHandleDefinition handle;
        handle.name = "H";
        group.handles = {handle};
    }
    EXPECT_EQ(CGameSettings(groups).GetGroupCount(), 16);
}

TEST_F(GameSettingsTest, SavedValuesComeBackAndTheFileIsScrambled) {
    CGameSettings settings;
    settings.SetHandle("Main", -1234.5f);
    settings.SetHandle("Slush", 77.25f);
    ASSERT_TRUE(settings.Save());

    // Layout read here: a 4-byte start position, a 4-byte key length, the key, a 32-byte check
    // text, then 4096 bytes of data. The key is 32 to 255 bytes long and the position lies inside
    // it.
    const std::vector<uint8_t> bytes = ReadBytes(path);
    int32_t position;
    int32_t keyLength;
    ASSERT_GE(bytes.size(), 8u);
    memcpy(&position, bytes.data(), 4);
    memcpy(&keyLength, bytes.data() + 4, 4);
    EXPECT_GE(keyLength, 32);
    EXPECT_LE(keyLength, 255);
    EXPECT_GE(position, 0);
    EXPECT_LT(position, keyLength);
    EXPECT_EQ(bytes.size(), 8u + keyLength + 32u + 4096u);
    const std::string plain(CGameSettings::kCheckText);
    // The check text never appears in plain form in the file.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(plain), std::string::npos);
    // Unscrambling the check text with the stored key gives the product's text.
    std::vector<uint8_t> check(bytes.begin() + 8 + keyLength, bytes.begin() + 8 + keyLength + 32);
    // SubtractKeystream undoes the scrambling, starting from the stored position.
    CEng::SubtractKeystream(check.data(), 32, bytes.data() + 8, keyLength, &position);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(check.data())), plain);

    CGameSettings loaded;
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.GetHandle("Main"), -1234.5f);
    EXPECT_EQ(loaded.GetHandle("Slush"), 77.25f);

    // Every save draws a new key.
    ASSERT_TRUE(settings.Save());
    // A second save of the same values differs because a new key is drawn.
    EXPECT_NE(ReadBytes(path), bytes);
}

TEST_F(GameSettingsTest, ForeignFileIsIgnoredQuietly) {
    CGameSettings settings;
    settings.SetHandle("Main", 300.0f);
    // Encode gives the file bytes without writing them, so the layout can be altered here.
    std::vector<uint8_t> bytes = settings.Encode();
    // Same layout, another product's check text.
    int32_t position;
    memcpy(&position, bytes.data(), 4);
    int32_t keyLength;
    memcpy(&keyLength, bytes.data() + 4, 4);
    uint8_t* check = bytes.data() + 8 + keyLength;
    // at is reset before each keystream call because the call advances it. Re-adding from the same
    // start changes only the check text, leaving a well-formed file that claims another product.
    int32_t at = position;
    CEng::SubtractKeystream(check, 32, bytes.data() + 8, keyLength, &at);
    check[0] = 'X';
    at = position;
    CEng::AddKeystream(check, 32, bytes.data() + 8, keyLength, &at);
    WriteBytes(path, bytes);

    // A foreign file fails to load and resets Main, but it is not treated as damage: no copy is
    // made and no error is logged.
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.GetHandle("Main"), 0.0f);
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("output/error.txt")));
}

TEST_F(GameSettingsTest, DamagedFilesLoadAsMissingAndAreKeptAside) {
    CGameSettings settings;
    settings.SetHandle("Main", 300.0f);
    const std::vector<uint8_t> good = settings.Encode();
    std::vector<uint8_t> longKey = good;
    // 257 and -5 lie outside the allowed key length.
    const int32_t tooLong = 257;
    memcpy(longKey.data() + 4, &tooLong, 4);
    std::vector<uint8_t> negativeKey = good;
    const int32_t negative = -5;
    memcpy(negativeKey.data() + 4, &negative, 4);
    // An empty file, 3 bytes, one byte short, a cut at 60 bytes and both bad key lengths all load
    // as Damaged.
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        {1, 2, 3},
        std::vector<uint8_t>(good.begin(), good.end() - 1),
        std::vector<uint8_t>(good.begin(), good.begin() + 60),
        longKey,
        negativeKey,
    };
    for (const std::vector<uint8_t>& bytes : damaged) {
        WriteBytes(path, bytes);
        CGameSettings loaded;
        // The value set before loading is reset to 0 even though the load fails.
        loaded.SetHandle("Main", 5.0f);
        EXPECT_EQ(loaded.LoadFrom(path), ERecordStatus::Damaged) << bytes.size();
        EXPECT_EQ(loaded.GetHandle("Main"), 0.0f);
        // The exact bytes read are kept aside under .damaged, which each case overwrites.
        EXPECT_EQ(ReadBytes(path + ".damaged"), bytes);
    }
    // Damage is logged to output/error.txt under the class name.
    EXPECT_NE(ReadText(dir.File("output/error.txt")).find("[ CGameSettings ]"), std::string::npos);
}

TEST_F(GameSettingsTest, FailedSaveKeepsThePreviousFile) {
    CGameSettings settings;
    settings.SetHandle("Main", 1.0f);
    ASSERT_TRUE(settings.Save());
    const std::vector<uint8_t> before = ReadBytes(path);
    // A folder in the way of the temporary file makes Save fail. The previous file stays untouched
    // and still loads with 1.
    std::filesystem::create_directory(AtomicFile::TemporaryPath(path));
    settings.SetHandle("Main", 2.0f);
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadBytes(path), before);
    CGameSettings loaded;
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.GetHandle("Main"), 1.0f);
}

}  // namespace
