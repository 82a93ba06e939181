// CInput: the mouse, button and key record that screens read directly each frame.
//
// The video device feeds it from the renderer's events (or from its window on the plain-window
// kinds). Screens read the fields, act on the events of the frame and call ClearEvents; a screen
// change calls Flush. One global instance, g_Input.
#pragma once

#include <cstdint>
#include <functional>

class CInput {
public:
    // Button record, the same layout for the left and the right button.
    struct Button {
        uint8_t pressed = 0;  // a press waiting to be consumed
        int32_t pressX = 0;
        int32_t pressY = 0;
        uint8_t down = 0;  // held
        int32_t startX = 0;
        int32_t startY = 0;
        int32_t presses = 0;
        uint8_t released = 0;
        int32_t releases = 0;
        // Tick count at the press; the release subtracts its tick count, leaving minus the
        // held time in milliseconds.
        int32_t time = 0;
    };

    uint8_t mouseMoved = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    Button left;
    Button right;
    uint8_t key = 0;
    uint8_t keyDown = 0;
    int32_t keyPresses = 0;
    uint8_t keyReleased = 0;
    int32_t keyReleases = 0;
    uint8_t shift = 0;
    uint8_t control = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

    enum class MouseEvent { Move, LeftPress, LeftRelease, RightPress, RightRelease };

    // Records one mouse event at (x, y) in logical coordinates.
    void OnMouse(MouseEvent event, int32_t x, int32_t y);
    // Records one key event; `character` is the event's character (its low byte is kept).
    void OnKey(uint32_t character, bool pressed, bool shiftDown, bool controlDown);

    // Clears the whole record except origin and scale, and drops the window's pending mouse and
    // key events.
    void Flush();
    // Clears the events of the frame; counters, positions and held states stay.
    void ClearEvents();
    // The window's events of a new frame begin (the video device calls it before it reads
    // them): a press of an earlier frame is no longer one of this frame's.
    void NewFrame();

    // The money platform's protocol number decides the release rule: on a cabinet (not 0) a
    // left or right release leaves the press set until ClearEvents. Without a cabinet a release
    // clears the press, unless the press came in the same frame: then the press stays until
    // ClearEvents, so that a click whose press and release reach the window together is seen.
    using ProtocolQuery = std::function<int32_t()>;
    static void SetProtocolQuery(ProtocolQuery query);

    // Called by Flush to drop pending window events (installed by the video device).
    using PendingEventDrop = std::function<void()>;
    static void SetPendingEventDrop(PendingEventDrop drop);

private:
    void Release(Button& button);
    // Per button: a press arrived in this frame (since NewFrame or ClearEvents).
    bool m_LeftPressThisFrame = false;
    bool m_RightPressThisFrame = false;
};

extern CInput g_Input;
