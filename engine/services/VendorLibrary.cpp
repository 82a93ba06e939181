// CVendorLibrary: binds the vendor's functions by name.
#include "engine/services/VendorLibrary.h"

#include <cstring>

namespace {

// Casts the address the library gives for the name straight to the requested pointer type; nothing
// checks the signature, so each type used below must match the export as the header declares it.
template <typename Function>
Function Bind(const CSharedLibrary& library, const char* name) {
    return reinterpret_cast<Function>(library.Symbol(name));
}

}  // namespace

bool CVendorLibrary::Load(const std::string& path) {
    // Dropping any earlier library first keeps pointers from two libraries from mixing, and a
    // failed open then leaves every call answering "not available".
    Unload();
    if (!m_Library.Open(path, kFileName)) {
        return false;
    }
    // Each name is looked up on its own: a missing export leaves only that pointer null while Load
    // still returns true, which is what IsComplete reports on.
    m_GetVariablePath = Bind<PathFunction>(m_Library, "WGPGetVariablePath");
    m_GetEvent = Bind<ValueFunction>(m_Library, "WGPGetEvent");
    m_GetCredit = Bind<ValueFunction>(m_Library, "WGPGetCredit");
    m_GetBank = Bind<ValueFunction>(m_Library, "WGPGetBank");
    m_AddBank = Bind<AmountFunction>(m_Library, "WGPAddBank");
    m_UseCredit = Bind<AmountFunction>(m_Library, "WGPUseCredit");
    return true;
}

void CVendorLibrary::Unload() {
    m_GetVariablePath = nullptr;
    m_GetEvent = m_GetCredit = m_GetBank = nullptr;
    m_AddBank = m_UseCredit = nullptr;
    m_Library.Close();
}

bool CVendorLibrary::IsComplete() const {
    return m_GetVariablePath != nullptr && m_GetEvent != nullptr && m_GetCredit != nullptr &&
           m_GetBank != nullptr && m_AddBank != nullptr && m_UseCredit != nullptr;
}

bool CVendorLibrary::GetVariablePath(char* path) {
    // Cleared before the null test, so the caller gets an empty, terminated string even when the
    // function is missing.
    memset(path, 0, kPathSize);
    if (m_GetVariablePath == nullptr) {
        return false;
    }
    m_GetVariablePath(path);
    path[kPathSize - 1] = '\0';
    return true;
}

std::optional<uint32_t> CVendorLibrary::GetEvent() {
    if (m_GetEvent == nullptr) {
        return std::nullopt;
    }
    // The signed result keeps its bits through the cast, so the event value the header gives for
    // the shell having gone compares equal to kShellGoneEvent.
    return static_cast<uint32_t>(m_GetEvent());
}

std::optional<int32_t> CVendorLibrary::GetCredit() {
    return m_GetCredit != nullptr ? std::optional<int32_t>(m_GetCredit()) : std::nullopt;
}

std::optional<int32_t> CVendorLibrary::GetBank() {
    return m_GetBank != nullptr ? std::optional<int32_t>(m_GetBank()) : std::nullopt;
}

std::optional<int32_t> CVendorLibrary::AddBank(int32_t amount) {
    return m_AddBank != nullptr ? std::optional<int32_t>(m_AddBank(amount)) : std::nullopt;
}

std::optional<int32_t> CVendorLibrary::UseCredit(int32_t amount) {
    return m_UseCredit != nullptr ? std::optional<int32_t>(m_UseCredit(amount)) : std::nullopt;
}
