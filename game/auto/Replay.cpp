/*
 * Records a run so it can be played back frame for frame, and checks that the playback matches.
 * CRecorder holds the engine clock and saves the starting state: random state, platform credit and
 * bank, User.ini and data files. Two frame hooks then note each frame's time where it departs from
 * the period, its input where it changed, the quit frame, and a result at every game end. SRecord
 * writes this as text lines keyed by a leading word and reads it back. CReplayer restores the
 * state, drives the clock and input from the record, and compares results at each game end and at
 * the last frame. PrepareReplayFolder builds the scratch folder a replay runs in.
 */
#include "game/auto/Replay.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Settings.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "engine/video/VideoDevice.h"
#include "game/play/CurrentGame.h"

namespace {

constexpr const char* kModule = "CAuto";
constexpr const char* kMagic = "gravebeat-record 1";
// Periods and times are in nanoseconds. The default assumes 24 frames a second, giving 41,666,666
// after integer division.
constexpr int64_t kDefaultFramePeriod = 1'000'000'000 / 24;

// Two lower-case digits per byte, high nibble first: byte 0xA7 becomes "a7".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Only lower-case hex is accepted. An odd length or any other character fails. For example, "a7"
// gives 10*16+7 = 167, and an empty text gives no bytes and succeeds.
bool Unhex(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (size_t j = 0; j < 2; ++j) {
            const char c = text[i + j];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            }
            if (digit < 0) {
                return false;
            }
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// Reads the whole file unchanged. It fails only when the file cannot be opened.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The result is taken after close, so an error while writing or flushing still reports false.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

// Frame period of the game's configured frame rate.
int64_t FramePeriod() {
    // A rate of 60 gives 16,666,666. A rate of 0 or below falls back to the default period.
    const int32_t rate = GetEngineConfig().video.FrameRate;
    return rate > 0 ? 1'000'000'000 / rate : kDefaultFramePeriod;
}

// %a writes the float exactly as hex, so strtod in Parse reads back the same value and handles
// compare with no rounding.
std::string FloatText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

}  // namespace

// --- input snapshots -------------------------------------------------------------------------

SInputSnapshot SInputSnapshot::Take(const CInput& input) {
    // Flattens the input into 30 fields: 3 for the mouse, 10 for each of the left and right
    // buttons, and 7 for keys. Apply reads them back in this same order.
    SInputSnapshot s;
    auto& f = s.fields;
    f = {input.mouseMoved, input.mouseX, input.mouseY};
    for (const CInput::Button* b : {&input.left, &input.right}) {
        f.insert(f.end(), {b->pressed, b->pressX, b->pressY, b->down, b->startX, b->startY,
                           b->presses, b->released, b->releases, b->time});
    }
    f.insert(f.end(), {input.key, input.keyDown, input.keyPresses, input.keyReleased,
                       input.keyReleases, input.shift, input.control});
    return s;
}

void SInputSnapshot::Apply(CInput& input) const {
    // A snapshot of any other size, such as an empty one, leaves the input unchanged.
    if (fields.size() != 30) {
        return;
    }
    size_t i = 0;
    const auto next = [&] { return fields[i++]; };
    input.mouseMoved = static_cast<uint8_t>(next());
    input.mouseX = static_cast<int32_t>(next());
    input.mouseY = static_cast<int32_t>(next());
    for (CInput::Button* b : {&input.left, &input.right}) {
        b->pressed = static_cast<uint8_t>(next());
        b->pressX = static_cast<int32_t>(next());
        b->pressY = static_cast<int32_t>(next());
        b->down = static_cast<uint8_t>(next());
        b->startX = static_cast<int32_t>(next());
        b->startY = static_cast<int32_t>(next());
        b->presses = static_cast<int32_t>(next());
        b->released = static_cast<uint8_t>(next());
        b->releases = static_cast<int32_t>(next());
        b->time = static_cast<int32_t>(next());
    }
    input.key = static_cast<uint8_t>(next());
    input.keyDown = static_cast<uint8_t>(next());
    input.keyPresses = static_cast<int32_t>(next());
    input.keyReleased = static_cast<uint8_t>(next());
    input.keyReleases = static_cast<int32_t>(next());
    input.shift = static_cast<uint8_t>(next());
    input.control = static_cast<uint8_t>(next());
}

// --- results ---------------------------------------------------------------------------------

SRunResult SRunResult::Take(int32_t games, bool withRandomState) {
    // Only the handles of group 0 are recorded. The random state is included only when asked for.
    SRunResult r;
    r.games = games;
    r.score = CurrentGame.Score;
    r.prize = CurrentGame.Prize;
    r.cashIn = JournalTotal("CashIn");
    r.cashOut = JournalTotal("CashOut");
    r.plays = JournalTotal("Total Game Plays");
    const auto& handles = g_GameSettings.Group(0).handles;
    for (size_t h = 0; h < handles.size(); ++h) {
        r.handles.push_back(g_GameSettings.Value(0, static_cast<int32_t>(h)));
    }
    if (withRandomState) {
        r.randomState = CEng::GetRandomState();
    }
    return r;
}

// This object is the recorded result and o is the replay's. Fields are compared in order and the
// first mismatch is described, so a recorded score of 40 replayed as 35 gives "score 35, recorded
// 40".
std::string SRunResult::Difference(const SRunResult& o) const {
    const auto differs = [](const char* what, int64_t want, int64_t have) {
        return std::string(what) + " " + std::to_string(have) + ", recorded " +
               std::to_string(want);
    };
    if (games != o.games) {
        return differs("games", games, o.games);
    }
    if (score != o.score) {
        return differs("score", score, o.score);
    }
    if (prize != o.prize) {
        return differs("prize", prize, o.prize);
    }
    if (cashIn != o.cashIn) {
        return differs("journal cash in", cashIn, o.cashIn);
    }
    if (cashOut != o.cashOut) {
        return differs("journal cash out", cashOut, o.cashOut);
    }
    if (plays != o.plays) {
        return differs("journal plays", plays, o.plays);
    }
    // Handles must match exactly as floats. When the shared part matches, the vectors differ in
    // length.
    if (handles != o.handles) {
        for (size_t h = 0; h < std::min(handles.size(), o.handles.size()); ++h) {
            if (handles[h] != o.handles[h]) {
                return "handle " + std::to_string(h) + " " + std::to_string(o.handles[h]) +
                       ", recorded " + std::to_string(handles[h]);
            }
        }
        return "the number of handles";
    }
    // The random state is compared only when both sides carry one.
    if (randomState && o.randomState && *randomState != *o.randomState) {
        return differs("random state", *randomState, *o.randomState);
    }
    return "";
}

// Writes word and value pairs in the order Parse expects: "-" when there is no random state, then
// the handle count followed by each handle in hex-float text.
std::string SRunResult::Format() const {
    std::string text = "games " + std::to_string(games) + " score " + std::to_string(score) +
                       " prize " + std::to_string(prize) + " cashin " + std::to_string(cashIn) +
                       " cashout " + std::to_string(cashOut) + " plays " + std::to_string(plays) +
                       " random " + (randomState ? std::to_string(*randomState) : "-") +
                       " handles " + std::to_string(handles.size());
    for (float h : handles) {
        text += " " + FloatText(h);
    }
    return text;
}

// The words must come in exactly this order. On failure, r may be left partly filled.
bool SRunResult::Parse(const std::string& text, SRunResult& r) {
    std::istringstream in(text);
    std::string word;
    std::string random;
    size_t count = 0;
    if (!(in >> word >> r.games) || word != "games" || !(in >> word >> r.score) ||
        word != "score" || !(in >> word >> r.prize) || word != "prize" ||
        !(in >> word >> r.cashIn) || word != "cashin" || !(in >> word >> r.cashOut) ||
        word != "cashout" || !(in >> word >> r.plays) || word != "plays" ||
        !(in >> word >> random) || word != "random" || !(in >> word >> count) ||
        word != "handles" || count > 64) {
        return false;
    }
    // The random state must be entirely decimal digits. It is then narrowed to 32 bits.
    if (random != "-") {
        char* end = nullptr;
        const unsigned long value = std::strtoul(random.c_str(), &end, 10);
        if (end == nullptr || *end != '\0') {
            return false;
        }
        r.randomState = static_cast<uint32_t>(value);
    }
    r.handles.clear();
    for (size_t i = 0; i < count; ++i) {
        std::string value;
        if (!(in >> value)) {
            return false;
        }
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (end == nullptr || *end != '\0') {
            return false;
        }
        r.handles.push_back(static_cast<float>(number));
    }
    return true;
}

// --- the record file -------------------------------------------------------------------------

bool SRecord::Write(const std::string& path) const {
    // Header lines come first, then frame lines, then quit, the frame count, and the end line,
    // which Read requires.
    std::string text = std::string(kMagic) + "\n";
    text += "random " + std::to_string(randomState) + "\n";
    text += "platform " + std::to_string(protocol) + " " + std::to_string(credit) + " " +
            std::to_string(bank) + "\n";
    text += "period " + std::to_string(framePeriod) + "\n";
    if (heldClock) {
        text += "clock held\n";
    }
    if (performanceLevel != -1) {
        text += "level " + std::to_string(performanceLevel) + "\n";
    }
    text += "handles " + (watch.startMain ? FloatText(*watch.startMain) : std::string("-")) + " " +
            (watch.startSlush ? FloatText(*watch.startSlush) : std::string("-")) + " " +
            std::to_string(watch.holdLevel) + "\n";
    if (hasUserIni) {
        text += "userini " + Hex(std::vector<uint8_t>(userIni.begin(), userIni.end())) + "\n";
    }
    for (const auto& [name, bytes] : dataFiles) {
        text += "file " + name + " " + Hex(bytes) + "\n";
    }
    // Frames in order, each with its time and input where recorded.
    auto input = inputs.begin();
    auto time = times.begin();
    auto check = checks.begin();
    // Each pass takes the lowest frame among the three cursors. If times hold {5}, inputs {0,5}
    // and checks {5}, frame 0 writes one input line, then frame 5 writes time, input and check.
    // The frame lines come out ascending only if each container iterates in frame order.
    while (input != inputs.end() || time != times.end() || check != checks.end()) {
        int64_t frame = INT64_MAX;
        if (time != times.end())
            frame = std::min(frame, time->first);
        if (input != inputs.end())
            frame = std::min(frame, input->first);
        if (check != checks.end())
            frame = std::min(frame, check->first);
        if (time != times.end() && time->first == frame) {
            text += "time " + std::to_string(frame) + " " + std::to_string(time->second) + "\n";
            ++time;
        }
        if (input != inputs.end() && input->first == frame) {
            text += "input " + std::to_string(frame);
            for (int64_t v : input->second.fields) {
                text += " " + std::to_string(v);
            }
            text += "\n";
            ++input;
        }
        if (check != checks.end() && check->first == frame) {
            text += "check " + std::to_string(frame) + " " + check->second.Format() + "\n";
            ++check;
        }
    }
    if (quitFrame >= 0) {
        text += "quit " + std::to_string(quitFrame) + "\n";
    }
    text += "frames " + std::to_string(frames) + "\n";
    text += "end " + end.Format() + "\n";
    // Written beside and renamed into place: a kill never leaves half a record.
    const std::string temporary = path + ".part";
    // A failed write removes the partial file, so no ".part" file is left behind.
    if (!WriteFile(temporary, text)) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Parses into a local record and moves it into record only on success, so record is untouched when
// reading fails. Blank lines are skipped. A repeated line replaces the value an earlier one set.
bool SRecord::Read(const std::string& path, SRecord& record, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    SRecord r;
    std::string line;
    int64_t lineNumber = 0;
    bool ended = false;
    // Sets the error to "path:line: why" and returns false, so each check can return it directly.
    const auto bad = [&](const std::string& why) {
        error = path + ":" + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kMagic) {
                return bad("not a gravebeat record");
            }
            continue;
        }
        std::istringstream item(line);
        std::string word;
        item >> word;
        if (word == "random") {
            if (!(item >> r.randomState))
                return bad("bad random state");
        } else if (word == "platform") {
            if (!(item >> r.protocol >> r.credit >> r.bank))
                return bad("bad platform line");
        } else if (word == "period") {
            if (!(item >> r.framePeriod) || r.framePeriod <= 0)
                return bad("bad frame period");
        } else if (word == "clock") {
            std::string kind;
            if (!(item >> kind) || kind != "held")
                return bad("bad clock line");
            r.heldClock = true;
        } else if (word == "level") {
            if (!(item >> r.performanceLevel) || r.performanceLevel < -1)
                return bad("bad performance level");
        } else if (word == "handles") {
            std::string main, slush;
            // The hold level must parse. A start value of "-" leaves that option unset.
            if (!(item >> main >> slush >> r.watch.holdLevel))
                return bad("bad handles line");
            if (main != "-")
                r.watch.startMain = static_cast<float>(std::strtod(main.c_str(), nullptr));
            if (slush != "-")
                r.watch.startSlush = static_cast<float>(std::strtod(slush.c_str(), nullptr));
        } else if (word == "userini") {
            std::string hex;
            std::vector<uint8_t> bytes;
            // A line with no bytes gives an empty User.ini.
            item >> hex;
            if (!Unhex(hex, bytes))
                return bad("bad User.ini bytes");
            r.userIni.assign(bytes.begin(), bytes.end());
            r.hasUserIni = true;
        } else if (word == "file") {
            std::string name, hex;
            std::vector<uint8_t> bytes;
            if (!(item >> name))
                return bad("file without a name");
            item >> hex;
            // Only names listed in kRecordedDataFiles are accepted. PrepareReplayFolder writes
            // each data file under its recorded name.
            const bool known =
                std::any_of(std::begin(kRecordedDataFiles), std::end(kRecordedDataFiles),
                            [&](const char* n) { return name == n; });
            if (!known)
                return bad("unexpected file " + name);
            if (!Unhex(hex, bytes))
                return bad("bad bytes of " + name);
            r.dataFiles[name] = std::move(bytes);
        } else if (word == "time") {
            int64_t frame = 0, ns = 0;
            if (!(item >> frame >> ns) || frame < 0 || ns < 0)
                return bad("bad time line");
            r.times[frame] = ns;
        } else if (word == "input") {
            int64_t frame = 0;
            if (!(item >> frame) || frame < 0)
                return bad("bad input line");
            SInputSnapshot s;
            int64_t v = 0;
            // Reads every remaining integer on the line. There must be exactly 30, the count Apply
            // needs.
            while (item >> v)
                s.fields.push_back(v);
            if (s.fields.size() != 30)
                return bad("input line with the wrong number of fields");
            r.inputs[frame] = std::move(s);
        } else if (word == "check") {
            int64_t frame = 0;
            if (!(item >> frame) || frame < 0)
                return bad("bad check line");
            std::string rest;
            // Everything after the frame number is handed to Parse as one result.
            std::getline(item, rest);
            SRunResult result;
            if (!SRunResult::Parse(rest, result))
                return bad("bad check result");
            r.checks[frame] = std::move(result);
        } else if (word == "quit") {
            if (!(item >> r.quitFrame) || r.quitFrame < 0)
                return bad("bad quit line");
        } else if (word == "frames") {
            if (!(item >> r.frames) || r.frames < 0)
                return bad("bad frame count");
        } else if (word == "end") {
            std::string rest;
            std::getline(item, rest);
            if (!SRunResult::Parse(rest, r.end))
                return bad("bad end result");
            ended = true;
        } else if (!word.empty()) {
            return bad("unknown item '" + word + "'");
        }
    }
    // No lines at all, not even the magic line.
    if (lineNumber == 0) {
        error = path + ": empty file";
        return false;
    }
    // The end line is written last, so a record without one was not written to the end.
    if (!ended) {
        error = path + ": the record has no end (cut short?)";
        return false;
    }
    // A period that is still not positive after reading falls back to the default.
    if (r.framePeriod <= 0)
        r.framePeriod = kDefaultFramePeriod;
    record = std::move(r);
    return true;
}

