// The in-game display: help icons and counts, the points drums, timers and the number stop.
#pragma once

// Builds the display's items during the scene set-up, with its frame callback and the groups
// "Timer", "Timer2" and "NumberStop".
void BuildInGameDisplay();
