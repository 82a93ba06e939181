// Console view on the 3D library's GUI, key handling, and the services its commands use.
#include "engine/services/ConsoleView.h"

#include <string>

#include "engine/core/Eng.h"
#include "engine/services/Console.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

// The device is set by CreateEngineConsole and is null when no console is built, which makes
// DestroyEngineConsole a no-op. The window, list and edit pointers stay null on plain-window kinds
// or when the GUI window cannot be made, so every function below checks them before use.
struct View {
    CVideoDevice* device = nullptr;
    irr::gui::IGUIWindow* window = nullptr;
    irr::gui::IGUIListBox* list = nullptr;
    irr::gui::IGUIEditBox* edit = nullptr;
};

// A function-local static holds the view's one shared state; DestroyEngineConsole resets it to an
// empty View.
View& V() {
    static View view;
    return view;
}

// Console texts are Latin-1, whose codes are the first 256 of the wide character set.
std::wstring Wide(const std::string& text) {
    // Iterating as unsigned char keeps bytes 128 to 255 from sign-extending into negative wide
    // codes, so 0xE9 becomes L'\xE9'.
    std::wstring wide;
    for (unsigned char c : text) {
        wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

// This is the reverse of Wide: codes 256 and above become '?', and a null pointer gives an empty
// string.
std::string Narrow(const wchar_t* text) {
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text) {
        narrow.push_back(*text < 256 ? static_cast<char>(*text) : '?');
    }
    return narrow;
}

// Shown one frame after Escape, so the picture kept for "savescreen" is of the game alone.
bool ShowWindowAfterCapture() {
    // Focusing the edit box sends typed keys straight to it once the window shows.
    if (V().window != nullptr) {
        V().window->setVisible(true);
        RendererGui(*V().device)->setFocus(V().edit);
    }
    return false;
}

void SetVisible(bool visible) {
    View& v = V();
    if (visible) {
        // Opening always requests a picture first. On the GUI kind, the window is shown by the
        // post-frame callback, so the requested frame does not contain it. Hiding takes effect at
        // once.
        v.device->RequestScreenshot(nullptr);
        if (v.window != nullptr) {
            v.device->TogglePostFrameCallback(ShowWindowAfterCapture);
        }
    } else if (v.window != nullptr) {
        v.window->setVisible(false);
    }
}

void AppendLine(const std::string& line) {
    View& v = V();
    if (v.list != nullptr) {
        // Dropping the oldest items before adding one keeps the list at kKeptLines. For example,
        // at 1000 items item 0 goes and the new line becomes item 999. Selecting the new item
        // marks the latest line.
        while (v.list->getItemCount() >= Console::kKeptLines) {
            v.list->removeItem(0);
        }
        const irr::s32 index = static_cast<irr::s32>(v.list->addItem(Wide(line).c_str()));
        v.list->setSelected(index);
    }
}

// Writes the last frame the device kept. An empty frame (no picture taken yet) or a missing driver
// gives false, and the image is dropped whatever the write returns.
bool WriteScreenshot(const std::string& path) {
    CVideoDevice& device = *V().device;
    const auto& pixels = device.LastFrame();
    if (pixels.empty() || RendererDriver(device) == nullptr) {
        return false;
    }
    const irr::core::dimension2d<irr::u32> size(static_cast<irr::u32>(device.LastFrameWidth()),
                                                static_cast<irr::u32>(device.LastFrameHeight()));
    irr::video::IImage* image = RendererDriver(device)->createImageFromData(
        irr::video::ECF_A8R8G8B8, size, const_cast<uint32_t*>(pixels.data()), false, false);
    if (image == nullptr) {
        return false;
    }
    const bool written = RendererDriver(device)->writeImageToFile(image, path.c_str());
    image->drop();
    return written;
}

void RecallHistory(bool up) {
    // On plain-window kinds there is no edit box, so only the console's history order moves.
    const std::string entry = up ? Console::HistoryUp() : Console::HistoryDown();
    if (V().edit != nullptr) {
        V().edit->setText(Wide(entry).c_str());
    }
}

// Sees every event before the game's input record.
bool FilterEvent(const irr::SEvent& event, bool* used) {
    // Escape toggles the console whether or not it shows. While it is hidden, every other event
    // passes on untouched.
    View& v = V();
    if (event.EventType == irr::EET_KEY_INPUT_EVENT && event.KeyInput.PressedDown &&
        event.KeyInput.Key == irr::KEY_ESCAPE) {
        Console::Toggle();
        *used = true;
        return true;
    }
    if (!Console::IsVisible()) {
        return false;
    }
    if (event.EventType == irr::EET_GUI_EVENT && v.edit != nullptr &&
        event.GUIEvent.Caller == v.edit &&
        event.GUIEvent.EventType == irr::gui::EGET_EDITBOX_ENTER) {
        // The edit box is cleared before Submit, so a command that prints or hides the console
        // finds an empty line.
        const std::string line = Narrow(v.edit->getText());
        v.edit->setText(L"");
        Console::Submit(line);
        *used = true;
        return true;
    }
    // Non-key GUI and mouse events still pass on, so the window's own widgets keep working.
    if (event.EventType != irr::EET_KEY_INPUT_EVENT) {
        return false;
    }
    // While the console shows, keys are the console's: the game's record never sees them.
    *used = false;
    // Key releases are swallowed with *used left false, as are keys the GUI edit box handles
    // itself on the GUI kind.
    if (!event.KeyInput.PressedDown) {
        return true;
    }
    switch (event.KeyInput.Key) {
        case irr::KEY_UP:
            RecallHistory(true);
            *used = true;
            return true;
        case irr::KEY_DOWN:
            RecallHistory(false);
            *used = true;
            return true;
        default:
            break;
    }
    if (v.window == nullptr) {
        // Plain-window kinds: the console's own typed line.
        switch (event.KeyInput.Key) {
            case irr::KEY_RETURN:
                Console::Enter();
                break;
            case irr::KEY_BACK:
                Console::Backspace();
                break;
            default:
                // Only printable Latin-1 codes are typed; control characters and wider codes are
                // dropped.
                if (event.KeyInput.Char >= 32 && event.KeyInput.Char < 256) {
                    Console::TypeCharacter(static_cast<char>(event.KeyInput.Char));
                }
                break;
        }
        *used = true;
    }
    return true;
}

}  // namespace

