// Screens announce themselves: every screen, play state and step that changes what is shown calls
// AnnounceScreen with a short name when it first draws. People and tests learn from it which
// screen is up, and an engineer's run with a shots folder keeps a picture of each such frame,
// named by frame number and screen ("000123-frontend.png"), and beside it a picture of the same
// screen once it has settled ("000123-frontend.settled.png"): its entry effects ended, at least a
// second after it was announced. A screen replaced before it settles has no settled picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void AnnounceScreen(const char* name);

// The name last announced ("" before any).
const std::string& CurrentScreen();
// How many announcements were made in this run.
int32_t ScreenAnnouncementCount();

namespace ScreenShots {

// Keeps a screenshot of the frame of every announcement in `folder` (created when missing), and
// of the frame where that screen has settled.
void Start(const std::string& folder);
void Stop();
bool IsOn();
// The files requested so far in this run, in order.
const std::vector<std::string>& Requested();

}  // namespace ScreenShots
