// CSharedLibrary over dlopen.
#include "engine/services/SharedLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

CSharedLibrary::~CSharedLibrary() {
    Close();
}

bool CSharedLibrary::Open(const std::string& path, const char* fileName) {
    Close();
    // A given path is the only place tried; there is no fallback when it fails.
    if (!path.empty()) {
        // RTLD_NOW resolves every symbol at open, so a missing one fails here rather than at the
        // first call; RTLD_LOCAL keeps the library's symbols from libraries loaded later.
        m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return m_Handle != nullptr;
    }
    const std::string beside = ProgramFolder() + fileName;
    // Checking that the file exists first lets a missing file beside the program fall through to
    // the name search.
    if (access(beside.c_str(), F_OK) == 0) {
        m_Handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (m_Handle == nullptr) {
        // A bare file name with no "/" is searched by the dynamic loader's own rules.
        m_Handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    }
    return m_Handle != nullptr;
}

void CSharedLibrary::Close() {
    if (m_Handle != nullptr) {
        dlclose(m_Handle);
        m_Handle = nullptr;
    }
}

void* CSharedLibrary::Symbol(const char* name) const {
    return m_Handle != nullptr ? dlsym(m_Handle, name) : nullptr;
}

std::string CSharedLibrary::ProgramFolder() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the returned length is used; "/opt/game/bin/game" gives
    // "/opt/game/bin/".
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    std::string folder(path, static_cast<size_t>(n));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}
