// The attract videos on the television of the options screen. The attract list is read afresh
// at every choice, so an operator can change it between games without a restart.
#include "game/flow/Attract.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/assets/ModelScreen.h"
#include "engine/assets/SceneLights.h"
#include "engine/assets/VideoFrame.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"

// The first five rows are the knock that starts the sequence; after it the set settles with a
// slow side-to-side sway that dies away and a small nod, one row a frame at 24 frames a second.
const STelevisionKey kTelevisionKeys[kTelevisionKeyCount] = {
    {0.0f, 3.0f, 332.0f, 344.0f},   {0.0f, 1.0f, 335.0f, 344.0f},   {0.042f, 0.0f, 338.0f, 344.0f},
    {0.084f, 0.0f, 339.0f, 344.0f}, {0.125f, 0.0f, 340.0f, 344.0f}, {0.167f, 0.0f, 340.3f, 344.0f},
    {0.208f, 0.0f, 340.4f, 344.0f}, {0.25f, 0.1f, 340.5f, 344.0f},  {0.292f, 0.2f, 340.7f, 344.0f},
    {0.333f, 0.3f, 340.9f, 344.0f}, {0.375f, 0.4f, 341.2f, 344.0f}, {0.417f, 0.6f, 341.5f, 344.0f},
    {0.458f, 0.7f, 341.8f, 344.0f}, {0.5f, 0.9f, 342.1f, 344.0f},   {0.542f, 1.0f, 342.4f, 344.0f},
    {0.583f, 1.2f, 342.8f, 344.0f}, {0.625f, 1.4f, 343.1f, 344.0f}, {0.667f, 1.6f, 343.5f, 344.0f},
    {0.708f, 1.8f, 343.9f, 344.0f}, {0.75f, 2.0f, 344.3f, 344.0f},  {0.792f, 2.1f, 344.7f, 344.0f},
    {0.833f, 2.3f, 345.1f, 344.0f}, {0.875f, 2.5f, 345.5f, 344.0f}, {0.917f, 2.6f, 345.9f, 344.0f},
    {0.958f, 2.7f, 346.3f, 344.0f}, {1.0f, 2.8f, 346.7f, 344.0f},   {1.042f, 2.9f, 347.1f, 344.0f},
    {1.083f, 3.0f, 347.4f, 344.0f}, {1.125f, 3.1f, 347.7f, 344.0f}, {1.167f, 3.1f, 348.1f, 344.0f},
    {1.208f, 3.1f, 348.3f, 344.0f}, {1.25f, 3.1f, 348.6f, 344.0f},  {1.292f, 3.1f, 348.9f, 344.0f},
    {1.333f, 3.0f, 349.1f, 344.0f}, {1.375f, 3.0f, 349.3f, 344.0f}, {1.417f, 2.9f, 349.5f, 344.0f},
    {1.458f, 2.8f, 349.6f, 344.0f}, {1.5f, 2.7f, 349.7f, 344.0f},   {1.542f, 2.6f, 349.8f, 344.0f},
    {1.583f, 2.4f, 349.9f, 344.0f}, {1.625f, 2.3f, 349.9f, 344.0f}, {1.667f, 2.1f, 349.9f, 344.0f},
    {1.708f, 2.0f, 349.9f, 344.0f}, {1.75f, 1.8f, 349.9f, 344.0f},  {1.792f, 1.6f, 349.8f, 344.0f},
    {1.833f, 1.5f, 349.7f, 344.0f}, {1.875f, 1.3f, 349.6f, 344.0f}, {1.917f, 1.1f, 349.5f, 344.0f},
    {1.958f, 1.0f, 349.3f, 344.0f}, {2.0f, 0.8f, 349.1f, 344.0f},   {2.042f, 0.7f, 348.9f, 344.0f},
    {2.083f, 0.5f, 348.7f, 344.0f}, {2.125f, 0.4f, 348.5f, 344.0f}, {2.167f, 0.3f, 348.3f, 344.0f},
    {2.208f, 0.2f, 348.0f, 344.0f}, {2.25f, 0.1f, 347.8f, 344.0f},  {2.292f, 0.1f, 347.5f, 344.0f},
    {2.333f, 0.0f, 347.2f, 344.0f}, {2.375f, 0.0f, 347.0f, 344.0f}, {2.417f, 0.0f, 346.7f, 344.0f},
    {2.458f, 0.0f, 346.4f, 344.0f}, {2.5f, 0.0f, 346.2f, 344.0f},   {2.542f, 0.1f, 345.9f, 344.0f},
    {2.583f, 0.1f, 345.6f, 344.0f}, {2.625f, 0.2f, 345.4f, 344.0f}, {2.667f, 0.2f, 345.2f, 344.0f},
    {2.708f, 0.3f, 344.9f, 344.0f}, {2.75f, 0.4f, 344.7f, 344.0f},  {2.792f, 0.5f, 344.5f, 344.0f},
    {2.833f, 0.6f, 344.3f, 344.0f}, {2.875f, 0.7f, 344.1f, 344.0f}, {2.917f, 0.9f, 344.0f, 344.0f},
    {2.958f, 1.0f, 343.8f, 344.0f}, {3.0f, 1.1f, 343.7f, 344.0f},   {3.042f, 1.2f, 343.6f, 344.0f},
    {3.083f, 1.3f, 343.5f, 344.0f}, {3.125f, 1.4f, 343.5f, 344.0f}, {3.167f, 1.5f, 343.4f, 344.0f},
    {3.208f, 1.6f, 343.4f, 344.0f}, {3.25f, 1.7f, 343.4f, 344.0f},  {3.292f, 1.8f, 343.4f, 344.0f},
    {3.333f, 1.8f, 343.4f, 344.0f}, {3.375f, 1.9f, 343.4f, 344.0f}, {3.417f, 1.9f, 343.5f, 344.0f},
    {3.458f, 2.0f, 343.6f, 344.0f}, {3.5f, 2.0f, 343.6f, 344.0f},   {3.542f, 2.0f, 343.7f, 344.0f},
    {3.583f, 2.0f, 343.9f, 344.0f}, {3.625f, 1.9f, 344.0f, 344.0f}, {3.667f, 1.9f, 344.1f, 344.0f},
    {3.708f, 1.8f, 344.3f, 344.0f}, {3.75f, 1.8f, 344.4f, 344.0f},  {3.792f, 1.7f, 344.6f, 344.0f},
    {3.833f, 1.6f, 344.8f, 344.0f}, {3.875f, 1.6f, 344.9f, 344.0f}, {3.917f, 1.5f, 345.1f, 344.0f},
    {3.958f, 1.4f, 345.3f, 344.0f}, {4.0f, 1.3f, 345.5f, 344.0f},   {4.042f, 1.2f, 345.6f, 344.0f},
    {4.083f, 1.0f, 345.8f, 344.0f}, {4.125f, 0.9f, 346.0f, 344.0f}, {4.167f, 0.8f, 346.2f, 344.0f},
    {4.208f, 0.7f, 346.3f, 344.0f}, {4.25f, 0.6f, 346.5f, 344.0f},  {4.292f, 0.5f, 346.7f, 344.0f},
    {4.333f, 0.4f, 346.8f, 344.0f}, {4.375f, 0.4f, 346.9f, 344.0f}, {4.417f, 0.3f, 347.1f, 344.0f},
    {4.458f, 0.2f, 347.2f, 344.0f}, {4.5f, 0.1f, 347.3f, 344.0f},   {4.542f, 0.1f, 347.4f, 344.0f},
    {4.583f, 0.1f, 347.5f, 344.0f}, {4.625f, 0.0f, 347.6f, 344.0f}, {4.667f, 0.0f, 347.6f, 344.0f},
    {4.708f, 0.0f, 347.7f, 344.0f}, {4.75f, 0.0f, 347.7f, 344.0f},  {4.792f, 0.0f, 347.7f, 344.0f},
    {4.833f, 0.0f, 347.8f, 344.0f}, {4.875f, 0.1f, 347.8f, 344.0f}, {4.917f, 0.1f, 347.8f, 344.0f},
    {4.958f, 0.1f, 347.7f, 344.0f}, {5.0f, 0.2f, 347.7f, 344.0f},   {5.042f, 0.3f, 347.7f, 344.0f},
    {5.083f, 0.3f, 347.6f, 344.0f}, {5.125f, 0.4f, 347.5f, 344.0f}, {5.167f, 0.5f, 347.5f, 344.0f},
    {5.208f, 0.5f, 347.4f, 344.0f}, {5.25f, 0.6f, 347.3f, 344.0f},  {5.292f, 0.7f, 347.2f, 344.0f},
    {5.333f, 0.8f, 347.1f, 344.0f}, {5.375f, 0.8f, 347.0f, 344.0f}, {5.417f, 0.9f, 346.9f, 344.0f},
    {5.458f, 1.0f, 346.8f, 344.0f}, {5.5f, 1.0f, 346.6f, 344.0f},   {5.542f, 1.1f, 346.5f, 344.0f},
    {5.583f, 1.1f, 346.4f, 344.0f}, {5.625f, 1.2f, 346.3f, 344.0f}, {5.667f, 1.2f, 346.2f, 344.0f},
    {5.708f, 1.2f, 346.0f, 344.0f}, {5.75f, 1.2f, 345.9f, 344.0f},  {5.792f, 1.2f, 345.8f, 344.0f},
    {5.833f, 1.2f, 345.7f, 344.0f}, {5.875f, 1.2f, 345.6f, 344.0f}, {5.917f, 1.2f, 345.5f, 344.0f},
    {5.958f, 1.2f, 345.4f, 344.0f}, {6.0f, 1.2f, 345.3f, 344.0f},   {6.042f, 1.1f, 345.2f, 344.0f},
    {6.083f, 1.1f, 345.2f, 344.0f}, {6.125f, 1.0f, 345.1f, 344.0f}, {6.167f, 1.0f, 345.0f, 344.0f},
    {6.208f, 0.9f, 345.0f, 344.0f}, {6.25f, 0.9f, 344.9f, 344.0f},  {6.292f, 0.8f, 344.9f, 344.0f},
    {6.333f, 0.7f, 344.9f, 344.0f}, {6.375f, 0.7f, 344.8f, 344.0f}, {6.417f, 0.6f, 344.8f, 344.0f},
    {6.458f, 0.5f, 344.8f, 344.0f}, {6.5f, 0.5f, 344.8f, 344.0f},   {6.542f, 0.4f, 344.8f, 344.0f},
    {6.583f, 0.3f, 344.9f, 344.0f}, {6.625f, 0.3f, 344.9f, 344.0f}, {6.667f, 0.2f, 344.9f, 344.0f},
    {6.708f, 0.2f, 345.0f, 344.0f}, {6.75f, 0.1f, 345.0f, 344.0f},  {6.792f, 0.1f, 345.0f, 344.0f},
    {6.833f, 0.1f, 345.1f, 344.0f}, {6.875f, 0.0f, 345.2f, 344.0f}, {6.917f, 0.0f, 345.2f, 344.0f},
    {6.958f, 0.0f, 345.3f, 344.0f}, {7.0f, 0.0f, 345.4f, 344.0f},   {7.042f, 0.0f, 345.5f, 344.0f},
    {7.083f, 0.0f, 345.5f, 344.0f}, {7.125f, 0.0f, 345.6f, 344.0f}, {7.167f, 0.0f, 345.7f, 344.0f},
    {7.208f, 0.1f, 345.8f, 344.0f}, {7.25f, 0.1f, 345.9f, 344.0f},  {7.292f, 0.1f, 345.9f, 344.0f},
    {7.333f, 0.2f, 346.0f, 344.0f}, {7.375f, 0.2f, 346.1f, 344.0f}, {7.417f, 0.2f, 346.2f, 344.0f},
    {7.458f, 0.3f, 346.2f, 344.0f}, {7.5f, 0.3f, 346.3f, 344.0f},   {7.542f, 0.4f, 346.4f, 344.0f},
    {7.583f, 0.4f, 346.4f, 344.0f}, {7.625f, 0.5f, 346.5f, 344.0f}, {7.667f, 0.5f, 346.5f, 344.0f},
    {7.708f, 0.6f, 346.6f, 344.0f}, {7.75f, 0.6f, 346.6f, 344.0f},  {7.792f, 0.6f, 346.7f, 344.0f},
    {7.833f, 0.7f, 346.7f, 344.0f}, {7.875f, 0.7f, 346.7f, 344.0f}, {7.917f, 0.7f, 346.8f, 344.0f},
    {7.958f, 0.7f, 346.8f, 344.0f}, {8.0f, 0.8f, 346.8f, 344.0f},   {8.042f, 0.8f, 346.8f, 344.0f},
    {8.083f, 0.8f, 346.8f, 344.0f}, {8.125f, 0.8f, 346.8f, 344.0f}, {8.167f, 0.8f, 346.8f, 344.0f},
    {8.208f, 0.8f, 346.8f, 344.0f}, {8.25f, 0.8f, 346.7f, 344.0f},  {8.292f, 0.7f, 346.7f, 344.0f},
    {8.333f, 0.7f, 346.7f, 344.0f}, {8.375f, 0.7f, 346.7f, 344.0f}, {8.417f, 0.7f, 346.6f, 344.0f},
    {8.458f, 0.6f, 346.6f, 344.0f}, {8.5f, 0.6f, 346.5f, 344.0f},   {8.542f, 0.6f, 346.5f, 344.0f},
    {8.583f, 0.5f, 346.4f, 344.0f}, {8.625f, 0.5f, 346.4f, 344.0f}, {8.667f, 0.4f, 346.3f, 344.0f},
    {8.708f, 0.4f, 346.3f, 344.0f}, {8.75f, 0.3f, 346.2f, 344.0f},  {8.792f, 0.3f, 346.2f, 344.0f},
    {8.833f, 0.3f, 346.1f, 344.0f}, {8.875f, 0.2f, 346.1f, 344.0f}, {8.917f, 0.2f, 346.0f, 344.0f},
    {8.958f, 0.2f, 346.0f, 344.0f}, {9.0f, 0.1f, 345.9f, 344.0f},
};