// --- recording -------------------------------------------------------------------------------

CRecorder::~CRecorder() {
    // The interrupted save is cleared first, so it can never call into a destroyed recorder. Hooks
    // are removed only when Start added them and Finish has not already removed them.
    if (m_Hook != 0) {
        SetInterruptedSave(nullptr);
        g_VideoDevice.RemoveFrameHook(m_Hook);
        g_VideoDevice.RemoveFrameHook(m_BeforeEventsHook);
    }
}

void CRecorder::Start(const std::string& path, const std::string& perGameFolder,
                      const SGameWatchOptions& watch) {
    m_Path = path;
    m_PerGameFolder = perGameFolder;
    m_Record = SRecord();
    m_Record.randomState = CEng::GetRandomState();
    CPlatformCommunicationProtocols& platform = g_PlatformCommunicationProtocols;
    m_Record.protocol = platform.GetProtocol();
    m_Record.credit = platform.GetCredit(true);
    m_Record.bank = platform.GetBank(true);
    m_Record.framePeriod = FramePeriod();
    // Under a virtual clock, heldClock stays false and the replay does not install its own frame
    // clock.
    if (!EngineClock::IsVirtual()) {
        // From here on every reading of the clock is a time the record holds: the game's entry
        // sees the instant it began, and each frame its own time (the frame loop holds it).
        if (!EngineClock::IsHeld()) {
            EngineClock::Hold(EngineClock::Now());
        }
        m_Record.heldClock = true;
    }
    m_Record.performanceLevel = GetPlatformPerformanceLevel();
    m_Record.watch.startMain = watch.startMain;
    m_Record.watch.startSlush = watch.startSlush;
    m_Record.watch.holdLevel = watch.holdLevel;
    // The buffer is reused. ReadFile replaces its contents, so each file holds only its own bytes.
    std::vector<uint8_t> bytes;
    if (ReadFile(CSettings::kFileName, bytes)) {
        m_Record.userIni.assign(bytes.begin(), bytes.end());
        m_Record.hasUserIni = true;
    }
    // A data file that cannot be read is left out of the record.
    for (const char* name : kRecordedDataFiles) {
        if (ReadFile(std::string(CEng::DataFolder()) + "/" + name, bytes)) {
            m_Record.dataFiles[name] = bytes;
        }
    }
    if (!m_PerGameFolder.empty()) {
        std::error_code ignored;
        // A failure here is ignored. It shows up later when a game record cannot be written.
        std::filesystem::create_directories(m_PerGameFolder, ignored);
    }
    m_Watch = CScreenWatch();
    m_BeforeEvents = SInputSnapshot();
    m_Start = EngineClock::Now();
    m_LastTime = m_Start;
    m_Running = true;
    // m_BeforeEvents holds the input as this hook sees it. OnFrame records a frame's input only
    // where the input it reads later differs, so changes made between the two hooks reach the
    // record.
    m_BeforeEventsHook = g_VideoDevice.AddFrameHook(
        [this](int32_t) { m_BeforeEvents = SInputSnapshot::Take(g_Input); }, true);
    // Added after the automatic player's hook: the record sees its clicks.
    m_Hook = g_VideoDevice.AddFrameHook([this](int32_t) { OnFrame(); });
    // When a run is cut short, this still saves the game in play and the whole record.
    SetInterruptedSave([this] { SaveInterrupted(); });
}

