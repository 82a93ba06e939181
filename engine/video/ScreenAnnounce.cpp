// Screen announcements and the screenshots of an engineer's run.
#include "engine/video/ScreenAnnounce.h"

#include <cstdio>
#include <filesystem>

#include "engine/video/VideoDevice.h"

namespace {

struct SAnnouncements {
    std::string current;
    int32_t count = 0;
    std::string folder;
    std::vector<std::string> requested;
};

SAnnouncements& State() {
    static SAnnouncements state;
    return state;
}

// Names become file names: letters, digits, '-' and '_' are kept, anything else is '_'.
std::string FileSafe(const char* name) {
    std::string safe;
    for (const char* c = name; *c != '\0' && safe.size() < 64; ++c) {
        const bool keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                          (*c >= '0' && *c <= '9') || *c == '-' || *c == '_';
        safe.push_back(keep ? *c : '_');
    }
    return safe.empty() ? std::string("screen") : safe;
}

}  // namespace

void AnnounceScreen(const char* name) {
    SAnnouncements& state = State();
    state.current = name != nullptr ? name : "";
    ++state.count;
    if (!state.folder.empty()) {
        char file[96];
        snprintf(file, sizeof file, "%06d-%s.png", g_VideoDevice.FrameCounter(),
                 FileSafe(state.current.c_str()).c_str());
        const std::string path = state.folder + "/" + file;
        g_VideoDevice.RequestScreenshot(path.c_str());
        state.requested.push_back(path);
    }
}

const std::string& CurrentScreen() {
    return State().current;
}

int32_t ScreenAnnouncementCount() {
    return State().count;
}

namespace ScreenShots {

void Start(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    State().folder = folder;
    State().requested.clear();
}

void Stop() {
    State().folder.clear();
}

bool IsOn() {
    return !State().folder.empty();
}

const std::vector<std::string>& Requested() {
    return State().requested;
}

}  // namespace ScreenShots
