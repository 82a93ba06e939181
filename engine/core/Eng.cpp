// CEng: error report, data folder, quit request, random numbers, keystream, groups, Save.dat.
#include "engine/core/Eng.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/MessageBox.h"
#include "engine/core/Settings.h"

namespace {

// Creates every folder of a path that ends in "/" or names a folder.
void MakeFolders(const std::string& path) {
    std::string partial;
    // For "/a/b/c", the loop makes "/a/" and "/a/b/" and the final step makes "/a/b/c". The size
    // check skips a bare leading "/". mkdir failures, such as a folder that already exists, are
    // ignored.
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        if (path[i] == '/' && partial.size() > 1) {
            mkdir(partial.c_str(), 0755);
        }
    }
    if (!partial.empty() && partial.back() != '/') {
        mkdir(partial.c_str(), 0755);
    }
}

// Whether the one core object is between its construction and its destruction.
bool s_CoreAlive = false;

}  // namespace

CEng& CEng::Instance() {
    return g_Eng;
}

// Seeds the generator and records the working directory. s_CoreAlive lets RemoveFromGroups tell
// whether the registry still exists.
CEng::CEng() {
    s_CoreAlive = true;
    Seed();
    if (getcwd(m_WorkingDirectory, sizeof m_WorkingDirectory) == nullptr) {
        m_WorkingDirectory[0] = '\0';
    }
}

// The state blocks are saved while the object is whole, then the registry is emptied. Once
// s_CoreAlive is false, RemoveFromGroups returns at once.
CEng::~CEng() {
    SaveState();
    m_Groups.clear();
    s_CoreAlive = false;
}

void CEng::Seed() {
    // The first rand() after seeding with the time only picks the path: when it is 0 the state is
    // 1, otherwise a second rand() value cut to 31 bits is used. The low 24 bits of the time and
    // the engine clock are then added.
    const time_t now = time(nullptr);
    srand(static_cast<unsigned>(now));
    uint32_t state = 1;
    if (rand() != 0) {
        state = static_cast<uint32_t>(rand()) & 0x7fffffffu;
    }
    state += static_cast<uint32_t>(now) & 0x00ffffffu;
    state += static_cast<uint32_t>(EngineClock::Now());
    m_RandomState = state;
}

const char* CEng::ReportError(const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* line = ReportErrorV(module, format, args);
    va_end(args);
    return line;
}

// Builds one timestamped line and keeps it in m_ReportLine, which is the returned pointer and is
// overwritten by the next report. It then appends the line to the error log, echoes it to the
// console, and applies build key "10".
const char* CEng::ReportErrorV(const char* module, const char* format, va_list args) {
    CEng& eng = Instance();
    char message[kMessageSize];
    if (format == nullptr) {
        message[0] = '\0';
    } else {
        vsnprintf(message, sizeof message, format, args);
    }

    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Too long a message is cut so that the line still ends with its newline.
    char prefix[96];
    snprintf(prefix, sizeof prefix, "%02d:%02d:%02d %d/%d/%02d [ %s ] ", local.tm_hour,
             local.tm_min, local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
             module != nullptr ? module : "Unknown");
    std::string line = prefix;
    line += message;
    if (line.size() > kReportLineSize - 2) {
        line.resize(kReportLineSize - 2);
    }
    line += '\n';
    // At most kReportLineSize bytes are copied, counting the newline and the terminating zero.
    memcpy(eng.m_ReportLine, line.c_str(), line.size() + 1);

    std::string folder = std::string(DataFolder()) + "/output/";
    MakeFolders(folder);
    const std::string path = folder + kErrorLogName;
    struct stat st {};
    // A missing log, or one that has reached kErrorLogLimit bytes, is started again from empty
    // with "w"; otherwise the line is appended.
    const bool restart = stat(path.c_str(), &st) != 0 || st.st_size >= kErrorLogLimit;
    if (FILE* file = fopen(path.c_str(), restart ? "w" : "a+")) {
        fprintf(file, "%s", eng.m_ReportLine);
        fclose(file);
    }

    if (eng.m_ConsoleEcho) {
        char echo[kReportLineSize + 16];
        // Console echoes carry an "ERROR," prefix before the timestamped line.
        snprintf(echo, sizeof echo, "ERROR,%s", eng.m_ReportLine);
        eng.m_ConsoleEcho(echo);
    }

    const uint8_t* fatal =
        eng.m_Settings != nullptr ? eng.m_Settings->Find("10", SETTING_BUILD) : nullptr;
    // Build key "10" with value 3 makes every reported error fatal: the line is shown in a message
    // box and quit flag 1 is raised.
    if (fatal != nullptr && fatal[0] == 3) {
        ShowMessageBox(kFatalCaption, eng.m_ReportLine);
        RequestQuit(1);
    }
    return eng.m_ReportLine;
}

const char* CEng::ApplicationVersion() {
    CEng& eng = Instance();
    return eng.m_ApplicationVersion[0] != '\0' ? eng.m_ApplicationVersion : "unknown";
}

