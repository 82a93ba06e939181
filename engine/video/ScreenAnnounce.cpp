// Screen announcements and the screenshots of an engineer's run.
#include "engine/video/ScreenAnnounce.h"

#include <cstdio>
#include <filesystem>

#include "engine/core/EngineClock.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"

namespace {

// A screen has settled when the effects that bring it in have ended, but no sooner than a
// second after it was announced and no later than two and a half: effects longer than an entry
// (a slow growth behind the table, a pulse without end) are not waited for, and a screen that
// never stands still (the options screen's lights and sign) is taken at the latest.
constexpr uint64_t kSettleLeast = EngineClock::kFrequency;
constexpr uint64_t kSettleMost = 5 * EngineClock::kFrequency / 2;
constexpr float kEntryEffectSeconds = 2.5f;

struct SAnnouncements {
    std::string current;
    int32_t count = 0;
    std::string folder;
    std::vector<std::string> requested;
    // The settled picture still owed for the screen announced last ("" when none is owed).
    std::string settledPath;
    uint64_t announcedAt = 0;
    int32_t settleHook = 0;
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

// Whether a node of the active layer is still coming in: an effect of entry length that will end.
bool EntryEffectsRunning() {
    const CPointerList<CNode2D>* layer = g_VideoDevice.Layer(g_VideoDevice.ActiveLayer());
    if (layer == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < layer->Count(); ++i) {
        const CNode2D* node = layer->Get(i);
        if (node == nullptr || !node->IsVisible()) {
            continue;
        }
        for (const auto& effect : node->Effects()) {
            if (effect->loop == 0 && effect->duration <= kEntryEffectSeconds &&
                !effect->IsFinished()) {
                return true;
            }
        }
    }
    return false;
}

void Request(const std::string& path) {
    g_VideoDevice.RequestScreenshot(path.c_str());
    State().requested.push_back(path);
}

// Once a frame, before the frame is drawn: the owed settled picture is taken with this frame.
void TakeSettledShot(int32_t /*frame*/) {
    SAnnouncements& state = State();
    if (state.settledPath.empty()) {
        return;
    }
    const uint64_t age = EngineClock::Now() - state.announcedAt;
    if (age < kSettleLeast || (age < kSettleMost && EntryEffectsRunning())) {
        return;
    }
    Request(state.settledPath);
    state.settledPath.clear();
}

}  // namespace

void AnnounceScreen(const char* name) {
    SAnnouncements& state = State();
    state.current = name != nullptr ? name : "";
    ++state.count;
    if (!state.folder.empty()) {
        char file[96];
        const std::string safe = FileSafe(state.current.c_str());
        const int32_t frame = g_VideoDevice.FrameCounter();
        snprintf(file, sizeof file, "%06d-%s.png", frame, safe.c_str());
        Request(state.folder + "/" + file);
        // Beside it, the same screen once settled: "000123-frontend.settled.png" sorts right
        // after "000123-frontend.png". A screen that gives way before it settles owes none.
        snprintf(file, sizeof file, "%06d-%s.settled.png", frame, safe.c_str());
        state.settledPath = state.folder + "/" + file;
        state.announcedAt = EngineClock::Now();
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
    SAnnouncements& state = State();
    state.folder = folder;
    state.requested.clear();
    state.settledPath.clear();
    if (state.settleHook == 0) {
        state.settleHook = g_VideoDevice.AddFrameHook(TakeSettledShot);
    }
}

void Stop() {
    SAnnouncements& state = State();
    state.folder.clear();
    state.settledPath.clear();
    if (state.settleHook != 0) {
        g_VideoDevice.RemoveFrameHook(state.settleHook);
        state.settleHook = 0;
    }
}

bool IsOn() {
    return !State().folder.empty();
}

const std::vector<std::string>& Requested() {
    return State().requested;
}

}  // namespace ScreenShots