namespace {

// The texture on the set's model that each video frame, and now and then the face picture, is
// drawn over.
constexpr const char* kScreenTexture = "tv screen.png";
// A still picture shown on the screen in place of a video frame for a fraction of a second.
constexpr const char* kEvilFace = "EvilFace.jpg";
// The frost layer that PrepareScreen lays over the screen texture, on fast machines only.
constexpr const char* kScreenFrost = "givre057.jpg";
// The 3D library's two-layer reflection: the frost glints over the picture.
constexpr int32_t kScreenMaterialType = 11;
// A video that would not open is tried again after this long, not every frame.
constexpr float kRetrySeconds = 5.0f;

// Shared with the front end through AttractState; ClearAttractState value-initialises it. Its
// video name is a fixed char buffer, always filled by snprintf, so a long name is cut short but
// stays terminated.
SAttractState g_Attract;
// The list entry picked last time, kept across front ends so that no entry plays twice running.
int32_t g_LastPick = -1;

// The set's own numbers during a game (a plain linear congruential sequence, restarted with
// every game, so a replay sees the same set).
constexpr uint32_t kInPlaySeed = 12345u;

// ResetTelevision clears only prepared and failed; the two timers and the in-play sequence outlive
// it.
struct STelevisionState {
    bool prepared = false;
    // While it runs, new video frames are not drawn, so the face picture stays on the screen.
    CTimer faceTimer;
    // Started only when a video fails to open; it holds back further tries of that same name.
    CTimer retryTimer;
    std::string failed;  // the video that would not open
    // Reseeded by ShowAttractInPlay(true), so every game's set draws the same numbers in the same
    // order.
    uint32_t inPlayRandom = kInPlaySeed;
};
STelevisionState g_Television;

// A number below n: the game's own draw in the front end, the set's own during a game.
uint32_t SetRandom(uint32_t n) {
    // TelevisionFrame returns before any draw when a game's set is hidden or pictures are off, so
    // taking the engine generator here would make the game's own draws depend on whether the set
    // is seen.
    if (!g_Attract.inPlay) {
        return CEng::Random(n);
    }
    // Each step multiplies and adds modulo 2^32; bits 16 to 30 give 0..32767, reduced modulo n, so
    // n = 250 gives 0..249. For n = 0 the result is 0 instead of a division by zero.
    g_Television.inPlayRandom = g_Television.inPlayRandom * 1103515245u + 12345u;
    return n == 0 ? 0 : ((g_Television.inPlayRandom >> 16) & 0x7FFFu) % n;
}

// Carriage return counts as blank, so lines ending in CR LF lose the CR, since getline splits on
// LF only.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only levels 0 to 32 count as fast; -1 (unknown) and anything above 32 do not. The record keeps
// the measured level, so a replay takes the same branch here.
bool FastMachine() {
    const int32_t level = GetPlatformPerformanceLevel();
    return level >= 0 && level <= 32;
}

// Marks the screen prepared even on a slow machine, so the check runs once per scene until
// ResetTelevision clears it.
void PrepareScreen(CNode3D* tv) {
    if (FastMachine()) {
        SetModelScreenLayers(tv, kScreenTexture, kScreenMaterialType, kScreenFrost, true);
    }
    g_Television.prepared = true;
}

// Opens the chosen video when the set holds another one or has played its own to the end.
void KeepChosenVideoPlaying(CVideoPlayer& video) {
    // True when the player holds a file other than the chosen one, for example after a new choice
    // or after the front end's set opened its own.
    const bool other = video.fileName != g_Attract.video;
    // The chosen video is open and still running: nothing to do this frame.
    if (!other && !video.ended && video.open) {
        return;
    }
    // With no video chosen, the player is left as it is.
    if (g_Attract.video[0] == '\0') {
        return;
    }
    // A fresh choice forgets the last failure, so even a name that failed before is tried at once.
    if (g_Attract.newVideo) {
        g_Television.failed.clear();
        g_Attract.newVideo = false;
    }
    // The same failed name waits out the retry timer: after a failure at 0 s, every frame before 5
    // s returns here, and the first frame after it tries again.
    if (g_Television.failed == g_Attract.video && !g_Television.retryTimer.HasElapsed()) {
        return;
    }
    // The player is closed before each open, whether it held another file, an ended one or
    // nothing.
    video.Close();
    // A game's set plays without sound; the front end's plays with its track.
    video.noAudio = g_Attract.inPlay;
    if (video.Open(g_Attract.video, false)) {
        video.Play();
        g_Television.failed.clear();
        g_Attract.finished = false;
    } else {
        // A missing or broken video counts as played, so the front end chooses another.
        g_Television.failed = g_Attract.video;
        g_Television.retryTimer.Start(kRetrySeconds);
        g_Attract.finished = true;
    }
}

}  // namespace