void CRecorder::OnFrame() {
    const int64_t frame = m_Record.frames;
    if (frame >= kMaxRecordedFrames) {
        // A record replays from the run's start: past this length it would cost more memory
        // and disk than a cabinet should give it.
        if (m_Running) {
            m_Running = false;
            CEng::ReportError(kModule,
                              "The run is too long to record; later games are not "
                              "recorded until the game restarts");
        }
        return;
    }
    const uint64_t now = EngineClock::Now();
    // A time is stored only for frames whose gap differs from the period. It is stored as the
    // offset from the start, not as the gap. With period P, a frame arriving 2P after the last one
    // stores its full offset, and the replay adds P for frames without an entry.
    if (static_cast<int64_t>(now - m_LastTime) != m_Record.framePeriod) {
        m_Record.times[frame] = static_cast<int64_t>(now - m_Start);
    }
    m_LastTime = now;
    // Only the first frame that sees a quit request is kept.
    if (m_Record.quitFrame < 0 && CEng::IsQuitRequested() != 0) {
        m_Record.quitFrame = frame;
    }
    SInputSnapshot input = SInputSnapshot::Take(g_Input);
    // Frame 0 is always stored, so the replay starts from the recorded input.
    if (frame == 0 || !(input == m_BeforeEvents)) {
        m_Record.inputs[frame] = std::move(input);
    }
    const int32_t ended = m_Watch.GamesEnded();
    m_Watch.Update();
    // Taken every frame, so SaveInterrupted and Finish end the record with the latest result.
    m_AtLastFrame = SRunResult::Take(m_Watch.GamesEnded(), true);
    m_Record.frames = frame + 1;
    // A check is stored only at frames where the ended count rose. The replay expects each game to
    // end on exactly these frames.
    if (m_Watch.GamesEnded() > ended) {
        m_Record.checks[frame] = m_AtLastFrame;
        WriteGameRecord(m_Watch.GamesEnded());
    }
}

