// The question round inside a whole game on the headless renderer in virtual time. The first
// number stop is skipped by putting the game record on a question segment in state Question (as
// a landing would); after that the player only touches: clicks injected into g_Input from the
// video device's frame hook, and the help icons pressed through SimulatePress. The scene is built
// without assets, so every picture and sound is missing and the slab's flights end at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuestionFixture.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/services/Journal.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayGame.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"
#include "game/play/QuestionRound.h"
#include "game/play/QuestionSelection.h"
#include "support/GameHarness.h"

using namespace testsupport;

namespace {

constexpr int32_t kSixtySegment = 3;  // a question segment worth 60
constexpr int32_t kZeroSegment = 2;   // a segment whose value is 0
constexpr int32_t kAnswering = 1;
constexpr int32_t kArriving = 3;
constexpr double kFrame = 1.0 / 24.0;

double NowSeconds() {
    return static_cast<double>(EngineClock::Now()) / 1e9;
}

// Every group the game asks for, each record with `fields` fields: the question, "right" and
// then the wrong answers "wrong a", "wrong b", "wrong c" as far as they go.
void LoadBank(int fields) {
    std::vector<questiondb::Group> groups = fixture::AllGroups(2);
    for (questiondb::Group& group : groups) {
        for (std::vector<std::string>& record : group.records) {
            record.resize(static_cast<size_t>(fields));
        }
    }
    std::string error;
    ASSERT_TRUE(
        GameQuestionBank().LoadBytes(questiondb::WriteDatabase(groups, fixture::TestKey()), &error))
        << error;
}

SGameSessionOptions Options(uint32_t seed = 20261213) {
    SGameSessionOptions options;
    options.createEnvironment = true;
    options.seed = seed;
    options.userKeys = {{"PlatformPerformanceLevel", "20"}};
    return options;
}

int32_t JournalCount(const std::string& subName) {
    const std::vector<SJournalEntry>* entries = g_Journal.GetEntries("Questions");
    if (entries == nullptr) {
        return 0;
    }
    for (size_t i = 1; i < entries->size(); ++i) {
        if ((*entries)[i].subName == subName) {
            return (*entries)[i].value;
        }
    }
    return 0;
}

// A player's hand: a click is a press in one frame and a release in the next.
class Hand {
public:
    void Click(int32_t x, int32_t y) {
        g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
        m_Release = std::make_pair(x, y);
    }
    void ClickAnswer(int32_t slot) {
        const SRect& area = kAnswerTouchAreas[static_cast<size_t>(slot)];
        Click((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    }
    // At the start of every frame: finishes last frame's click. True when the hand is free.
    bool Free() {
        if (m_Release) {
            g_Input.OnMouse(CInput::MouseEvent::LeftRelease, m_Release->first, m_Release->second);
            m_Release.reset();
            return false;
        }
        return true;
    }

private:
    std::optional<std::pair<int32_t, int32_t>> m_Release;
};

bool Answering() {
    return CurrentGame.State == PlayState::Question && QuestionRoundStep() == kAnswering;
}

int32_t WrongSlot(int32_t skip = -1) {
    for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
        if (k != CurrentGame.CorrectSlot && k != skip &&
            CurrentGame.SlotClosed[static_cast<size_t>(k)] == 0) {
            return k;
        }
    }
    return -1;
}

// Plays a game in which every number stop is replaced by a question: whenever the game would
// start a number stop, `prepare` may set up the record and the state becomes Question on
// `position`. `perFrame` runs at the start of every later frame and returns false to end the
// game (the quit request). Returns the questions set up.
int32_t PlayQuestions(int32_t position, const std::function<bool(int32_t question)>& prepare,
                      const std::function<bool(int32_t frame)>& perFrame) {
    int32_t frames = 0;
    int32_t questions = 0;
    const int32_t hook = g_VideoDevice.AddFrameHook([&](int32_t) {
        const int32_t frame = frames++;
        if (frame > 40000) {
            ADD_FAILURE() << "the game ran away";
            CEng::RequestQuit();
            return;
        }
        if (CurrentGame.State == PlayState::NumberStop) {
            if (!prepare(questions)) {
                CEng::RequestQuit();
                return;
            }
            ++questions;
            CurrentGame.Position = position;
            CurrentGame.State = PlayState::Question;
            return;
        }
        if (frame > 0 && !perFrame(frame)) {
            CEng::RequestQuit();
        }
    });
    PlayGame();
    g_VideoDevice.RemoveFrameHook(hook);
    ClearSimulatedPress();
    CEng::ClearQuitRequest();
    return questions;
}

class QuestionRoundTest : public ::testing::Test {
protected:
    void SetUp() override { questions::SetQuestionJournal(nullptr); }
};

// The shown answers are the record's, each once, and the correct one is among them and open.
void ExpectAnswersShown() {
    std::set<std::string> shown;
    for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
        shown.insert(CurrentGame.AnswerTexts[static_cast<size_t>(k)]);
    }
    EXPECT_EQ(shown.size(), static_cast<size_t>(CurrentGame.AnswerCount));
    ASSERT_GE(CurrentGame.CorrectSlot, 0);
    ASSERT_LT(CurrentGame.CorrectSlot, CurrentGame.AnswerCount);
    EXPECT_EQ(CurrentGame.AnswerTexts[static_cast<size_t>(CurrentGame.CorrectSlot)], "right");
    EXPECT_EQ(CurrentGame.SlotClosed[static_cast<size_t>(CurrentGame.CorrectSlot)], 0);
    for (const std::string& text : shown) {
        EXPECT_TRUE(text == "right" || text == "wrong a" || text == "wrong b" ||
                    (text == "wrong c" && CurrentGame.AnswerCount == 4))
            << text;
    }
}

}  // namespace

