// Lines the engine prints on the developer console ("Audio device, DirectSound." and the like).
// The console installs the sink when it exists; until then lines are dropped.
#pragma once

#include <functional>

void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

using ConsoleSink = std::function<void(const char* line)>;
void SetConsoleSink(ConsoleSink sink);