void CRecorder::WriteGameRecord(int32_t game, const char* suffix) {
    if (m_PerGameFolder.empty()) {
        return;
    }
    // Computed once per process, so every game record of the run shares one time-stamp prefix.
    static const std::string runStarted = [] {
        char stamp[32];
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        return std::string(stamp);
    }();
    char name[96];
    // Game 7 with the suffix "-cut" becomes "<stamp>-game0007-cut.gbr". The zero padding keeps
    // games in order when sorted as text.
    std::snprintf(name, sizeof name, "%s-game%04d%s.gbr", runStarted.c_str(), game, suffix);
    // The record is copied, so the running record keeps no end of its own.
    SRecord upToHere = m_Record;
    upToHere.end = m_AtLastFrame;
    const std::string path = m_PerGameFolder + "/" + name;
    if (!upToHere.Write(path)) {
        CEng::ReportError(kModule, "Cannot write the game record %s", path.c_str());
        return;
    }
    // The oldest go first; the names sort by the run's start and the game's number.
    std::vector<std::filesystem::path> kept;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_PerGameFolder, ignored)) {
        if (entry.path().extension() == ".gbr") {
            kept.push_back(entry.path());
        }
    }
    // After sorting by name, everything except the last kReplaysKept files is removed. With two
    // more files than that number, the first two go.
    std::sort(kept.begin(), kept.end());
    for (size_t i = 0; i + kReplaysKept < kept.size(); ++i) {
        std::filesystem::remove(kept[i], ignored);
    }
}

