// The message-box layer. With a window the video device installs a handler that shows a real
// dialog; without one (no display, or standard input not a terminal) the caption and text go to
// standard error and the call returns at once, so a headless run or CI never blocks.
#pragma once

#include <functional>

// Shows a box with one OK button; returns when it is dismissed (or at once without a window).
void ShowMessageBox(const char* caption, const char* text);

// Installs the handler that shows boxes in a window; an empty function restores the default.
using MessageBoxHandler = std::function<void(const char* caption, const char* text)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
