// Placeholder: the archive reader replaces this file. Disk paths only until then.
#include "engine/assets/ArchivePaths.h"

#include <cstring>

namespace {
std::string g_DefaultArchive;
std::string g_Password;
std::string g_Resolved;
}  // namespace

void SetDefaultArchive(const char* name) { g_DefaultArchive = name != nullptr ? name : ""; }
const char* GetDefaultArchive() { return g_DefaultArchive.c_str(); }
void SetArchivePassword(const char* password) { g_Password = password != nullptr ? password : ""; }
const char* GetArchivePassword() { return g_Password.c_str(); }
extern "C" void CReadFile_SetRARArchiveFilenameAndPassword(const char*, const char*) {}
const char* ResolveAssetPath(const char* path) {
    g_Resolved = path != nullptr ? path : "";
    return g_Resolved.c_str();
}
bool SplitArchivePath(const std::string& path, std::string& archive, std::string& member) {
    const size_t at = path.find("::");
    if (at == std::string::npos) {
        return false;
    }
    archive = path.substr(0, at);
    member = path.substr(at + 2);
    return true;
}
bool ExtractArchiveMember(const char*, const char*, const char*, int, std::vector<uint8_t>&) {
    return false;
}
bool ExtractZipMember(const char*, const char*, const char*, std::vector<uint8_t>&) {
    return false;
}