// How many answers a question shows: three for a question asked early or without a third wrong
// answer; from the sixth question on, a 5-field question shows four three times in four. Every
// question is answered correctly, so the game goes on question after question.
TEST_F(QuestionRoundTest, AnswerCountsByQuestionNumberAndFields) {
    struct SCase {
        const char* name;
        int fields;
        uint32_t askedBefore;
        int32_t questions;
        double fourLow, fourHigh;  // share of questions with four answers
    };
    const SCase cases[] = {
        {"first question, five fields", 5, 0, 30, 0.0, 0.0},
        {"fifth question, five fields", 5, 4, 30, 0.0, 0.0},
        {"sixth question, four fields", 4, 5, 30, 0.0, 0.0},
        {"sixth question, five fields", 5, 5, 80, 0.55, 0.92},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession session("question-count", Options());
        LoadBank(c.fields);
        Hand hand;
        int32_t four = 0;
        int32_t answered = 0;
        bool clicked = false;
        PlayQuestions(
            kSixtySegment,
            [&](int32_t question) {
                CurrentGame.QuestionsAsked = c.askedBefore;
                clicked = false;
                return question < c.questions;
            },
            [&](int32_t) {
                if (!hand.Free() || clicked || !Answering()) {
                    return true;
                }
                ExpectAnswersShown();
                EXPECT_EQ(CurrentGame.AnswersLeft, CurrentGame.AnswerCount);
                four += CurrentGame.AnswerCount == 4 ? 1 : 0;
                ++answered;
                hand.ClickAnswer(CurrentGame.CorrectSlot);
                clicked = true;
                return !::testing::Test::HasFatalFailure();
            });
        ASSERT_EQ(answered, c.questions);
        const double share = static_cast<double>(four) / answered;
        EXPECT_GE(share, c.fourLow);
        EXPECT_LE(share, c.fourHigh);
        EXPECT_EQ(JournalCount("Correct" + CurrentGame.DifficultyName) > 0, true);
    }
}