bool CreateEngineConsole(CVideoDevice& device) {
    // Destroying first makes a second call rebuild the console instead of stacking a second window
    // and filter.
    DestroyEngineConsole();
    View& v = V();
    v.device = &device;
    if (irr::gui::IGUIEnvironment* gui = RendererGui(device)) {
        // On a 1920x1080 display, w=1280, h=720, left=320 and top=180, which centres the window.
        const irr::s32 w = device.DisplayWidth() * 2 / 3;
        const irr::s32 h = device.DisplayHeight() * 2 / 3;
        const irr::s32 left = (device.DisplayWidth() - w) / 2;
        const irr::s32 top = (device.DisplayHeight() - h) / 2;
        v.window = gui->addWindow(irr::core::rect<irr::s32>(left, top, left + w, top + h), false,
                                  L"Console");
        if (v.window != nullptr) {
            // Without a close button the window is closed only through the console itself, which
            // calls SetVisible.
            v.window->getCloseButton()->setVisible(false);
            // The list fills the window below its 26-pixel title band down to 34 pixels above the
            // bottom. The edit box takes the 22-pixel strip under it.
            v.list = gui->addListBox(irr::core::rect<irr::s32>(6, 26, w - 6, h - 34), v.window, -1,
                                     true);
            v.list->setAutoScrollEnabled(true);
            v.edit = gui->addEditBox(L"", irr::core::rect<irr::s32>(6, h - 28, w - 6, h - 6), true,
                                     v.window);
            v.window->setVisible(false);
        }
    }
    Console::Services services;
    // This always reports success: an unknown name reads as 0 from GetHandle.
    services.getHandle = [](const char* name, float* value) {
        *value = g_GameSettings.GetHandle(name);
        return true;
    };
    services.setHandle = [](const char* name, float value) {
        return g_GameSettings.SetHandle(name, value);
    };
    services.exportJournal = [](const char* merge) {
        // The operator reads prizes still owed beside the journal's counts of them.
        return g_Journal.Export(merge) &&
               AppendOwedPaymentsToExport(std::string(CEng::DataFolder()) + "/output");
    };
    services.writeScreenshot = WriteScreenshot;
    services.dataFolder = [] { return std::string(CEng::DataFolder()); };
    Console::View view;
    view.appendLine = AppendLine;
    view.setVisible = SetVisible;
    Console::Create(std::move(services), std::move(view));
    // The filter is installed last, after Console::Create, so Escape cannot reach Console::Toggle
    // before the console exists.
    SetRendererEventFilter(FilterEvent);
    return true;
}

void DestroyEngineConsole() {
    View& v = V();
    if (v.device == nullptr) {
        return;
    }
    // The filter goes first so that no event reaches a destroyed console. Removing the window also
    // takes its list and edit box with it.
    SetRendererEventFilter(nullptr);
    Console::Destroy();
    if (v.window != nullptr) {
        v.window->remove();
    }
    v = View{};
}