// Does nothing once recording has stopped. A game begun but not ended gets a record marked "-cut".
void CRecorder::SaveInterrupted() {
    if (!m_Running) {
        return;
    }
    if (m_Watch.GamesBegun() > m_Watch.GamesEnded()) {
        WriteGameRecord(m_Watch.GamesBegun(), "-cut");
    }
    if (!m_Path.empty()) {
        m_Record.end = m_AtLastFrame;
        // Without a random state, the end result is compared only on fields that both sides carry.
        m_Record.end.randomState.reset();
        m_Record.Write(m_Path);
    }
}

bool CRecorder::Finish() {
    SetInterruptedSave(nullptr);
    if (m_Hook != 0) {
        g_VideoDevice.RemoveFrameHook(m_Hook);
        g_VideoDevice.RemoveFrameHook(m_BeforeEventsHook);
        m_Hook = 0;
        m_BeforeEventsHook = 0;
    }
    // If the recorder never started, there is nothing to write. A run stopped for length has
    // reached the frame limit, so it still writes the frames it holds.
    if (!m_Running && m_Record.frames < kMaxRecordedFrames) {
        return true;
    }
    m_Running = false;
    m_Record.end = m_AtLastFrame;
    m_Record.end.randomState.reset();
    // With no path, only the per-game records are kept.
    if (m_Path.empty()) {
        return true;
    }
    if (!m_Record.Write(m_Path)) {
        CEng::ReportError(kModule, "Cannot write the record %s", m_Path.c_str());
        return false;
    }
    return true;
}