// The one shared state; callers read and change it through this reference.
SAttractState& AttractState() {
    return g_Attract;
}

// Resets the choice, the flags and the set's preparation; the last pick, the timers and the
// in-play sequence are kept.
void ClearAttractState() {
    g_Attract = {};
    ResetTelevision();
}

// A missing or unreadable file gives an empty list. Lines keep their order and duplicates stay;
// blank-only lines are dropped.
std::vector<std::string> ReadAttractList(const std::string& path) {
    std::vector<std::string> names;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (file && std::getline(file, line)) {
        // Cut to the limit before trimming, so leading blanks count toward the limit.
        if (line.size() > kAttractLineLimit) {
            line.resize(kAttractLineLimit);
        }
        size_t first = 0;
        size_t last = line.size();
        while (first < last && IsBlank(line[first])) {
            ++first;
        }
        while (last > first && IsBlank(line[last - 1])) {
            --last;
        }
        if (last > first) {
            names.push_back(line.substr(first, last - first));
        }
    }
    return names;
}

// Every draw here comes from the engine generator, so the choice is part of what a record repeats.
void ChooseAttractVideo() {
    std::vector<std::string> names =
        ReadAttractList(std::string(CEng::DataFolder()) + "/" + kAttractListFile);
    // With an empty list the game's own video is added without a draw; otherwise one draw below
    // 100 adds it when it falls under 25.
    if (names.empty() || CEng::Random(100) < 25) {
        names.emplace_back(kAttractVideo);
    }
    // Redrawn until it differs from the last pick, but only with two or more names. With names a
    // and b and a last pick of 1, draws repeat until one gives 0. The last pick is an index, so
    // after the list is edited it may stand for another name.
    int32_t pick = static_cast<int32_t>(CEng::Random(static_cast<uint32_t>(names.size())));
    while (names.size() >= 2 && pick == g_LastPick) {
        pick = static_cast<int32_t>(CEng::Random(static_cast<uint32_t>(names.size())));
    }
    g_LastPick = pick;
    std::snprintf(g_Attract.video, sizeof g_Attract.video, "%s",
                  names[static_cast<size_t>(pick)].c_str());
    // Makes KeepChosenVideoPlaying drop any failure mark and open this name.
    g_Attract.newVideo = true;
    g_Attract.finished = false;
}

