// The automatic player's play settings, its policy table, the game-record checks and the record
// files. Whole games with the player run in autoplay_test.sh, on the built game.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/video/Input.h"
#include "game/auto/AutoPlayer.h"
#include "game/auto/AutoSpec.h"
#include "game/auto/GameWatch.h"
#include "game/auto/Replay.h"
#include "support/TestSupport.h"

using namespace testsupport;

TEST(AutoSpec, ItemsOverrideTheirDefaultsAndBadItemsAreRefused) {
    SAutoSpec spec;
    std::string error;
    ASSERT_TRUE(ParseAutoSpec("", spec, error));
    EXPECT_DOUBLE_EQ(spec.skill, SAutoSpec().skill);
    EXPECT_EQ(spec.name, "AUTO");

    ASSERT_TRUE(
        ParseAutoSpec("skill=0.8,react=0.5,offer=take,helps=off,memory=1,name=Zed", spec, error))
        << error;
    EXPECT_DOUBLE_EQ(spec.skill, 0.8);
    EXPECT_DOUBLE_EQ(spec.react, 0.5);
    EXPECT_DOUBLE_EQ(spec.memory, 1.0);
    EXPECT_EQ(spec.offer, EOfferPolicy::Take);
    EXPECT_FALSE(spec.helps);
    EXPECT_EQ(spec.name, "Zed");

    // The text form reads back to the same values.
    SAutoSpec again;
    ASSERT_TRUE(ParseAutoSpec(FormatAutoSpec(spec), again, error)) << error;
    EXPECT_EQ(FormatAutoSpec(again), FormatAutoSpec(spec));

    struct SBad {
        const char* text;
        const char* says;
    };
    const SBad bad[] = {
        {"skill=1.5", "skill needs a number from 0 to 1"},
        {"skill=", "skill needs"},
        {"skill=0.5x", "skill needs"},
        {"memory=-0.1", "memory needs"},
        {"react=-1", "react needs"},
        {"react=nan", "react needs"},
        {"offer=maybe", "offer needs take, leave or smart"},
        {"helps=yes", "helps needs on or off"},
        {"colour=red", "unknown item 'colour'"},
        {"skill", "is not NAME=VALUE"},
    };
    for (const SBad& b : bad) {
        SCOPED_TRACE(b.text);
        SAutoSpec untouched;
        untouched.skill = 0.25;
        EXPECT_FALSE(ParseAutoSpec(b.text, untouched, error));
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_DOUBLE_EQ(untouched.skill, 0.25);  // refused settings change nothing
    }
}

TEST(AutoPolicies, ThePlayerActsOnTheScreensItKnowsAndLeavesTheRestToTheirTimeOuts) {
    EXPECT_NE(FindAutoPolicy(EGameScreen::FrontEnd, PlayState::Setup), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::Play, PlayState::NumberStop), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::Play, PlayState::SkillStop), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::Play, PlayState::Question), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::NameEntry, PlayState::Setup), nullptr);
    EXPECT_NE(FindAutoPolicy(EGameScreen::HighScores, PlayState::Setup), nullptr);
    EXPECT_EQ(FindAutoPolicy(EGameScreen::Play, PlayState::Landing), nullptr);
    EXPECT_EQ(FindAutoPolicy(EGameScreen::Loading, PlayState::Setup), nullptr);
}

TEST(ScreenWatch, AnnouncementsOfAGamesOwnStepsStayPartOfTheGame) {
    EXPECT_EQ(ScreenFromAnnouncement("play", EGameScreen::FrontEnd), EGameScreen::Play);
    EXPECT_EQ(ScreenFromAnnouncement("question", EGameScreen::Play), EGameScreen::Play);
    // A play state announced in the game's first frame, over "play", still starts the game.
    EXPECT_EQ(ScreenFromAnnouncement("play-numberstop", EGameScreen::FrontEnd), EGameScreen::Play);
    EXPECT_EQ(ScreenFromAnnouncement("nameentry", EGameScreen::Play), EGameScreen::NameEntry);
    EXPECT_EQ(ScreenFromAnnouncement("frontend", EGameScreen::HighScores), EGameScreen::FrontEnd);
}

