// Input record: event rules for buttons and keys.
#include "engine/video/Input.h"

#include "engine/core/EngineClock.h"

CInput g_Input;

namespace {
CInput::ProtocolQuery& Protocol() {
    static CInput::ProtocolQuery query;
    return query;
}
CInput::PendingEventDrop& EventDrop() {
    static CInput::PendingEventDrop drop;
    return drop;
}
}  // namespace

void CInput::SetProtocolQuery(ProtocolQuery query) {
    Protocol() = std::move(query);
}
void CInput::SetPendingEventDrop(PendingEventDrop drop) {
    EventDrop() = std::move(drop);
}

void CInput::OnMouse(MouseEvent event, int32_t x, int32_t y) {
    Button* button = nullptr;
    switch (event) {
        case MouseEvent::Move:
            mouseX = x;
            mouseY = y;
            mouseMoved = 1;
            return;
        case MouseEvent::LeftPress:
        case MouseEvent::RightPress:
            button = event == MouseEvent::LeftPress ? &left : &right;
            button->presses += 1;
            button->down = 1;
            button->pressed = 1;
            button->released = 0;
            button->startX = mouseX;
            button->startY = mouseY;
            button->pressX = x;
            button->pressY = y;
            button->time = static_cast<int32_t>(EngineClock::TickCount());
            (button == &left ? m_LeftPressThisFrame : m_RightPressThisFrame) = true;
            return;
        case MouseEvent::LeftRelease:
            Release(left);
            return;
        case MouseEvent::RightRelease:
            Release(right);
            return;
    }
}

void CInput::Release(Button& button) {
    button.releases += 1;
    button.released = 1;
    const int32_t protocol = Protocol() ? Protocol()() : 0;
    if (protocol == 0) {
        // Without a cabinet the release ends the click at once; a cabinet's touch screen sends
        // the release immediately after the press, so there the press stays for the frame.
        // A mouse click or a tap can do the same here: the window's events of a frame are read
        // together, so a press released before the frame began would otherwise never be seen.
        const bool pressThisFrame = &button == &left ? m_LeftPressThisFrame : m_RightPressThisFrame;
        button.down = 0;
        if (!pressThisFrame) {
            button.pressed = 0;
        }
        button.startX = 0;
        button.startY = 0;
    }
    button.time -= static_cast<int32_t>(EngineClock::TickCount());
}

void CInput::OnKey(uint32_t character, bool pressed, bool shiftDown, bool controlDown) {
    key = static_cast<uint8_t>(character & 0xFFu);
    shift = shiftDown ? 1 : 0;
    control = controlDown ? 1 : 0;
    if (pressed) {
        keyPresses += 1;
        keyDown = 1;
        keyReleased = 0;
    } else {
        keyReleases += 1;
        keyDown = 0;
        keyReleased = 1;
    }
}

void CInput::Flush() {
    const int32_t keepOriginX = originX;
    const int32_t keepOriginY = originY;
    const float keepScaleX = scaleX;
    const float keepScaleY = scaleY;
    *this = CInput();
    originX = keepOriginX;
    originY = keepOriginY;
    scaleX = keepScaleX;
    scaleY = keepScaleY;
    if (EventDrop()) {
        EventDrop()();
    }
}

void CInput::NewFrame() {
    m_LeftPressThisFrame = false;
    m_RightPressThisFrame = false;
}

void CInput::ClearEvents() {
    mouseMoved = 0;
    left.pressed = 0;
    left.released = 0;
    right.pressed = 0;
    right.released = 0;
    m_LeftPressThisFrame = false;
    m_RightPressThisFrame = false;
    keyDown = 0;
    keyReleased = 0;
}
