// Building the game scene once, after the engine has started: every item the game ever shows or
// plays, loaded from the shipped archives through the media library, placed, grouped and hidden,
// with the lights, the television, the full-screen video and the question database.
#pragma once

#include <cstdint>

class CSceneLights;
class CSound;
class QuestionBank;

// Loads the game's assets, builds every group, light and screen item and reads the question
// database. Returns false when the game cannot run (the media library or the question database
// could not be loaded; the quit request is then raised). Every call after the first returns true
// at once and creates nothing.
bool InitialiseGameScene();

// True once InitialiseGameScene has run in this session.
bool IsGameSceneBuilt();

// Releases what InitialiseGameScene made (media-library items, groups, lights, the background
// music) so that a later session of the engine in the same process can build the scene again.
void ReleaseGameScene();

// What the set-up leaves behind for the screens.
CSound& BackgroundMusic();
QuestionBank& GameQuestionBank();
CSceneLights& GameSceneLights();

// The names of the lights the set-up makes (group, instance).
struct SSceneLight {
    const char* group;
    const char* instance;
};
inline constexpr SSceneLight kSceneLights[] = {
    {"Dynamic", "#1"},    {"Dynamic", "#2"},    {"Dynamic", "#3"},
    {"TorchLight", "#1"}, {"TorchLight", "#2"}, {"TV", "#1"},
};

// The in-game logo's centre: "ENTER PRIZE ROUND" is pressed there while it is offered.
inline constexpr float kInGameLogoX = 468.0f;
inline constexpr float kInGameLogoY = 56.0f;

// The named groups the set-up creates, in the order they are made.
inline constexpr const char* kSceneGroups[] = {
    "3DBoard",
    "2DBoard",
    "2DEndGame",
    "Cash Cards",
    "2DBonusIcons",
    "3DBonusIcons",
    "Timer",
    "Timer2",
    "NumberStop",
    "Options2D",
    "EnterHighScoreDesc",
    "ShowHighScoreDesc",
    "2DDynamic",
    "Bonus3DDiscs",
    "Bonus3DCards",
};

// Wall-clock time of the set-up's phases, in milliseconds, for the benchmark and the log.
struct SSceneSetupTimes {
    double loadingScreen = 0;  // background music, loading screen and its frame
    double mediaLibrary = 0;   // the asset table: archives, decoding, textures, models, sounds
    double fonts = 0;
    double questionDatabase = 0;
    double rest = 0;  // groups, lights, spare nodes, videos, hiding
    double total = 0;
};
const SSceneSetupTimes& LastSceneSetupTimes();