void ShowAttractInPlay(bool on) {
    // Leaving play clears both flags, so TelevisionFrame darkens the set until the front end makes
    // it active again.
    if (!on) {
        g_Attract.active = false;
        g_Attract.inPlay = false;
        // Closed now: the front end's set opens its own video with its sound track.
        if (CVideoPlayer* video = FindVideo("TV-Video", 0)) {
            video->Close();
        }
        return;
    }
    g_Attract.inPlay = true;
    // Restarted before the draw below, so each game picks from the same sequence.
    g_Television.inPlayRandom = kInPlaySeed;
    std::vector<std::string> names =
        ReadAttractList(std::string(CEng::DataFolder()) + "/" + kAttractListFile);
    // The front end may show the game's own video besides the list's.
    if (std::find(names.begin(), names.end(), kAttractVideo) == names.end()) {
        names.emplace_back(kAttractVideo);
    }
    // The next one: another than the front end's when the list has another.
    std::vector<size_t> others;
    // Indices of every name other than the one now chosen: with names a, b and the game's own and
    // a current choice of a, the candidates are 1 and 2 and one draw below 2 picks between them.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != g_Attract.video) {
            others.push_back(i);
        }
    }
    // When no other name exists, index 0 is taken, which may be the current name again.
    const size_t pick =
        others.empty() ? 0 : others[SetRandom(static_cast<uint32_t>(others.size()))];
    std::snprintf(g_Attract.video, sizeof g_Attract.video, "%s", names[pick].c_str());
    g_Attract.newVideo = true;
    g_Attract.finished = false;
    g_Attract.active = true;
}