// --- replaying -------------------------------------------------------------------------------

CReplayer::~CReplayer() {
    if (m_Hook != 0) {
        g_VideoDevice.RemoveFrameHook(m_Hook);
        g_VideoDevice.SetFrameClock(nullptr);
    }
}

void CReplayer::Start(const SRecord& record) {
    // The record is kept by pointer and must outlive the replay.
    m_Record = &record;
    m_Frame = 0;
    m_Target = 0;
    m_Difference.clear();
    m_Watch = CScreenWatch();
    CEng::SetRandomState(record.randomState);
    CPlatformCommunicationProtocols& platform = g_PlatformCommunicationProtocols;
    // Adds the difference so credit and bank reach the recorded amounts. A recorded credit of 500
    // with 200 now adds 300.
    platform.AddCredit(record.credit - platform.GetCredit(true));
    platform.AddBank(record.bank - platform.GetBank(true));
    m_Start = EngineClock::Now();
    SGameWatchOptions watch = record.watch;
    // The game watch is given the recorded start values and hold level, so the handles start as
    // they did when the run was recorded.
    m_GameWatch.Start(watch);
    if (record.performanceLevel != -1) {
        SetPlatformPerformanceLevel(record.performanceLevel);
    }
    m_Hook = g_VideoDevice.AddFrameHook([this](int32_t) { OnFrame(); });
    if (record.heldClock) {
        // Only a record made with a held clock sets frame times from the record.
        g_VideoDevice.SetFrameClock([this] { return NextFrameTime(); });
    }
}

