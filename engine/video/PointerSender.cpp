// The plain pointer sender: actions go straight into the input record.
#include "engine/video/PointerSender.h"

#include "engine/video/Input.h"

namespace {

class CInputRecordSender final : public CPointerSender {
public:
    // Each action maps one to one onto the input record's mouse event at the given logical point;
    // nothing here can fail, so the result is always true.
    bool Send(Action action, int32_t x, int32_t y) override {
        switch (action) {
            case Action::Move:
                g_Input.OnMouse(CInput::MouseEvent::Move, x, y);
                break;
            case Action::LeftPress:
                g_Input.OnMouse(CInput::MouseEvent::LeftPress, x, y);
                break;
            case Action::LeftRelease:
                g_Input.OnMouse(CInput::MouseEvent::LeftRelease, x, y);
                break;
        }
        return true;
    }
    const char* Name() const override { return "input record"; }
    const std::string& Failure() const override { return m_NoFailure; }

private:
    // Stays empty for the object's life, so Failure() always reports a working sender and this
    // sender never asks the engine to quit.
    const std::string m_NoFailure;
};

}  // namespace

std::unique_ptr<CPointerSender> MakeInputRecordSender() {
    return std::make_unique<CInputRecordSender>();
}
