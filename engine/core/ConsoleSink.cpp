/*
 * Formats printf-style lines into a 2048-byte buffer and hands them to one process-wide sink set
 * by SetConsoleSink. Longer lines are cut, and with no sink they are dropped before formatting.
 */
#include "engine/core/ConsoleSink.h"

#include <cstdarg>
#include <cstdio>

namespace {
ConsoleSink& Sink() {
    static ConsoleSink sink;
    return sink;
}
}  // namespace

void ConsolePrint(const char* format, ...) {
    if (!Sink() || format == nullptr) {
        return;
    }
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Sink()(line);
}

void SetConsoleSink(ConsoleSink sink) {
    Sink() = std::move(sink);
}
