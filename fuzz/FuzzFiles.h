// Shared by the media fuzz targets: each input is written to a file and loaded through the
// engine's loaders on the headless video device, as the game loads its assets.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzfiles {

// A file of this process under /tmp with the given ending, removed by the destructor.
class InputFile {
public:
    InputFile(const char* name, const char* ending, const uint8_t* data, size_t size)
        : m_Path("/tmp/fuzz_" + std::string(name) + "." + std::to_string(getpid()) + ending) {
        if (FILE* file = std::fopen(m_Path.c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    }
    ~InputFile() { unlink(m_Path.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    const char* Path() const { return m_Path.c_str(); }

private:
    std::string m_Path;
};

}  // namespace fuzzfiles
