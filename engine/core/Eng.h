// CEng: the engine core. One global instance, built before main and destroyed at exit.
//
// Gives every part of the system the same small services: the error report and its log file
// "output/error.txt", the data folder, the engine quit request, the random generator used by
// every random choice of the game, the keystream scrambler of two data files, the registry of
// named groups, point-in-rectangle, the screen projection of a 3D point and Save.dat.
//
// The services are static functions over the single instance. Other subsystems plug into the
// core through the small hooks at the end (console echo, platform variable path, projection),
// so the core depends on none of them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSettings;

// Rectangle with inclusive edges, in the game's coordinates.
struct SRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class CEng {
public:
    static constexpr size_t kReportLineSize = 512;
    static constexpr size_t kMessageSize = 2048;
    static constexpr size_t kDataFolderSize = 512;
    static constexpr size_t kWorkingDirectorySize = 260;
    static constexpr long kErrorLogLimit = 131072;
    static constexpr const char* kErrorLogName = "error.txt";
    static constexpr const char* kSaveStateName = "Save.dat";
    static constexpr const char* kFatalCaption = "Fatal application error";

    CEng();
    ~CEng();
    CEng(const CEng&) = delete;
    CEng& operator=(const CEng&) = delete;

    // Appends a dated line to "<data folder>/output/error.txt", echoes it on the console and,
    // when build key "10" is 3, shows it in a box and raises the quit request. Never fails the
    // caller. A null module is written as "Unknown". Returns the report line.
    static const char* ReportError(const char* module, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static const char* ReportErrorV(const char* module, const char* format, va_list args);

    // The whole run: attaches to the money platform, loads the operator's records, marks the run
    // as executing, calls the game's entry and shuts everything down in order (Boot.cpp).
    static void Boot();
    // The game's entry point that Boot calls once (StartGame); set by the program before Boot.
    using GameEntry = void (*)();
    static void SetGameEntry(GameEntry entry);

    // "unknown" while no version text is set.
    static const char* ApplicationVersion();

    // The working directory, "/", and the platform link's variable path (created if missing).
    static const char* DataFolder();

    static void RequestQuit(uint8_t flag = 1);
    static uint8_t IsQuitRequested();
    // Clears the quit request. Only for tests and tools that run several engine sessions in one
    // process; the game itself never takes a quit request back.
    static void ClearQuitRequest();

    // Park-Miller minimal standard generator: a value in [0, n); n = 0 gives 0 and keeps the state.
    static uint32_t Random(uint32_t n);
    // Random(truncate(range * steps)) / steps; steps 0 means 1000.
    static float RandomFloat(float range, int32_t steps);
    static uint32_t GetRandomState();
    static void SetRandomState(uint32_t state);

    // Add or subtract a repeating key stream; *position carries the key index across calls.
    static void AddKeystream(uint8_t* buffer, int32_t length, const uint8_t* key, int32_t keyLength,
                             int32_t* position);
    static void SubtractKeystream(uint8_t* buffer, int32_t length, const uint8_t* key,
                                  int32_t keyLength, int32_t* position);

    // Named groups of items (not owned). The name pointer is kept, not copied.
    using GroupFunction = void (*)(void* item, void* data, intptr_t user);
    static bool CreateGroup(const char* name, void* const* items, int32_t count);
    static bool AddToGroup(const char* name, void* item);
    static uint8_t ForEachInGroup(const char* name, GroupFunction function, void* data,
                                  intptr_t user);
    static void ClearGroups();

    // True when the rectangle exists and the point lies inside it, edges included.
    static bool PointInRect(int32_t x, int32_t y, const SRect* rect);

    // Projects a 3D point to screen pixels through the renderer; null without a 3D scene.
    static const int32_t* ScreenPosition(const float point[3], void* camera);

    // Save.dat: the registered state blocks back to back.
    static void LoadState();
    static void SaveState();

    // Hooks that later subsystems fill in.
    using ConsoleEcho = std::function<void(const char* line)>;
    using VariablePathProvider = std::function<std::string()>;
    using ScreenProjector = std::function<bool(const float point[3], void* camera, int32_t out[2])>;
    static void SetConsoleEcho(ConsoleEcho echo);
    static void SetVariablePathProvider(VariablePathProvider provider);
    static void SetScreenProjector(ScreenProjector projector);

    // The saved-state table: blocks written to Save.dat in order. Empty in this game.
    struct StateBlock {
        void* address;
        size_t size;
    };
    static void SetStateTable(std::vector<StateBlock> table);

    // The settings store whose build key "10" decides whether errors are fatal.
    static void SetSettingsStore(CSettings* settings);

private:
    struct Group {
        const char* name;
        std::vector<void*> items;
    };

    char m_ReportLine[kReportLineSize] = {};
    char m_ApplicationVersion[32] = {};
    char m_DataFolder[kDataFolderSize] = {};
    uint32_t m_RandomState = 1;
    uint8_t m_QuitRequest = 0;
    char m_WorkingDirectory[kWorkingDirectorySize] = {};
    int32_t m_ScreenPosition[2] = {};
    std::vector<Group> m_Groups;
    std::vector<StateBlock> m_StateTable;
    ConsoleEcho m_ConsoleEcho;
    VariablePathProvider m_VariablePath;
    ScreenProjector m_Projector;
    CSettings* m_Settings = nullptr;

    static CEng& Instance();
    static void ApplyKeystream(uint8_t* buffer, int32_t length, const uint8_t* key,
                               int32_t keyLength, int32_t* position, int sign);
    void Seed();
};
