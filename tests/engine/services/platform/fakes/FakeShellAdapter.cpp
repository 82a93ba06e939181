// A stand-in for the operator shell's automation object, with controls for the tests. It
// records every call by dispatch number and answers from a small table of results.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
// One recorded invoke: its dispatch number and a copy of its arguments, read back by
// FakeShellCallDispatch and FakeShellCallArgument.
struct Call {
    int32_t dispatchNumber;
    std::vector<int32_t> arguments;
};
// Only its address matters. It is the handle handed out as the active object, and invoke and
// release compare against it.
int g_Object = 0;
bool g_Active = true;
// While set, every invoke fails with 1 and is not recorded.
bool g_Gone = false;
// Nine stakes; dispatch 20 answers one of them for an index from 0 to 8.
int32_t g_Stakes[9] = {};
int32_t g_Credit = 0;
int32_t g_Bank = 0;
std::map<int32_t, int32_t> g_Results;
std::vector<Call> g_Calls;
std::string g_ProgramId;
int g_Releases = 0;
}  // namespace

extern "C" {

// Test controls.
void FakeShellReset(bool active, int32_t credit, int32_t bank, const int32_t* stakes) {
    g_Active = active;
    g_Gone = false;
    g_Credit = credit;
    g_Bank = bank;
    // stakes must point to nine values, since sizeof g_Stakes bytes are copied.
    memcpy(g_Stakes, stakes, sizeof g_Stakes);
    g_Results.clear();
    g_Calls.clear();
    g_ProgramId.clear();
    g_Releases = 0;
}
void FakeShellSetResult(int32_t dispatchNumber, int32_t result) {
    g_Results[dispatchNumber] = result;
}
void FakeShellSetGone(bool gone) {
    g_Gone = gone;
}
int32_t FakeShellCallCount() {
    return static_cast<int32_t>(g_Calls.size());
}
int32_t FakeShellCallDispatch(int32_t index) {
    return g_Calls.at(index).dispatchNumber;
}
int32_t FakeShellCallArgument(int32_t index) {
    const auto& arguments = g_Calls.at(index).arguments;
    // -12345 marks a call made with no arguments.
    return arguments.empty() ? -12345 : arguments[0];
}
const char* FakeShellProgramId() {
    return g_ProgramId.c_str();
}
int FakeShellReleases() {
    return g_Releases;
}

// The adapter's interface.
void* ClientShellGetActiveObject(const char* programId) {
    // The requested program id is kept even when no object is returned.
    g_ProgramId = programId;
    return g_Active ? &g_Object : nullptr;
}

int32_t ClientShellInvoke(void* object, int32_t dispatchNumber, const int32_t* arguments,
                          int32_t count, int32_t* result) {
    if (object != &g_Object || g_Gone) {
        return 1;
    }
    // Each call is recorded before it is answered, so dispatches 14, 15 and 20 are counted too.
    g_Calls.push_back({dispatchNumber, std::vector<int32_t>(arguments, arguments + count)});
    const auto it = g_Results.find(dispatchNumber);
    switch (dispatchNumber) {
        case 14:
            *result = g_Bank;
            break;
        case 15:
            *result = g_Credit;
            break;
        // Dispatch 20 returns a stake only for exactly one argument from 0 to 8, and 0 otherwise.
        case 20:
            *result =
                count == 1 && arguments[0] >= 0 && arguments[0] < 9 ? g_Stakes[arguments[0]] : 0;
            break;
        // Any other dispatch answers from g_Results, or -1 when no result is set.
        default:
            *result = it != g_Results.end() ? it->second : -1;  // booleans: -1 is true
            break;
    }
    return 0;
}

void ClientShellRelease(void* object) {
    if (object == &g_Object) {
        ++g_Releases;
    }
}
}
