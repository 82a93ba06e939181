/*
 * Sets up and tears down the engine's global state for one test, and feeds scripted input into it.
 * The GameSession constructor writes User.ini and a build block into a scratch folder. It resets
 * clock, seed, records, input and archives, sets the run options, and optionally attaches the
 * platform and creates the environment. The destructor undoes this in its own order. The step
 * builders fill SInputStep values, and InputScript injects them from a video-device frame hook,
 * either straight into g_Input or through the renderer's event receiver.
 */
#include "support/GameHarness.h"

#include <cstdlib>

#include "engine/assets/ArchivePaths.h"
#include "engine/audio/Audio.h"
#include "engine/core/Boot.h"
#include "engine/core/BuildConfig.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/EngineWiring.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"
#include "engine/services/GameSettings.h"
#include "engine/services/HighScores.h"
#include "engine/services/Journal.h"
#include "engine/services/OwedPayments.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/Input.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/StartGame.h"
#include "support/BuildBlock.h"

namespace testsupport {

std::vector<uint8_t> TestBuildKeys() {
    // Eleven entries, so index 10, which the constructor reads as the platform protocol, exists.
    return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

GameSession::GameSession(const std::string& name, SGameSessionOptions options)
    : m_Dir(name), m_Options(std::move(options)) {
    // The final 0 keeps any value the environment already sets. Otherwise OpenAL Soft is told to
    // use its null driver, so no sound device is needed.
    setenv("ALSOFT_DRIVERS", "null", 0);
    m_WorkingDirectory = std::make_unique<WorkingDirectory>(m_Dir.Path());
    std::string ini;
    for (const auto& [key, value] : m_Options.userKeys) {
        // Each pair becomes one line, e.g. {"PlatformPerformanceLevel", "3"} gives
        // "[PlatformPerformanceLevel]=[3]".
        ini += "[" + key + "]=[" + value + "]\n";
    }
    WriteText(m_Dir.File(CSettings::kFileName), ini);
    const std::vector<uint8_t> block = MakeBuildBlock(m_Options.buildKeys);
    // Settings are reloaded from the file just written together with a block built from the
    // session's build keys, so both sources are the test's own.
    g_Settings.Reload(m_Dir.File(CSettings::kFileName), block);

    // The data folder follows the engine's platform link (the link registers itself only once
    // per process; the session's end takes it back so that other tests see the working folder).
    g_PlatformCommunicationProtocols.RegisterVariablePath();
    EngineClock::UseVirtualTime();
    CEng::SetRandomState(m_Options.seed);
    CEng::ClearQuitRequest();
    // Default-constructed records replace whatever an earlier test left in the journal, game
    // settings, high scores and owed payments.
    g_Journal = CJournal();
    g_GameSettings = CGameSettings();
    g_HighScores = CHighScores();
    g_OwedPayments = COwedPayments();
    g_Input.Flush();
    SetDefaultArchive("");
    SetArchivePassword("");
    g_PlatformCommunicationProtocols.SetPort(m_Options.platformPort);
    // The run options repeat the session's own choices (headless driver, virtual time, seed and
    // port), so code that reads them agrees with the session.
    SRunOptions run;
    run.driverKind = CVideoDevice::kKindHeadless;
    run.virtualTime = true;
    run.seeded = true;
    run.seed = m_Options.seed;
    run.platformPort = m_Options.platformPort;
    SetRunOptions(run);
    if (m_Options.attachPlatform) {
        // The protocol is build key "11" (index 10). A buildKeys list shorter than 11 entries
        // attaches with protocol 0.
        const uint8_t protocol = m_Options.buildKeys.size() >= 11 ? m_Options.buildKeys[10] : 0;
        g_PlatformCommunicationProtocols.Connect(protocol);
    }
    // The environment is created last, after the settings, clock, seed and run options are in
    // place.
    if (m_Options.createEnvironment) {
        CreateEnvironment();
    }
}

GameSession::~GameSession() {
    // The next session builds its own scene on its own device.
    ReleaseGameScene();
    // Devices are closed only after the scene and the engine wiring that uses them are gone.
    RemoveEngineWiring();
    g_Audio.Close();
    g_VideoDevice.Close();
    g_PlatformCommunicationProtocols.Disconnect();
    g_PlatformCommunicationProtocols.SetPort(0);
    SetMainCycleSteps({});
    SetRunOptions({});
    SetVideoDeviceCreator(nullptr);
    ForgetPlatformPerformanceLevel();
    CEng::ClearGroups();
    CEng::ClearQuitRequest();
    CEng::SetVariablePathProvider(nullptr);
    EngineClock::UseRealTime();
    // The working directory is released before the settings are reloaded by the bare file name and
    // the program's own block, which is the last step.
    m_WorkingDirectory.reset();
    g_Settings.Reload(CSettings::kFileName, BuildConfig::ProgramBlock());
}

std::string GameSession::DataFolder() const {
    return CEng::DataFolder();
}

std::string GameSession::ErrorLog() const {
    // The log is read from the "output" folder under the data folder.
    return ReadText(DataFolder() + "/output/" + CEng::kErrorLogName);
}

bool GameSession::CreateEnvironment() {
    VideoConfig config = GameVideoConfig();
    return CreateGameEnvironment(&config);
}

void GameSession::RunFrames(int32_t frames) {
    // Each frame only begins and ends the device frame, with input events cleared between the two,
    // so no screen logic runs here.
    for (int32_t i = 0; i < frames; ++i) {
        g_VideoDevice.BeginFrame();
        g_Input.ClearEvents();
        g_VideoDevice.EndFrame();
    }
}

std::string GameSession::SaveNextFrame(const std::string& name) {
    const std::string path =
        (std::filesystem::current_path().parent_path() / ("frame-" + name + ".png")).string();
    g_VideoDevice.RequestScreenshot(path.c_str());
    return path;
}

SInputStep MoveAt(int32_t frame, int32_t x, int32_t y) {
    SInputStep step;
    step.frame = frame;
    step.what = SInputStep::What::Move;
    step.x = x;
    step.y = y;
    return step;
}

std::vector<SInputStep> ClickAt(int32_t frame, int32_t x, int32_t y) {
    SInputStep press = MoveAt(frame, x, y);
    press.what = SInputStep::What::LeftPress;
    SInputStep release = press;
    release.frame = frame + 1;
    release.what = SInputStep::What::LeftRelease;
    // Three steps: move and press at `frame`, release at `frame + 1`. For example, ClickAt(10, x,
    // y) releases at frame 10 + 1 = 11.
    return {MoveAt(frame, x, y), press, release};
}

std::vector<SInputStep> QuickClickAt(int32_t frame, int32_t x, int32_t y) {
    std::vector<SInputStep> steps = ClickAt(frame, x, y);
    for (SInputStep& step : steps) {
        // All three steps share one frame and go through the window, so OnFrame posts move, press
        // and release in a single pass.
        step.frame = frame;
        step.throughWindow = true;
    }
    return steps;
}

SInputStep KeyAt(int32_t frame, uint32_t key) {
    SInputStep step;
    step.frame = frame;
    step.what = SInputStep::What::Key;
    step.key = key;
    return step;
}

namespace {

// Hands a mouse step to the renderer's event receiver as the window's event pump would; false
// when there is no renderer or the step is not a mouse event.
bool PostThroughWindow(const SInputStep& step) {
    irr::IrrlichtDevice* device = RendererDevice();
    if (device == nullptr) {
        return false;
    }
    using What = SInputStep::What;
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    switch (step.what) {
        case What::Move:
            event.MouseInput.Event = irr::EMIE_MOUSE_MOVED;
            break;
        case What::LeftPress:
            event.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
            break;
        case What::LeftRelease:
            event.MouseInput.Event = irr::EMIE_LMOUSE_LEFT_UP;
            break;
        case What::RightPress:
            event.MouseInput.Event = irr::EMIE_RMOUSE_PRESSED_DOWN;
            break;
        case What::RightRelease:
            event.MouseInput.Event = irr::EMIE_RMOUSE_LEFT_UP;
            break;
        // Key steps have no mouse event, so the caller falls back to injecting them into g_Input.
        default:
            return false;
    }
    int32_t x = step.x;
    int32_t y = step.y;
    float width = 0.0f;
    float height = 0.0f;
    // x and y are converted in place from logical to display coordinates, because the device
    // scales window events back.
    g_VideoDevice.ToDisplay(x, y, width, height);
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    device->postEventFromUser(event);
    return true;
}

}  // namespace

InputScript::InputScript(std::vector<SInputStep> steps) : m_Steps(std::move(steps)) {
    // Steps given in seconds count from this moment on the engine clock.
    m_Start = EngineClock::Now();
    // The hook captures `this`, so the destructor removes it before the object dies, and copying
    // is deleted so the pointer stays the object's own.
    m_Hook = g_VideoDevice.AddFrameHook([this](int32_t) { OnFrame(); });
}

InputScript::~InputScript() {
    g_VideoDevice.RemoveFrameHook(m_Hook);
}

void InputScript::OnFrame() {
    // Elapsed seconds are clock ticks divided by EngineClock::kFrequency.
    const double elapsed = static_cast<double>(EngineClock::Now() - m_Start) /
                           static_cast<double>(EngineClock::kFrequency);
    // Every due step is injected in table order, and the loop stops at the first step not yet due.
    // A step placed after it is held back even if it is due, so tables must be sorted by due time.
    while (m_Next < m_Steps.size()) {
        const SInputStep& step = m_Steps[m_Next];
        // m_Frames counts earlier calls, so a step at frame 0 fires on the first hook call and one
        // at frame 11 on the twelfth.
        const bool due = step.frame >= 0 ? step.frame <= m_Frames : step.seconds <= elapsed;
        if (!due) {
            break;
        }
        using What = SInputStep::What;
        // If posting fails (no renderer, or a step that is not a mouse event), the step is
        // injected directly below instead.
        if (step.throughWindow && PostThroughWindow(step)) {
            ++m_Next;
            continue;
        }
        switch (step.what) {
            case What::Move:
                g_Input.OnMouse(CInput::MouseEvent::Move, step.x, step.y);
                break;
            case What::LeftPress:
                g_Input.OnMouse(CInput::MouseEvent::LeftPress, step.x, step.y);
                break;
            case What::LeftRelease:
                g_Input.OnMouse(CInput::MouseEvent::LeftRelease, step.x, step.y);
                break;
            case What::RightPress:
                g_Input.OnMouse(CInput::MouseEvent::RightPress, step.x, step.y);
                break;
            case What::RightRelease:
                g_Input.OnMouse(CInput::MouseEvent::RightRelease, step.x, step.y);
                break;
            case What::Key:
                g_Input.OnKey(step.key, true, false, false);
                break;
            case What::KeyRelease:
                g_Input.OnKey(step.key, false, false, false);
                break;
        }
        ++m_Next;
    }
    // The frame count rises only after this frame's steps are handled.
    ++m_Frames;
}

SGameSessionOptions EnvironmentSession(uint32_t seed, int32_t level) {
    SGameSessionOptions options;
    options.createEnvironment = true;
    options.seed = seed;
    // Only environment creation, the seed and the performance level differ from the defaults. The
    // level goes into User.ini as decimal text.
    options.userKeys = {{"PlatformPerformanceLevel", std::to_string(level)}};
    return options;
}

}  // namespace testsupport