// Wrong touches with and without try-agains, and touches on answers already closed.
TEST_F(QuestionRoundTest, WrongAnswersTryAgainsAndClosedAnswers) {
    struct SCase {
        const char* name;
        uint32_t askedBefore;
        int32_t tryAgains;
        int32_t removeAnswers;
        // Touches, in order: 'w' a new wrong answer, 'a' the wrong answer touched last again,
        // 'r' the remove-answer help, 'x' the answer the help removed.
        const char* touches;
        int32_t tryAgainsAfter;
        int32_t closedAfter;  // answers closed
        PlayState stateAfter;
        int32_t tryAgainLines;  // journal "TryAgain<difficulty>"
        int32_t wrongLines;
        int32_t removeLines;
    };
    const SCase cases[] = {
        {"first question: the try-again is free", 0, 1, 0, "w", 1, 1, PlayState::Question, 1, 0, 0},
        {"later question: the try-again is spent", 3, 1, 0, "w", 0, 1, PlayState::Question, 1, 0,
         0},
        {"two try-agains on one question", 3, 2, 0, "ww", 0, 2, PlayState::Question, 2, 0, 0},
        {"a tried answer ignores touches", 3, 2, 0, "wa", 1, 1, PlayState::Question, 1, 0, 0},
        {"a removed answer ignores touches", 3, 1, 1, "rx", 1, 1, PlayState::Question, 0, 0, 1},
        {"wrong without try-again ends the game", 3, 0, 0, "w", 0, 1, PlayState::GameOver, 0, 1, 0},
        {"try-again spent, then wrong again", 3, 1, 0, "ww", 0, 2, PlayState::GameOver, 1, 1, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession session("question-wrong", Options());
        LoadBank(5);
        Hand hand;
        size_t next = 0;
        int32_t lastWrong = -1;
        int32_t removed = -1;
        int32_t settle = 0;
        std::string difficulty;
        PlayQuestions(
            kSixtySegment,
            [&](int32_t question) {
                if (question > 0) {
                    return false;
                }
                CurrentGame.QuestionsAsked = c.askedBefore;
                CurrentGame.TryAgains = c.tryAgains;
                CurrentGame.RemoveAnswers = c.removeAnswers;
                return true;
            },
            [&](int32_t) {
                if (!hand.Free()) {
                    return true;
                }
                if (CurrentGame.State != PlayState::Question) {
                    return false;  // the game is over
                }
                if (!Answering()) {
                    return true;
                }
                difficulty = CurrentGame.DifficultyName;
                if (next == std::string(c.touches).size()) {
                    return ++settle < 5;  // a few frames to see nothing else happens
                }
                ExpectAnswersShown();
                switch (c.touches[next++]) {
                    case 'w':
                        lastWrong = WrongSlot();
                        hand.ClickAnswer(lastWrong);
                        break;
                    case 'a':
                        hand.ClickAnswer(lastWrong);
                        break;
                    case 'r':
                        SimulatePress("RemoveAnswerIcon", 0);
                        break;
                    default:
                        for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
                            if (CurrentGame.SlotClosed[static_cast<size_t>(k)] != 0) {
                                removed = k;
                            }
                        }
                        EXPECT_GE(removed, 0);
                        EXPECT_NE(removed, CurrentGame.CorrectSlot);
                        hand.ClickAnswer(removed);
                        break;
                }
                return true;
            });
        int32_t closed = 0;
        for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
            closed += CurrentGame.SlotClosed[static_cast<size_t>(k)];
        }
        EXPECT_EQ(CurrentGame.State, c.stateAfter);
        EXPECT_EQ(CurrentGame.TryAgains, c.tryAgainsAfter);
        EXPECT_EQ(closed, c.closedAfter);
        if (c.stateAfter == PlayState::Question) {
            EXPECT_EQ(CurrentGame.AnswersLeft, CurrentGame.AnswerCount - c.closedAfter);
            EXPECT_EQ(CurrentGame.SlotClosed[static_cast<size_t>(CurrentGame.CorrectSlot)], 0);
        }
        EXPECT_EQ(JournalCount("Asked" + difficulty), 1);
        EXPECT_EQ(JournalCount("TryAgain" + difficulty), c.tryAgainLines);
        EXPECT_EQ(JournalCount("Wrong" + difficulty), c.wrongLines);
        EXPECT_EQ(JournalCount("RemoveAnswer" + difficulty), c.removeLines);
        EXPECT_EQ(JournalCount("Correct" + difficulty), 0);
        EXPECT_EQ(CurrentGame.QuestionsAsked, c.askedBefore + 1);
    }
}

