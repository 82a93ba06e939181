// Recording a run and playing it again.
//
// A record holds what a run needs to repeat itself: the engine generator's state and the run's
// files as the game found them when it started (User.ini, and in the data folder the journal,
// game settings, high scores and Save.dat), the platform's protocol, credit and bank at the
// start, the simulator's handle settings, and for every frame the input record as the screens
// saw it at the frame's start (only where it changed) and the frame's time on the engine clock
// (only where it was not one frame period after the last), and the machine's speed as the
// run measured it (which picks how some screens animate). At every game's end, and at the
// record's end, it notes the result: score, prize, journal totals, handles and (at game ends)
// the generator's state.
//
// A replay runs the game again from those files in a scratch folder, headless in virtual time
// on the local platform, sets each frame's input record and time as recorded, and compares the
// results as they come: "replay matches", or the first difference. A real-time run holds the
// engine clock at each frame's time while the frame works, so its record holds every time the
// game read, however long its frames' work took.
//
// The file is text: one item a line, "gravebeat-record 1" first.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/video/Input.h"
#include "game/auto/GameWatch.h"
#include "game/auto/ScreenWatch.h"

// The input record's fields that screens read, as one comparable value.
struct SInputSnapshot {
    std::vector<int64_t> fields;
    static SInputSnapshot Take(const CInput& input);
    void Apply(CInput& input) const;
    bool operator==(const SInputSnapshot&) const = default;
};

// What a run's result is compared by.
struct SRunResult {
    int32_t games = 0;
    int32_t score = 0;
    int32_t prize = 0;
    int64_t cashIn = 0;
    int64_t cashOut = 0;
    int64_t plays = 0;
    std::vector<float> handles;  // group 0's, in table order
    std::optional<uint32_t> randomState;

    static SRunResult Take(int32_t games, bool withRandomState);
    // "" when equal, else what differs.
    std::string Difference(const SRunResult& other) const;
    std::string Format() const;
    static bool Parse(const std::string& text, SRunResult& result);
};

struct SRecord {
    uint32_t randomState = 0;
    int32_t protocol = 0;
    int32_t credit = 0;
    int32_t bank = 0;
    int64_t framePeriod = 0;  // nanoseconds
    // A real-time run's: the clock held at each frame's time from one frame's end to the next,
    // which the replay gives its frames exactly (a virtual-time run's frames end a period on).
    bool heldClock = false;
    int32_t performanceLevel = -1;  // the machine's speed as the run measured it; -1 unknown
    SGameWatchOptions watch;        // only the handle settings are kept
    std::string userIni;
    bool hasUserIni = false;
    std::map<std::string, std::vector<uint8_t>> dataFiles;  // name in the data folder -> bytes
    std::map<int64_t, SInputSnapshot> inputs;               // frame -> input at its start
    std::map<int64_t, int64_t> times;                       // frame -> ns since the start
    std::map<int64_t, SRunResult> checks;                   // frame -> result at a game's end
    // The first frame that began with the quit request raised from outside the game (a window
    // closed); -1 for none.
    int64_t quitFrame = -1;
    int64_t frames = 0;
    SRunResult end;

    bool Write(const std::string& path) const;
    // False with a message for a file that is not a record or is damaged.
    static bool Read(const std::string& path, SRecord& record, std::string& error);
};

// The data-folder files a record keeps.
inline constexpr const char* kRecordedDataFiles[] = {"GameSettings.dat", "Journal.dat",
                                                     "HighScores.dat", "Save.dat"};
// The folder under the data folder where a cabinet keeps the record of each game, and how many.
inline constexpr const char* kReplayFolder = "output/replays";
inline constexpr int32_t kReplaysKept = 100;
// The longest run recorded: six hours at 24 frames a second.
inline constexpr int64_t kMaxRecordedFrames = 6 * 3600 * 24;

class CRecorder {
public:
    CRecorder() = default;
    ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // Starts at the game's entry (after the boot loaded the records). `path`: the record of the
    // whole run, written at Finish; `perGameFolder`: a record up to each game's end written
    // there (the last kReplaysKept kept). Either may be empty.
    void Start(const std::string& path, const std::string& perGameFolder,
               const SGameWatchOptions& watch);
    // Ends the record (after the game's main cycle) and writes the whole run's file.
    bool Finish();

private:
    void OnFrame();
    // `suffix` names a record cut short ("" for a game that ended).
    void WriteGameRecord(int32_t game, const char* suffix = "");
    // The run stops where it stands: the game in play is kept as far as it went.
    void SaveInterrupted();

    SRecord m_Record;
    std::string m_Path;
    std::string m_PerGameFolder;
    CScreenWatch m_Watch;
    int32_t m_Hook = 0;
    int32_t m_BeforeEventsHook = 0;
    uint64_t m_Start = 0;
    uint64_t m_LastTime = 0;
    // The input record as the frame before left it, before this frame's events: where the
    // events leave it so, the replay (which has no events) finds it so too.
    SInputSnapshot m_BeforeEvents;
    SRunResult m_AtLastFrame;
    bool m_Running = false;
};

class CReplayer {
public:
    CReplayer() = default;
    ~CReplayer();
    CReplayer(const CReplayer&) = delete;
    CReplayer& operator=(const CReplayer&) = delete;

    // At the game's entry: the generator, the platform's money, the handle settings, and the
    // frame hook that plays the record back.
    void Start(const SRecord& record);
    // After the main cycle: "" when everything matched, else the first difference.
    std::string Finish();

private:
    void OnFrame();
    uint64_t NextFrameTime() const;

    const SRecord* m_Record = nullptr;
    CScreenWatch m_Watch;
    CGameWatch m_GameWatch;
    int32_t m_Hook = 0;
    int64_t m_Frame = 0;
    uint64_t m_Start = 0;
    uint64_t m_Target = 0;
    std::string m_Difference;
};

// Prepares a scratch folder to replay `record` in: the game's files of `gameFolder` linked in,
// the recorded User.ini and data files written. Returns the folder, or "" with a message.
std::string PrepareReplayFolder(const SRecord& record, const std::string& gameFolder,
                                std::string& error);