TEST(GameRecordChecks, EachBrokenInvariantIsNamed) {
    SCurrentGame sound;
    EXPECT_EQ(GameRecordFault(sound), "");
    struct SCase {
        const char* says;
        void (*breakIt)(SCurrentGame&);
    };
    const SCase cases[] = {
        {"off the board", [](SCurrentGame& g) { g.Position = kSegmentCount; }},
        {"off the board", [](SCurrentGame& g) { g.Position = -1; }},
        {"below 0", [](SCurrentGame& g) { g.Score = -1; }},
        {"do not make", [](SCurrentGame& g) { g.CashWon = 1; }},
        {"flags set", [](SCurrentGame& g) { g.MonsterCollected[2] = 1; }},
        {"pass stock", [](SCurrentGame& g) { g.PassStock = -1; }},
        {"none of the sixteen", [](SCurrentGame& g) { g.State = static_cast<PlayState>(16); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.says);
        SCurrentGame game;
        c.breakIt(game);
        EXPECT_NE(GameRecordFault(game).find(c.says), std::string::npos) << GameRecordFault(game);
    }
    // A collected monster with its cash moved over is sound.
    SCurrentGame collected;
    collected.MonsterCollected[0] = 1;
    collected.MonstersCollected = 1;
    collected.CashWon = 100;
    collected.CashLeft = kTotalMonsterCash - 100;
    EXPECT_EQ(GameRecordFault(collected), "");
}

TEST(InputSnapshot, TakesAndAppliesEveryFieldAScreenReads) {
    CInput input;
    input.OnMouse(CInput::MouseEvent::Move, 12, 34);
    input.OnMouse(CInput::MouseEvent::LeftPress, 12, 34);
    input.OnKey('Q', true, true, false);
    const SInputSnapshot taken = SInputSnapshot::Take(input);
    CInput other;
    taken.Apply(other);
    EXPECT_EQ(SInputSnapshot::Take(other), taken);
    EXPECT_EQ(other.left.pressed, 1);
    EXPECT_EQ(other.left.pressX, 12);
    EXPECT_EQ(other.key, 'Q');
    EXPECT_EQ(other.shift, 1);
}

TEST(RecordFile, WritesAndReadsBackAndRefusesDamage) {
    ScratchDir dir("record-file");
    SRecord record;
    record.randomState = 12345;
    record.protocol = 3;
    record.credit = 200;
    record.bank = 50;
    record.framePeriod = 41666666;
    record.watch.startMain = 1234.5f;
    record.watch.holdLevel = 2;
    record.userIni = "[Volume]=[7]\n";
    record.hasUserIni = true;
    record.dataFiles["Journal.dat"] = {0, 1, 2, 255};
    CInput input;
    input.OnMouse(CInput::MouseEvent::LeftPress, 5, 6);
    record.inputs[0] = SInputSnapshot::Take(input);
    record.inputs[7] = SInputSnapshot::Take(CInput());
    record.times[3] = 999;
    SRunResult result;
    result.games = 1;
    result.score = 42;
    result.prize = 300;
    result.cashIn = 50;
    result.handles = {-15.25f, 3.0f};
    result.randomState = 77;
    record.checks[5] = result;
    record.frames = 8;
    record.end = result;
    record.end.randomState.reset();
    const std::string path = dir.File("run.gbr");
    ASSERT_TRUE(record.Write(path));

    SRecord back;
    std::string error;
    ASSERT_TRUE(SRecord::Read(path, back, error)) << error;
    EXPECT_EQ(back.randomState, 12345u);
    EXPECT_EQ(back.protocol, 3);
    EXPECT_EQ(back.credit, 200);
    EXPECT_EQ(back.bank, 50);
    EXPECT_EQ(back.framePeriod, 41666666);
    ASSERT_TRUE(back.watch.startMain.has_value());
    EXPECT_FLOAT_EQ(*back.watch.startMain, 1234.5f);
    EXPECT_FALSE(back.watch.startSlush.has_value());
    EXPECT_EQ(back.watch.holdLevel, 2);
    EXPECT_EQ(back.userIni, record.userIni);
    EXPECT_EQ(back.dataFiles, record.dataFiles);
    EXPECT_EQ(back.inputs, record.inputs);
    EXPECT_EQ(back.times, record.times);
    ASSERT_EQ(back.checks.size(), 1u);
    EXPECT_EQ(back.checks[5].Difference(result), "");
    EXPECT_EQ(back.frames, 8);
    EXPECT_EQ(back.end.Difference(record.end), "");

    // A different result names what differs.
    SRunResult other = result;
    other.prize = 301;
    EXPECT_NE(result.Difference(other).find("prize 301, recorded 300"), std::string::npos);
    other = result;
    other.handles[1] = 3.5f;
    EXPECT_NE(result.Difference(other).find("handle 1"), std::string::npos);

    // Damage: cut short, a foreign file, a file the record may not write, bad input.
    const std::string text = ReadText(path);
    struct SDamage {
        const char* name;
        std::string text;
        const char* says;
    };
    const SDamage damage[] = {
        {"cut", text.substr(0, text.find("frames ")), "no end"},
        {"foreign", "hello\n", "not a gravebeat record"},
        {"empty", "", "empty"},
        {"path", "gravebeat-record 1\nfile ../../etc/passwd 00\n", "unexpected file"},
        {"input", "gravebeat-record 1\ninput 3 1 2 3\n", "wrong number of fields"},
        {"hex", "gravebeat-record 1\nfile Journal.dat 0g\n", "bad bytes"},
    };
    for (const SDamage& d : damage) {
        SCOPED_TRACE(d.name);
        const std::string damaged = dir.File(std::string(d.name) + ".gbr");
        WriteText(damaged, d.text);
        SRecord none;
        EXPECT_FALSE(SRecord::Read(damaged, none, error));
        EXPECT_NE(error.find(d.says), std::string::npos) << error;
    }
}