// Remove answer never takes the correct answer and never leaves fewer than one answer open.
TEST_F(QuestionRoundTest, RemoveAnswerStopsAtTheCorrectAnswer) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        GameSession session("question-remove", Options(seed));
        LoadBank(5);
        int32_t presses = 0;
        std::string difficulty;
        PlayQuestions(
            kSixtySegment,
            [&](int32_t question) {
                if (question > 0) {
                    return false;
                }
                CurrentGame.QuestionsAsked = 7;  // four answers three times in four
                CurrentGame.RemoveAnswers = 5;
                return true;
            },
            [&](int32_t) {
                if (!Answering()) {
                    return true;
                }
                difficulty = CurrentGame.DifficultyName;
                ExpectAnswersShown();
                EXPECT_GE(CurrentGame.AnswersLeft, 1);
                if (presses == 6) {
                    return false;
                }
                ++presses;
                SimulatePress("RemoveAnswerIcon", 0);
                return true;
            });
        EXPECT_EQ(CurrentGame.AnswersLeft, 1);
        EXPECT_EQ(CurrentGame.SlotClosed[static_cast<size_t>(CurrentGame.CorrectSlot)], 0);
        // The help is refused once one answer is left: only the wrong answers were removed.
        EXPECT_EQ(CurrentGame.RemoveAnswers, 5 - (CurrentGame.AnswerCount - 1));
        EXPECT_EQ(JournalCount("RemoveAnswer" + difficulty), CurrentGame.AnswerCount - 1);
    }
}

