// CPointerSender: where an input source (the automatic player) sends its pointer actions.
//
// The plain sender writes them into the input record g_Input, in the frame they are sent. The
// X sender (XTestSender.h) hands them to the X server as real input events for the game's
// window, so that they travel the whole way a mouse's do: the server, the renderer's event
// pump, the coordinate scaling and the input record, arriving one frame or more later.
// Coordinates are logical (the game's design coordinates), as in g_Input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CPointerSender {
public:
    enum class Action { Move, LeftPress, LeftRelease };

    virtual ~CPointerSender() = default;
    // False when the action could not be sent.
    virtual bool Send(Action action, int32_t x, int32_t y) = 0;
    // What the sender is, for messages ("input record", "X test events").
    virtual const char* Name() const = 0;
    // Why sending failed for good (the sender reported it and asked the engine to quit: a
    // player whose clicks go nowhere would wait for ever); empty while it works.
    virtual const std::string& Failure() const = 0;
};

// Writes straight into g_Input.
std::unique_ptr<CPointerSender> MakeInputRecordSender();
