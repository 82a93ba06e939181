// Boots what a game test needs, and drives the game as a player would.
//
// GameSession: a scratch working folder (so User.ini, the data folder and every record file are
// the test's own), a build block and User.ini of the test's choosing, virtual time, a fixed
// random seed, the quit request cleared, fresh engine records (journal, game settings, high
// scores), silent sound, and on request the money platform attached (protocol 0, the local one,
// or a platform-sim peer on its port) and the game's environment on the headless renderer.
// Everything is put back when the session ends.
//
// InputScript: a table of input events, each at a frame number or a time on the engine clock,
// injected into g_Input through the video device's frame hook, the same place every screen's
// frame loop passes through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// The shipped build block, except that tests run windowed (key "4" = 0) on the local platform
// (key "11" = 0). Index 0 is key "1".
std::vector<uint8_t> TestBuildKeys();

struct SGameSessionOptions {
    std::vector<uint8_t> buildKeys = TestBuildKeys();
    // User.ini lines, written as "[NAME]=[VALUE]".
    std::vector<std::pair<std::string, std::string>> userKeys;
    uint32_t seed = 20261213;
    // platform-sim's port for protocols 1, 3 and 5 (0: the protocol's own).
    uint16_t platformPort = 0;
    // Attach to the platform of build key "11" when the session starts (not for boot tests,
    // which attach through CEng::Boot).
    bool attachPlatform = false;
    // Create the game's environment (CreateGameEnvironment with the game's record) on the
    // headless renderer when the session starts.
    bool createEnvironment = false;
};

// A session with the game's environment, a fixed seed and a known machine level (which also
// spares each session the renderer's speed measurement).
SGameSessionOptions EnvironmentSession(uint32_t seed, int32_t level);

class GameSession {
public:
    explicit GameSession(const std::string& name, SGameSessionOptions options = {});
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // The scratch working folder and the engine's data folder inside it.
    const std::filesystem::path& Folder() const { return m_Dir.Path(); }
    std::string DataFolder() const;
    std::string DataFile(const std::string& name) const { return DataFolder() + "/" + name; }
    // The error log's text ("" when nothing was reported).
    std::string ErrorLog() const;

    // Creates the game's environment on the headless renderer now; the result of
    // CreateGameEnvironment.
    bool CreateEnvironment();

    // Runs `frames` empty frames (BeginFrame, input cleared, EndFrame).
    void RunFrames(int32_t frames);

    // Saves the frame drawn next as a PNG under the test program's folder and returns its path
    // (for a person to look at when a test fails).
    std::string SaveNextFrame(const std::string& name);

private:
    ScratchDir m_Dir;
    std::unique_ptr<WorkingDirectory> m_WorkingDirectory;
    SGameSessionOptions m_Options;
};

// One input event of a script. `frame` >= 0 fires at that frame number counted from the
// script's start; otherwise `seconds` of engine time after the script's start.
struct SInputStep {
    enum class What { Move, LeftPress, LeftRelease, RightPress, RightRelease, Key, KeyRelease };
    int32_t frame = -1;
    double seconds = -1.0;
    What what = What::Move;
    int32_t x = 0;  // logical coordinates of mouse events
    int32_t y = 0;
    uint32_t key = 0;  // character of key events
    // Mouse events go in through the renderer's event receiver, the way the window's event
    // pump delivers them (display coordinates, scaled back by the device), instead of straight
    // into g_Input.
    bool throughWindow = false;
};

// Shorthands for the table: a left click is a press at `frame` and a release one frame later.
SInputStep MoveAt(int32_t frame, int32_t x, int32_t y);
std::vector<SInputStep> ClickAt(int32_t frame, int32_t x, int32_t y);
SInputStep KeyAt(int32_t frame, uint32_t key);
// A quick click as a mouse gives it: move, press and release all reach the window before one
// frame, through the renderer's event receiver.
std::vector<SInputStep> QuickClickAt(int32_t frame, int32_t x, int32_t y);

class InputScript {
public:
    explicit InputScript(std::vector<SInputStep> steps);
    ~InputScript();
    InputScript(const InputScript&) = delete;
    InputScript& operator=(const InputScript&) = delete;

    // True when every step has been injected.
    bool Done() const { return m_Next >= m_Steps.size(); }
    // Frames the script has seen begin.
    int32_t Frames() const { return m_Frames; }

private:
    void OnFrame();

    std::vector<SInputStep> m_Steps;
    size_t m_Next = 0;
    int32_t m_Frames = 0;
    uint64_t m_Start = 0;
    int32_t m_Hook = 0;
};

}  // namespace testsupport
