/*
 * Backs the shared test helpers with the standard library and POSIX: scratch folders and
 * working-directory changes that undo themselves in their destructors, whole-file reads and
 * writes, shell commands read through a pipe, and a coarse look at a rendered frame. Constructors
 * use the throwing filesystem calls, while destructors pass an error_code so cleanup never throws.
 */
#include "support/TestSupport.h"

#include <unistd.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace testsupport {

ScratchDir::ScratchDir(const std::string& name) {
    // The process id keeps test programs running side by side apart; remove_all first clears
    // whatever an earlier run with the same id left.
    m_Path = std::filesystem::current_path() / ("scratch-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(m_Path);
    std::filesystem::create_directories(m_Path);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& path)
    : m_Previous(std::filesystem::current_path()) {
    // m_Previous is read in the initializer, before this change, so the destructor can go back to
    // it.
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(m_Previous, ec);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string ProgramPath(const std::string& name) {
    return std::string(GB_BINARY_DIR) + "/bin/" + name;
}

int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    // Only standard output comes through the pipe; callers append 2>&1 to capture error messages
    // as well.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    // A command ended by a signal gives -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestDisplay() {
    const char* display = getenv("GB_TEST_DISPLAY");
    return display != nullptr ? display : "";
}

SFrameLook LookAt(const std::vector<uint32_t>& frame) {
    SFrameLook look;
    // An empty frame returns zeros before the division by its size.
    if (frame.empty()) {
        return look;
    }
    size_t drawn = 0;
    std::unordered_set<uint32_t> colours;
    for (const uint32_t pixel : frame) {
        // Alpha is masked off, so 0xFF000000 counts as black: pixels 0xFF000000, 0xFF0000FF,
        // 0xFF0000FF and 0xFF00FF00 give 3 * 100 / 4 = 75 percent and 3 colours, black among them.
        drawn += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
        colours.insert(pixel & 0xFFFFFFu);
    }
    look.drawnPercent = static_cast<int32_t>(drawn * 100 / frame.size());
    look.colours = static_cast<int32_t>(colours.size());
    return look;
}

}  // namespace testsupport