uint64_t CReplayer::NextFrameTime() const {
    // Called at the end of the frame before m_Frame: its time as recorded.
    if (auto t = m_Record->times.find(m_Frame); t != m_Record->times.end()) {
        return m_Start + static_cast<uint64_t>(t->second);
    }
    // No time entry: the target plus one period. Target T and period P give m_Start+T+P.
    return m_Start + m_Target + static_cast<uint64_t>(m_Record->framePeriod);
}

void CReplayer::OnFrame() {
    // Post-increment: m_Frame now names the next frame, which NextFrameTime reads.
    const int64_t frame = m_Frame++;
    // The recorded time of this frame: where noted, else one period after the last.
    if (auto t = m_Record->times.find(frame); t != m_Record->times.end()) {
        m_Target = static_cast<uint64_t>(t->second);
    } else if (frame > 0) {
        m_Target += static_cast<uint64_t>(m_Record->framePeriod);
    }
    const uint64_t now = EngineClock::Now() - m_Start;
    // The clock is only ever moved forward, by the gap up to the recorded time.
    if (now < m_Target) {
        EngineClock::Advance(m_Target - now);
    }
    // Only frames with recorded input overwrite it. Frames without an entry keep the input as the
    // recorder saw it unchanged.
    if (auto in = m_Record->inputs.find(frame); in != m_Record->inputs.end()) {
        in->second.Apply(g_Input);
    }
    if (frame == m_Record->quitFrame) {
        CEng::RequestQuit();
    }
    const int32_t ended = m_Watch.GamesEnded();
    m_Watch.Update();
    // Only the first difference is kept. A game end must fall on a frame that has a check, and its
    // result must match that check.
    if (m_Watch.GamesEnded() > ended && m_Difference.empty()) {
        const SRunResult here = SRunResult::Take(m_Watch.GamesEnded(), true);
        auto check = m_Record->checks.find(frame);
        if (check == m_Record->checks.end()) {
            m_Difference = "frame " + std::to_string(frame) + ": game " +
                           std::to_string(m_Watch.GamesEnded()) +
                           " ended here, not where the record has it";
        } else if (std::string d = check->second.Difference(here); !d.empty()) {
            m_Difference = "frame " + std::to_string(frame) + ", end of game " +
                           std::to_string(m_Watch.GamesEnded()) + ": " + d;
        }
    }
    // A check on a frame where the replay ended no game also counts as a difference.
    if (m_Difference.empty() && m_Watch.GamesEnded() == ended) {
        if (auto check = m_Record->checks.find(frame); check != m_Record->checks.end()) {
            m_Difference = "frame " + std::to_string(frame) + ": the record has game " +
                           std::to_string(check->second.games) +
                           " over here; the replay has not ended it (score " +
                           std::to_string(CurrentGame.Score) + ", recorded " +
                           std::to_string(check->second.score) + ")";
        }
    }
    // At the record's last frame, the result is compared without random state, and the replay
    // quits whether or not they match.
    if (frame + 1 >= m_Record->frames) {
        if (m_Difference.empty()) {
            SRunResult here = SRunResult::Take(m_Watch.GamesEnded(), false);
            SRunResult want = m_Record->end;
            want.randomState.reset();
            if (std::string d = want.Difference(here); !d.empty()) {
                m_Difference = "at the record's last frame " + std::to_string(frame) + ": " + d;
            }
        }
        CEng::RequestQuit();
    }
}

