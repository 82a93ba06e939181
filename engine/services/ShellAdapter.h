// CShellAdapter: the operator shell's automation object, reached through an adapter library.
//
// The shell publishes its running object under the program identifier kProgramId. On this
// platform an adapter library stands for the automation runtime; it exports three C functions:
//   void*   ClientShellGetActiveObject(const char* programId);  // null when no shell runs
//   int32_t ClientShellInvoke(void* object, int32_t dispatchNumber, const int32_t* arguments,
//                             int32_t argumentCount, int32_t* result);  // 0 when the call was made
//   void    ClientShellRelease(void* object);
// Every method of the shell is a call by dispatch number with 32-bit integer arguments and a
// 32-bit result (booleans are non-zero for true).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "engine/services/SharedLibrary.h"

class CShellAdapter {
public:
    static constexpr const char* kFileName = "libclientshell.so";
    static constexpr const char* kProgramId = "ClientShell.ClientShellInterface3";

    // Why an attach failed: no adapter (the class is unknown), no running shell, or an adapter
    // that cannot make calls.
    enum class AttachResult { Attached, NoInterface, NoActiveObject, NoDispatch };

    CShellAdapter() = default;
    ~CShellAdapter();
    CShellAdapter(const CShellAdapter&) = delete;
    CShellAdapter& operator=(const CShellAdapter&) = delete;

    // Opens the adapter (see CSharedLibrary::Open) and takes the shell's running object.
    AttachResult Attach(const std::string& path);
    // Lets go of the running object and the adapter.
    void Release();
    bool IsAttached() const { return m_Object != nullptr; }

    // Calls a method; the result, or nothing when the call could not be made.
    std::optional<int32_t> Invoke(int32_t dispatchNumber, std::initializer_list<int32_t> arguments);

private:
    using GetActiveObjectFunction = void* (*)(const char*);
    using InvokeFunction = int32_t (*)(void*, int32_t, const int32_t*, int32_t, int32_t*);
    using ReleaseFunction = void (*)(void*);

    CSharedLibrary m_Library;
    void* m_Object = nullptr;
    InvokeFunction m_Invoke = nullptr;
    ReleaseFunction m_Release = nullptr;
};