// The working directory is read afresh on each call. The provider's path, when not empty, is
// appended after a "/" and its folders are created. The result is cut to the size of m_DataFolder
// and overwritten by the next call.
const char* CEng::DataFolder() {
    CEng& eng = Instance();
    if (getcwd(eng.m_WorkingDirectory, sizeof eng.m_WorkingDirectory) == nullptr) {
        eng.m_WorkingDirectory[0] = '\0';
    }
    std::string result = eng.m_WorkingDirectory;
    result += '/';
    if (eng.m_VariablePath) {
        const std::string variable = eng.m_VariablePath();
        if (!variable.empty()) {
            MakeFolders(result + variable);
            result += variable;
        }
    }
    snprintf(eng.m_DataFolder, sizeof eng.m_DataFolder, "%s", result.c_str());
    return eng.m_DataFolder;
}

void CEng::RequestQuit(uint8_t flag) {
    // Once set, the request stays set for the rest of the run.
    if (flag != 0) {
        // A later nonzero flag replaces an earlier one; only ClearQuitRequest sets it back to 0.
        Instance().m_QuitRequest = flag;
    }
}

uint8_t CEng::IsQuitRequested() {
    return Instance().m_QuitRequest;
}

void CEng::ClearQuitRequest() {
    Instance().m_QuitRequest = 0;
}

// Park–Miller minimal standard step, state = 16807 * state mod (2^31 - 1), worked in 16-bit halves
// so no product overflows 32 bits. Folding bit 31 back in adds 1 because 2^31 ≡ 1. From state 1:
// hi = 0 and lo = 16807, so Random(100) returns 7. For n = 0 the result is 0 and the state is
// unchanged.
uint32_t CEng::Random(uint32_t n) {
    if (n == 0) {
        return 0;
    }
    CEng& eng = Instance();
    const uint32_t state = eng.m_RandomState;
    uint32_t lo = 16807u * (state & 0xffffu);
    const uint32_t hi = 16807u * (state >> 16);
    lo += (hi & 0x7fffu) << 16;
    if (lo > 0x7fffffffu) {
        lo = (lo & 0x7fffffffu) + 1;
    }
    lo += hi >> 15;
    if (lo > 0x7fffffffu) {
        lo = (lo & 0x7fffffffu) + 1;
    }
    eng.m_RandomState = lo;
    return lo % n;
}

// Draws Random(range * steps), truncated, and divides by steps. Range 2.5 with steps 0 (taken as
// 1000) gives Random(2500) / 1000, in [0, 2.5) in steps of 0.001. A range of zero or below gives 0
// without a draw.
float CEng::RandomFloat(float range, int32_t steps) {
    if (steps == 0) {
        steps = 1000;
    }
    const float scaled = range * static_cast<float>(steps);
    const uint32_t n = scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
    return static_cast<float>(Random(n)) / static_cast<float>(steps);
}

uint32_t CEng::GetRandomState() {
    return Instance().m_RandomState;
}

void CEng::SetRandomState(uint32_t state) {
    Instance().m_RandomState = state;
}

void CEng::ApplyKeystream(uint8_t* buffer, int32_t length, const uint8_t* key, int32_t keyLength,
                          int32_t* position, int sign) {
    if (buffer == nullptr || key == nullptr || position == nullptr || length <= 0 ||
        keyLength <= 0) {
        return;
    }
    int32_t j = *position;
    // A position outside the key is wrapped into it: -1 with a 4-byte key becomes 3.
    if (j < 0 || j >= keyLength) {
        j = ((j % keyLength) + keyLength) % keyLength;
    }
    // The key repeats: walk the buffer in runs that each end where the key wraps, so the inner
    // loops carry no division and the compiler can vectorise them.
    int32_t i = 0;
    // With a 4-byte key, position 3 and 6 bytes, the runs are 1, 4 and 1 bytes and the position
    // left is 1. A stream split across calls therefore matches one call over the whole.
    while (i < length) {
        const int32_t run = std::min(keyLength - j, length - i);
        uint8_t* out = buffer + i;
        const uint8_t* in = key + j;
        // Bytes wrap modulo 256, so SubtractKeystream with the same key and starting position
        // undoes AddKeystream.
        if (sign > 0) {
            for (int32_t k = 0; k < run; ++k) {
                out[k] = static_cast<uint8_t>(out[k] + in[k]);
            }
        } else {
            for (int32_t k = 0; k < run; ++k) {
                out[k] = static_cast<uint8_t>(out[k] - in[k]);
            }
        }
        i += run;
        j += run;
        if (j == keyLength) {
            j = 0;
        }
    }
    *position = j;
}

void CEng::AddKeystream(uint8_t* buffer, int32_t length, const uint8_t* key, int32_t keyLength,
                        int32_t* position) {
    ApplyKeystream(buffer, length, key, keyLength, position, +1);
}

void CEng::SubtractKeystream(uint8_t* buffer, int32_t length, const uint8_t* key, int32_t keyLength,
                             int32_t* position) {
    ApplyKeystream(buffer, length, key, keyLength, position, -1);
}