// If no difference was found, a replay that stopped before the recorded frame count is still
// reported.
std::string CReplayer::Finish() {
    if (m_Hook != 0) {
        g_VideoDevice.RemoveFrameHook(m_Hook);
        m_Hook = 0;
    }
    g_VideoDevice.SetFrameClock(nullptr);
    m_GameWatch.Stop();
    if (m_Difference.empty() && m_Frame < m_Record->frames) {
        m_Difference = "the replay stopped after " + std::to_string(m_Frame) +
                       " frames; the record has " + std::to_string(m_Record->frames);
    }
    return m_Difference;
}

std::string PrepareReplayFolder(const SRecord& record, const std::string& gameFolder,
                                std::string& error) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "gravebeat-replay-XXXXXX").string();
    // mkdtemp replaces the X's in place with a new folder's name, so the folder is made only once.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a scratch folder for the replay";
        return "";
    }
    const fs::path folder = pattern;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(gameFolder, failed)) {
        const std::string name = entry.path().filename().string();
        // User.ini, the data folder and "output" are left out, because the replay writes its own
        // recorded versions of them below.
        if (name == CSettings::kFileName ||
            name == CPlatformCommunicationProtocols::kLocalVariablePath || name == "output") {
            continue;
        }
        // Absolute targets keep the links valid from the scratch folder.
        fs::create_symlink(fs::absolute(entry.path()), folder / name, failed);
        if (failed) {
            error = "cannot link " + name + " into the replay's folder";
            return "";
        }
    }
    if (record.hasUserIni && !WriteFile((folder / CSettings::kFileName).string(), record.userIni)) {
        error = "cannot write the replay's User.ini";
        return "";
    }
    const fs::path data = folder / CPlatformCommunicationProtocols::kLocalVariablePath;
    // The replay's output goes to a fresh folder instead of the game folder's own.
    fs::create_directories(data / "output", failed);
    for (const auto& [name, bytes] : record.dataFiles) {
        if (!WriteFile((data / name).string(), std::string(bytes.begin(), bytes.end()))) {
            error = "cannot write the replay's " + name;
            return "";
        }
    }
    return folder.string();
}
