// Message boxes: a window's handler when one is installed, else standard error.
#include "engine/core/MessageBox.h"

#include <cstdio>

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

void ShowMessageBox(const char* caption, const char* text) {
    if (Handler()) {
        Handler()(caption != nullptr ? caption : "", text != nullptr ? text : "");
        return;
    }
    fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    fflush(stderr);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}