// Fails on a null name or when a group already exists whose name matches ignoring case. A null
// items pointer makes an empty group. AddToGroup and ForEachInGroup match names case-sensitively.
bool CEng::CreateGroup(const char* name, void* const* items, int32_t count) {
    if (name == nullptr) {
        return false;
    }
    CEng& eng = Instance();
    for (const Group& group : eng.m_Groups) {
        if (strcasecmp(group.name, name) == 0) {
            return false;
        }
    }
    Group group{name, {}};
    for (int32_t i = 0; items != nullptr && i < count; ++i) {
        group.items.push_back(items[i]);
    }
    eng.m_Groups.push_back(std::move(group));
    return true;
}

bool CEng::AddToGroup(const char* name, void* item) {
    if (name == nullptr) {
        return false;
    }
    for (Group& group : Instance().m_Groups) {
        if (strcmp(group.name, name) == 0) {
            // Erasing before pushing leaves one copy of the item, at the end of the walk order.
            std::erase(group.items, item);
            group.items.push_back(item);
            return true;
        }
    }
    return false;
}

// Calls function(item, data, user) for each item of the named group. It returns 1 when the group
// exists, even if it is empty.
uint8_t CEng::ForEachInGroup(const char* name, GroupFunction function, void* data, intptr_t user) {
    if (name == nullptr || function == nullptr) {
        return 0;
    }
    uint8_t found = 0;
    for (Group& group : Instance().m_Groups) {
        if (strcmp(group.name, name) == 0) {
            found = 1;
            // The callback may add to the group; walk a copy.
            const std::vector<void*> items = group.items;
            // Items removed during the walk are still called; items added are not called in this
            // walk.
            for (void* item : items) {
                function(item, data, user);
            }
        }
    }
    return found;
}

void CEng::RemoveFromGroups(const void* item) {
    // Objects may outlive the core at process exit (the order of global destruction is not
    // fixed across files): the registry is gone by then and nothing needs removing.
    if (!s_CoreAlive || item == nullptr) {
        return;
    }
    for (Group& group : Instance().m_Groups) {
        std::erase(group.items, item);
    }
}

void CEng::ClearGroups() {
    Instance().m_Groups.clear();
}

// Edges count as inside: a rect from left 0 to right 9 holds x = 9.
bool CEng::PointInRect(int32_t x, int32_t y, const SRect* rect) {
    return rect != nullptr && rect->left <= x && x <= rect->right && rect->top <= y &&
           y <= rect->bottom;
}

// Returns m_ScreenPosition, shared by all calls and overwritten by the next success. It returns
// null for a null point, no projector, or a failed projection, and the earlier result is then left
// alone.
const int32_t* CEng::ScreenPosition(const float point[3], void* camera) {
    CEng& eng = Instance();
    if (point == nullptr || !eng.m_Projector) {
        return nullptr;
    }
    int32_t out[2] = {};
    if (!eng.m_Projector(point, camera, out)) {
        return nullptr;
    }
    eng.m_ScreenPosition[0] = out[0];
    eng.m_ScreenPosition[1] = out[1];
    return eng.m_ScreenPosition;
}

// Fills each registered block in table order straight from the file's bytes. The file holds no
// sizes, so the table must match the one that saved it. After the first short read the later
// blocks keep their values; a missing file changes nothing.
void CEng::LoadState() {
    CEng& eng = Instance();
    const std::string path = std::string(DataFolder()) + "/" + kSaveStateName;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return;
    }
    for (const StateBlock& block : eng.m_StateTable) {
        if (fread(block.address, 1, block.size, file) != block.size) {
            break;
        }
    }
    fclose(file);
}

// Writes every block in table order, the layout LoadState reads. When no block was written whole,
// as with an empty table, the file just created is removed.
void CEng::SaveState() {
    CEng& eng = Instance();
    const std::string path = std::string(DataFolder()) + "/" + kSaveStateName;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    int written = 0;
    for (const StateBlock& block : eng.m_StateTable) {
        if (fwrite(block.address, 1, block.size, file) == block.size) {
            ++written;
        }
    }
    fclose(file);
    if (written == 0) {
        remove(path.c_str());
    }
}

void CEng::SetConsoleEcho(ConsoleEcho echo) {
    Instance().m_ConsoleEcho = std::move(echo);
}

void CEng::SetVariablePathProvider(VariablePathProvider provider) {
    Instance().m_VariablePath = std::move(provider);
}

void CEng::SetScreenProjector(ScreenProjector projector) {
    Instance().m_Projector = std::move(projector);
}

void CEng::SetStateTable(std::vector<StateBlock> table) {
    Instance().m_StateTable = std::move(table);
}

// Kept as a raw pointer and read by ReportErrorV for build key "10", so it must stay valid while
// errors can be reported, or be reset.
void CEng::SetSettingsStore(CSettings* settings) {
    Instance().m_Settings = settings;
}
