// CVendorLibrary: the cabinet vendor's platform library ("wgpcomm"), opened at run time.
//
// The library exports six C functions on 32-bit integers:
//   void    WGPGetVariablePath(char* path);  // fills a buffer of kPathSize bytes
//   int32_t WGPGetEvent(void);               // 0x80000000: the shell has gone
//   int32_t WGPGetCredit(void);
//   int32_t WGPGetBank(void);
//   int32_t WGPAddBank(int32_t amount);      // 0 on success
//   int32_t WGPUseCredit(int32_t amount);    // 0 on success
// A missing library or function is not an error here: each call then answers "not available"
// and the platform link decides what that means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/services/SharedLibrary.h"

class CVendorLibrary {
public:
    static constexpr const char* kFileName = "libwgpcomm.so";
    static constexpr size_t kPathSize = 260;
    static constexpr uint32_t kShellGoneEvent = 0x80000000u;

    // Opens the library (see CSharedLibrary::Open for the search); false when it is not there.
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_Library.IsOpen(); }
    // True when the library is loaded with all six functions.
    bool IsComplete() const;

    // Fills `path` (kPathSize bytes, always terminated); false when the function is missing.
    bool GetVariablePath(char* path);
    std::optional<uint32_t> GetEvent();
    std::optional<int32_t> GetCredit();
    std::optional<int32_t> GetBank();
    std::optional<int32_t> AddBank(int32_t amount);
    std::optional<int32_t> UseCredit(int32_t amount);

private:
    using PathFunction = void (*)(char*);
    using ValueFunction = int32_t (*)();
    using AmountFunction = int32_t (*)(int32_t);

    CSharedLibrary m_Library;
    PathFunction m_GetVariablePath = nullptr;
    ValueFunction m_GetEvent = nullptr;
    ValueFunction m_GetCredit = nullptr;
    ValueFunction m_GetBank = nullptr;
    AmountFunction m_AddBank = nullptr;
    AmountFunction m_UseCredit = nullptr;
};
