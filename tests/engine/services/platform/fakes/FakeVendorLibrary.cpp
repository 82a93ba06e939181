// A stand-in for the vendor's platform library, with controls for the tests. Built as
// libwgpcomm.so; with FAKE_VENDOR_PARTIAL it lacks WGPUseCredit (a damaged installation).
#include <cstdint>
#include <cstdio>

namespace {
// WGPGetVariablePath returns this until FakeVendorSet replaces it.
char g_Path[260] = "wgpvariable";
int32_t g_Credit = 0;
int32_t g_Bank = 0;
uint32_t g_Event = 0;
int32_t g_AddResult = 0;
int32_t g_UseResult = 0;
int32_t g_LastAdd = 0;
int32_t g_LastUse = 0;
// Counts only the credit, bank, add and use calls; the path and event queries leave it alone.
int32_t g_Calls = 0;
}  // namespace

extern "C" {

// Test controls.
void FakeVendorSet(const char* path, int32_t credit, int32_t bank, uint32_t event,
                   int32_t addResult, int32_t useResult) {
    // snprintf cuts the path to 259 characters plus the terminator.
    snprintf(g_Path, sizeof g_Path, "%s", path);
    g_Credit = credit;
    g_Bank = bank;
    g_Event = event;
    g_AddResult = addResult;
    g_UseResult = useResult;
    g_LastAdd = g_LastUse = g_Calls = 0;
}
void FakeVendorSetEvent(uint32_t event) {
    g_Event = event;
}
int32_t FakeVendorLastAdd() {
    return g_LastAdd;
}
int32_t FakeVendorLastUse() {
    return g_LastUse;
}
int32_t FakeVendorCalls() {
    return g_Calls;
}

// The vendor's interface.
void WGPGetVariablePath(char* path) {
    // Writes up to 260 bytes, so the caller's buffer must hold that many.
    snprintf(path, 260, "%s", g_Path);
}
int32_t WGPGetEvent() {
    return static_cast<int32_t>(g_Event);
}
int32_t WGPGetCredit() {
    ++g_Calls;
    return g_Credit;
}
int32_t WGPGetBank() {
    ++g_Calls;
    return g_Bank;
}
int32_t WGPAddBank(int32_t amount) {
    ++g_Calls;
    g_LastAdd = amount;
    // The amount is recorded either way, but the bank changes only when the set result is 0. A
    // nonzero result is returned and leaves the bank as it was.
    if (g_AddResult == 0) {
        g_Bank += amount;
    }
    return g_AddResult;
}
#ifndef FAKE_VENDOR_PARTIAL
int32_t WGPUseCredit(int32_t amount) {
    ++g_Calls;
    g_LastUse = amount;
    if (g_UseResult == 0) {
        g_Credit -= amount;
    }
    return g_UseResult;
}
#endif
}
