// The attract side of the front end: which attract video the television plays, the television
// itself (its keyframed sway, dragging it by hand, its per-frame behaviour with the video, the
// evil face and the flickering light), and the full-screen video node's callback.
//
// The attract state is shared: the front end sets it, play clears its active flag when a game
// starts, and the television's per-frame callback reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/services/Timer.h"

class CNode2D;
class CNode3D;

// The attract list: video file names, one a line, in the data folder.
inline constexpr const char* kAttractListFile = "attractlist.txt";
// The game's own attract video, beside the program.
inline constexpr const char* kAttractVideo = "Attract/Attract.avi";
// Lines of the list longer than this are cut.
inline constexpr size_t kAttractLineLimit = 511;

struct SAttractState {
    bool active = false;
    bool newVideo = false;
    bool finished = false;
    // During a game the set in the scene plays on without its sound track, and its decoration
    // draws from a generator of its own, never the game's.
    bool inPlay = false;
    char video[256] = {};  // the chosen video's file name
};
SAttractState& AttractState();
// Clears the attract state (no video chosen, nothing playing).
void ClearAttractState();

// The video names of a list file: every line, cut to kAttractLineLimit characters and stripped
// of blanks at both ends, that is not empty. A missing file gives none.
std::vector<std::string> ReadAttractList(const std::string& path);
// Chooses the next attract video from the data folder's list (the game's own video added when
// the list is empty, and at random one time in four), never the same entry twice in a row when
// there is a choice, and sets it in the attract state.
void ChooseAttractVideo();
// A game starts (`on`) or has ended: the television in the scene shows the attract video after
// the one the front end showed, chosen without the game's random numbers so that the game's
// draws stay as they were; at the end it goes dark.
void ShowAttractInPlay(bool on);

// The television's sway: seconds from the sequence's start, then its rotation about x, y, z.
struct STelevisionKey {
    float seconds;
    float x;
    float y;
    float z;
};
inline constexpr size_t kTelevisionKeyCount = 218;
extern const STelevisionKey kTelevisionKeys[kTelevisionKeyCount];

// Where the television is grabbed (design coordinates, inclusive), and how far a drag turns it.
inline constexpr int32_t kTelevisionGrabLeft = 0;
inline constexpr int32_t kTelevisionGrabTop = 150;
inline constexpr int32_t kTelevisionGrabRight = 300;
inline constexpr int32_t kTelevisionGrabBottom = 450;
inline constexpr float kTelevisionMinX = 0.0f;
inline constexpr float kTelevisionMaxX = 56.0f;
inline constexpr float kTelevisionMinY = 325.0f;
inline constexpr float kTelevisionMaxY = 359.0f;

// The television on the options screen: it sways by the keyframe table while nobody holds it,
// and a player can grab it and turn it with the mouse within its limits.
class CTelevisionControl {
public:
    // Starts the sway from its first row.
    void Start();
    // One idle frame: the frame's mouse events from g_Input (a press in the grab area grabs,
    // a release lets go, a move turns the held set), then the sway while it is not held.
    void Update();
    bool Grabbed() const { return m_Grabbed; }

private:
    bool m_Grabbed = false;
    int32_t m_LastX = 0;
    int32_t m_LastY = 0;
    size_t m_Row = 0;
    CTimer m_KeyTimer;
};

// The television's per-frame callback (the "TV" model): while the attract state is active it
// plays the chosen video on the set's screen, now and then shows the evil face instead, and
// flickers the "TV" light. Always kept.
bool TelevisionFrame(CNode3D* node, CNode3D* other);
// Forgets what the television found on its first use (a new scene).
void ResetTelevision();

// Per-frame callback of the full-screen video node ("FullScreenVideo#1"): shows each new frame
// of its video ("FullScreenVideo#2").
bool FullScreenVideoFrame(CNode2D* node);