// A correct answer adds the segment's value once the slab is back; nothing on a value-0 segment.
TEST_F(QuestionRoundTest, CorrectAnswerAwardsTheSegmentsValue) {
    struct SCase {
        const char* name;
        int32_t position;
        int32_t scoreAfter;
        uint8_t scoreChanged;
    };
    const SCase cases[] = {
        {"a 60 segment", kSixtySegment, 160, 1},
        {"a segment worth nothing", kZeroSegment, 100, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession session("question-correct", Options());
        LoadBank(5);
        Hand hand;
        bool clicked = false;
        std::vector<int32_t> steps;
        std::string difficulty;
        PlayQuestions(
            c.position,
            [&](int32_t question) {
                if (question > 0) {
                    return false;
                }
                CurrentGame.Score = 100;
                CurrentGame.ScoreChanged = 0;
                return true;
            },
            [&](int32_t) {
                if (CurrentGame.State == PlayState::Question) {
                    steps.push_back(QuestionRoundStep());
                }
                if (!hand.Free() || !Answering()) {
                    return true;
                }
                if (clicked) {
                    ADD_FAILURE() << "still answering after the correct answer";
                    return false;
                }
                difficulty = CurrentGame.DifficultyName;
                EXPECT_EQ(CurrentGame.Score, 100);
                hand.ClickAnswer(CurrentGame.CorrectSlot);
                clicked = true;
                return true;
            });
        EXPECT_EQ(CurrentGame.Score, c.scoreAfter);
        EXPECT_EQ(CurrentGame.ScoreChanged, c.scoreChanged);
        EXPECT_EQ(JournalCount("Correct" + difficulty), 1);
        // The steps in the order set-up, arriving, answering, returning, award. The set-up runs
        // within the frame the round is entered in, so a frame's start may not see it.
        steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
        if (!steps.empty() && steps.front() == 0) {
            steps.erase(steps.begin());
        }
        EXPECT_EQ(steps, (std::vector<int32_t>{kArriving, kAnswering, 2, 4}));
    }
}

// The answer timer: a time-out after 15 seconds clears the helps and keeps the score; a pass in
// the last second asks a new question on the same slab with 15 fresh seconds.
TEST_F(QuestionRoundTest, TimeOutAndPassInTheLastSecond) {
    struct SCase {
        const char* name;
        int32_t passes;
        double passAt;  // seconds after the set-up; negative: no pass
    };
    const SCase cases[] = {
        {"time-out", 1, -1.0},
        {"pass in the last second", 1, 14.2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession session("question-time", Options());
        LoadBank(5);
        std::vector<double> setUps;  // engine times of the set-ups (arriving begins)
        double timedOut = -1.0;
        bool passed = false;
        int32_t previousStep = -1;
        std::string difficulty;
        std::string passDifficulty;
        PlayQuestions(
            kSixtySegment,
            [&](int32_t question) {
                if (question > 0) {
                    return false;
                }
                CurrentGame.Score = 500;
                CurrentGame.TryAgains = 1;
                CurrentGame.Passes = c.passes;
                CurrentGame.RemoveAnswers = 1;
                return true;
            },
            [&](int32_t) {
                const double now = NowSeconds();
                if (CurrentGame.State != PlayState::Question) {
                    if (timedOut < 0.0) {
                        timedOut = now;
                    }
                    return false;
                }
                const int32_t step = QuestionRoundStep();
                if (step == kArriving && previousStep != kArriving) {
                    // The set-up ran in the previous frame's step.
                    setUps.push_back(now - kFrame);
                }
                previousStep = step;
                difficulty = CurrentGame.DifficultyName;
                if (c.passAt >= 0.0 && !passed && step == kAnswering &&
                    now - setUps.front() >= c.passAt) {
                    SimulatePress("PassIcon", 0);
                    passDifficulty = CurrentGame.DifficultyName;
                    passed = true;
                }
                return true;
            });
        ASSERT_FALSE(setUps.empty());
        const size_t expectedSetUps = c.passAt >= 0.0 ? 2 : 1;
        ASSERT_EQ(setUps.size(), expectedSetUps);
        if (c.passAt >= 0.0) {
            // The new question comes 1.5 s after the pass, with 15 s of its own.
            EXPECT_NEAR(setUps[1] - setUps[0], c.passAt + 1.5, 3 * kFrame);
            EXPECT_EQ(CurrentGame.Passes, 0);
            EXPECT_EQ(JournalCount("Pass" + passDifficulty), 1);
        }
        EXPECT_NEAR(timedOut - setUps.back(), 15.0, 3 * kFrame);
        EXPECT_EQ(CurrentGame.QuestionsAsked, 1u);  // a passed question is not counted again
        EXPECT_EQ(CurrentGame.State, PlayState::GameOver);
        EXPECT_EQ(CurrentGame.Score, 500);
        EXPECT_EQ(CurrentGame.TryAgains, 0);
        EXPECT_EQ(CurrentGame.Passes, 0);
        EXPECT_EQ(CurrentGame.RemoveAnswers, 0);
        EXPECT_EQ(CurrentGame.HudHidden, 1);
        EXPECT_EQ(JournalCount("TimeOut" + difficulty), 1);
    }
}

namespace {

// The brightness (red + green + blue) of the slab's picture at a point.
int32_t SlabBrightness(int32_t x, int32_t y) {
    CNode2D* slab = FindNode2D("QuestionSegmentTexture", 0);
    int32_t pitch = 0;
    const uint8_t* bits = slab != nullptr ? slab->LockPixels(&pitch) : nullptr;
    if (bits == nullptr) {
        return -1;
    }
    const uint8_t* p = bits + static_cast<size_t>(y) * pitch + 4u * x;
    const int32_t sum = p[0] + p[1] + p[2];
    slab->UnlockPixels();
    return sum;
}

// White text pixels inside a rectangle of the slab's picture.
int32_t WhitePixels(const SRect& rect) {
    CNode2D* slab = FindNode2D("QuestionSegmentTexture", 0);
    int32_t pitch = 0;
    const uint8_t* bits = slab != nullptr ? slab->LockPixels(&pitch) : nullptr;
    if (bits == nullptr) {
        return 0;
    }
    int32_t white = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const uint8_t* p = bits + static_cast<size_t>(y) * pitch + 4u * x;
            white += p[0] > 230 && p[1] > 230 && p[2] > 230 ? 1 : 0;
        }
    }
    slab->UnlockPixels();
    return white;
}

std::string ShotPath(const std::string& name);

// Keeps the slab's picture as raw 32-bit ARGB rows (512 x 512) beside the frames.
void SaveSlabPicture(const std::string& name) {
    CNode2D* slab = FindNode2D("QuestionSegmentTexture", 0);
    int32_t pitch = 0;
    const uint8_t* bits = slab != nullptr ? slab->LockPixels(&pitch) : nullptr;
    if (bits == nullptr) {
        return;
    }
    std::string path = ShotPath(name);
    path.replace(path.size() - 4, 4, ".argb");
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        for (int32_t y = 0; y < slab->imageHeight; ++y) {
            std::fwrite(bits + static_cast<size_t>(y) * pitch, 4, slab->imageWidth, file);
        }
        std::fclose(file);
    }
    slab->UnlockPixels();
}