// The key timer starts at zero, so the first Update applies row 0 at once.
void CTelevisionControl::Start() {
    m_Grabbed = false;
    m_Row = 0;
    m_KeyTimer.Start(0.0f);
}

// A press in the grab rectangle takes hold of the set; while held, drags turn it; otherwise it
// follows the key rows.
void CTelevisionControl::Update() {
    CNode3D* tv = FindNode3D("TV", 0);
    if (g_Input.left.pressed != 0) {
        const int32_t x = g_Input.left.pressX;
        const int32_t y = g_Input.left.pressY;
        if (x >= kTelevisionGrabLeft && x <= kTelevisionGrabRight && y >= kTelevisionGrabTop &&
            y <= kTelevisionGrabBottom) {
            // A quick click lets go in the frame it grabs; a cabinet's release leaves the
            // button held, and its drag goes on.
            m_Grabbed = g_Input.left.released == 0 || g_Input.left.down != 0;
            // The press point is where the first drag's movement is measured from.
            m_LastX = x;
            m_LastY = y;
        }
    } else if (g_Input.left.released != 0) {
        m_Grabbed = false;
    } else if (g_Input.mouseMoved != 0 && m_Grabbed) {
        if (tv != nullptr) {
            const CNode3D::Vec3 turn = tv->GetRotation();
            const float x = std::clamp(turn[0] - static_cast<float>(g_Input.mouseY - m_LastY),
                                       kTelevisionMinX, kTelevisionMaxX);
            const float y = std::clamp(turn[1] - static_cast<float>(g_Input.mouseX - m_LastX),
                                       kTelevisionMinY, kTelevisionMaxY);
            tv->SetRotation(x, y, turn[2]);
        }
        // Kept up to date even without a set node, so the next drag measures from here.
        m_LastX = g_Input.mouseX;
        m_LastY = g_Input.mouseY;
    }
    // While held, the sequence pauses at its row; after a release it resumes there and overwrites
    // the dragged turn.
    if (m_Grabbed || !m_KeyTimer.HasElapsed()) {
        return;
    }
    // The seconds column is each row's time from the sequence start; the wait before the next row
    // is the difference, never negative. Row 2 at 0.042 to row 3 at 0.084 waits 0.042 s; rows 0
    // and 1 both sit at 0, so row 1 follows on the next call.
    const STelevisionKey& key = kTelevisionKeys[m_Row];
    if (tv != nullptr) {
        tv->SetRotation(key.x, key.y, key.z);
    }
    if (++m_Row < kTelevisionKeyCount) {
        m_KeyTimer.Start(std::max(0.0f, kTelevisionKeys[m_Row].seconds - key.seconds));
    } else {
        m_Row = 0;
        // After the last row the knock starts again after one second plus a draw from the engine
        // generator.
        m_KeyTimer.Start(1.0f + CEng::RandomFloat(3.0f, 0));
    }
}

