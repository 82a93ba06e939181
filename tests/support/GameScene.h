// The game's scene in a test: what the scene tests share whether they play through PlayGame or
// step one state or display by hand.
//
// HeadlessScene: the engine as the game's scene needs it, on the headless renderer at 800 x 600
// in virtual time at 24 frames a second with a fixed seed: silent sound, the media factory and
// the 3D nodes' frame hooks; at the end the scene and everything it left behind are released.
// UseShippedArchives links the built archives (GB_GAME_DATA) into a folder; without them a test
// writes a question database of its own and gives the models the scene misses stand-ins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CNode3D;

namespace testsupport {

// Links data1..4.dpk from GB_GAME_DATA into `folder` and makes them the engine's archives; false
// (and nothing done) when GB_GAME_DATA is not set.
bool UseShippedArchives(const std::filesystem::path& folder);
// A question database of one group ("[Sport][1]") with one question, as "Datafile" in the
// working folder: enough for the scene set-up.
void WriteOneQuestionDatabase();

// Gives `count` nodes of the media item `name` that have no model a plain cube under `parent`,
// named so that the frame cycle runs their callbacks (and so their effects).
void GiveStandInCubes(const char* name, int32_t count, CNode3D* parent = nullptr);

class HeadlessScene {
public:
    HeadlessScene();
    ~HeadlessScene();
    HeadlessScene(const HeadlessScene&) = delete;
    HeadlessScene& operator=(const HeadlessScene&) = delete;
    // Builds the game's scene as the game does, at the machine's performance level `level`.
    bool Build(int32_t level);

private:
    bool m_Created = false;
};

}  // namespace testsupport