std::string ShotPath(const std::string& name) {
    const char* dir = std::getenv("GB_SHOTS");
    const std::filesystem::path folder = dir != nullptr && *dir != '\0'
                                             ? std::filesystem::path(dir)
                                             : std::filesystem::current_path().parent_path();
    std::filesystem::create_directories(folder);
    return (folder / ("question-" + name + ".png")).string();
}

}  // namespace

// With the shipped assets (GB_GAME_DATA names the folder of the built archives): the slab's
// picture carries every text, a touched answer's bar lights up, and frames of each moment are
// kept for a person to look at (GB_SHOTS, else beside the test's working folder).
class QuestionRoundAssets : public QuestionRoundTest {};

TEST_F(QuestionRoundAssets, ShippedSlabShowsItsTextsAndLightsATouchedAnswer) {
    const char* built = std::getenv("GB_GAME_DATA");
    if (built == nullptr || *built == '\0') {
        GTEST_SKIP() << "GB_GAME_DATA is not set (the built archives' folder)";
    }
    GameSession session("question-shots", Options(7));
    for (const char* name : {"data1.dpk", "data2.dpk", "data3.dpk", "data4.dpk"}) {
        if (std::filesystem::exists(std::filesystem::path(built) / name)) {
            std::filesystem::create_symlink(std::filesystem::path(built) / name,
                                            session.Folder() / name);
        }
    }
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    ASSERT_TRUE(InitialiseGameScene());

    Hand hand;
    int32_t stage = 0;
    int32_t wait = 0;
    int32_t tried = -1;
    int32_t before = -1;
    PlayQuestions(
        kSixtySegment,
        [&](int32_t question) {
            if (question > 0) {
                return false;
            }
            CurrentGame.QuestionsAsked = 7;
            CurrentGame.TryAgains = 1;
            CurrentGame.RemoveAnswers = 1;
            return true;
        },
        [&](int32_t) {
            if (!hand.Free() || CurrentGame.State != PlayState::Question) {
                return CurrentGame.State == PlayState::Question;
            }
            if (wait > 0) {
                --wait;
                return true;
            }
            switch (stage++) {
                case 0:
                    if (!Answering()) {
                        --stage;
                        return true;
                    }
                    // Every text is on the picture.
                    EXPECT_GT(WhitePixels(kQuestionTextRect), 50);
                    for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
                        EXPECT_GT(WhitePixels(kAnswerTextRects[static_cast<size_t>(k)]), 20) << k;
                    }
                    g_VideoDevice.RequestScreenshot(ShotPath("slab").c_str());
                    SaveSlabPicture("slab");
                    return true;
                case 1:
                    SimulatePress("RemoveAnswerIcon", 0);
                    wait = 2;
                    return true;
                case 2:
                    g_VideoDevice.RequestScreenshot(ShotPath("removed").c_str());
                    SaveSlabPicture("removed");
                    tried = WrongSlot();
                    before = SlabBrightness(kAnswerTextRects[static_cast<size_t>(tried)].right - 4,
                                            kAnswerMarkRows[static_cast<size_t>(tried)] - 12);
                    hand.ClickAnswer(tried);
                    wait = 2;
                    return true;
                case 3: {
                    const int32_t after =
                        SlabBrightness(kAnswerTextRects[static_cast<size_t>(tried)].right - 4,
                                       kAnswerMarkRows[static_cast<size_t>(tried)] - 12);
                    EXPECT_GT(after, before + 60) << "the touched bar lights up";
                    g_VideoDevice.RequestScreenshot(ShotPath("try-again").c_str());
                    SaveSlabPicture("try-again");
                    hand.ClickAnswer(CurrentGame.CorrectSlot);
                    return true;
                }
                default:
                    g_VideoDevice.RequestScreenshot(ShotPath("correct").c_str());
                    SaveSlabPicture("correct");
                    return false;
            }
        });
    EXPECT_EQ(stage, 5);
    ReleaseGameScene();
}
