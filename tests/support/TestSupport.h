// Helpers shared by the tests: scratch folders, whole-file reads and writes, the test display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh empty folder under the test program's working directory, removed by the destructor.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    const std::filesystem::path& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

// Changes the working directory for the lifetime of the object (the engine writes relative to it).
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path);
    ~WorkingDirectory();

private:
    std::filesystem::path m_Previous;
};

std::string ReadText(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Path of a program built beside the tests (build/bin/NAME).
std::string ProgramPath(const std::string& name);

// Runs a shell command; returns its exit status and puts its standard output in *output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// What a frame (ARGB pixels) holds, to tell a drawn picture from a blank or one-colour one:
// the share of pixels that are not black, in percent, and the number of distinct colours.
struct SFrameLook {
    int32_t drawnPercent = 0;
    int32_t colours = 0;
};
SFrameLook LookAt(const std::vector<uint32_t>& frame);

// The X display started for window tests (GB_TEST_DISPLAY), or empty when there is none.
std::string TestDisplay();

}  // namespace testsupport
