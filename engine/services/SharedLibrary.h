// CSharedLibrary: a shared library opened at run time, closed when the object goes.
//
// The platform link reaches the operator shell's adapter and the vendor's library this way, so
// the game runs (and its tests build) without them. A library is found at a path given by the
// caller, or else beside the program, then by the system's own search rules.
#pragma once

#include <string>

class CSharedLibrary {
public:
    CSharedLibrary() = default;
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    // Opens `path` when it is not empty, else `fileName` beside the program, else `fileName` by
    // the system's rules. Any library already open is closed first. False when none opens.
    bool Open(const std::string& path, const char* fileName);
    void Close();
    bool IsOpen() const { return m_Handle != nullptr; }

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;

    // The folder holding the running program, with a trailing "/" (empty when unknown).
    static std::string ProgramFolder();

private:
    void* m_Handle = nullptr;
};