// Always returns true; a call with a second node is a physics contact and is ignored.
bool TelevisionFrame(CNode3D* node, CNode3D* other) {
    if (other != nullptr || node == nullptr) {
        return true;  // a physics contact, not a frame
    }
    CVideoPlayer* video = FindVideo("TV-Video", 0);
    // A game without pictures (the simulator) has no set to look at.
    const bool unseen = g_Attract.inPlay && (g_VideoDevice.PicturesOff() || !node->IsVisible());
    if (!g_Attract.active || unseen) {
        // Out of the front end the set is dark and its sound track silent.
        if (video != nullptr && video->open) {
            video->Close();
        }
        return true;
    }
    // Prepared on the first frame the set is active and seen.
    if (!g_Television.prepared) {
        PrepareScreen(node);
    }
    if (video == nullptr) {
        return true;
    }
    KeepChosenVideoPlaying(*video);
    if (video->playing) {
        video->Update();
    }
    // On each new frame, if no face is showing, a draw below 35 that falls on 0 shows the face for
    // 0.125 to 0.374 s (0.125 plus up to 249 ms). Frames arriving meanwhile are marked seen but
    // not drawn.
    if (video->newFrame) {
        if (g_Television.faceTimer.HasElapsed()) {
            if (SetRandom(35) == 0) {
                ShowPictureOnModel(node, kScreenTexture, kEvilFace);
                g_Television.faceTimer.Start(0.125f + static_cast<float>(SetRandom(250)) / 1000.0f);
            } else {
                ShowVideoFrameOnModel(node, kScreenTexture, *video);
            }
        }
        video->newFrame = false;
    }
    // While a video is open, finished follows its end; with none open it keeps its last value,
    // which is true after a failed open.
    if (video->open) {
        g_Attract.finished = video->ended;
    }
    // The set's light is out during a game.
    if (!g_Attract.inPlay && !g_Attract.finished && CEng::Random(2) == 0) {
        GameSceneLights().SetAmbientColour("TV", "#1", 0.3f + CEng::RandomFloat(0.3f, 0),
                                           0.3f + CEng::RandomFloat(0.3f, 0),
                                           0.3f + CEng::RandomFloat(0.3f, 0), 1.0f);
    }
    return true;
}

// The next active frame prepares the screen again, and a name that failed opens at once.
void ResetTelevision() {
    g_Television.prepared = false;
    g_Television.failed.clear();
}

// Draws the player's current frame on every call, new or not; always returns true.
bool FullScreenVideoFrame(CNode2D* node) {
    CVideoPlayer* video = FindVideo("FullScreenVideo#2", 0);
    if (node == nullptr || video == nullptr) {
        return true;
    }
    if (video->playing) {
        video->Update();
    }
    ShowVideoFrame(node, *video);
    return true;
}
