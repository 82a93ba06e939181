// CSettings: User.ini parsing and rewriting, build keys from the build configuration block.
#include "engine/core/Settings.h"
#include "engine/core/TextUtil.h"

#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/BuildConfig.h"
#include "engine/core/Eng.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// When getcwd fails, the bare file name is used, relative to whatever the working directory is
// then.
std::string DefaultPath() {
    // Asking for the data folder also records the working directory; only the latter is used.
    CEng::DataFolder();
    char cwd[CEng::kWorkingDirectorySize];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return CSettings::kFileName;
    }
    return std::string(cwd) + "/" + CSettings::kFileName;
}

}  // namespace

// The delegating constructor loads everything first. Only then is saving switched off, so this
// store writes only once SetSaveOnExit(true) is called.
CSettings::CSettings() : CSettings(DefaultPath(), BuildConfig::ProgramBlock()) {
    m_SaveOnExit = false;
}

CSettings::CSettings(std::string path, std::span<const uint8_t> buildBlock)
    : m_Path(std::move(path)) {
    LoadUserFile();
    LoadBuildBlock(buildBlock);
}

void CSettings::Reload(std::string path, std::span<const uint8_t> buildBlock) {
    // Every entry is destroyed here, so the last value, which points into one of them, must be
    // dropped too. m_SaveOnExit is kept as it was.
    m_Entries.clear();
    m_LastValue = nullptr;
    m_BuildCount = 0;
    m_Path = std::move(path);
    LoadUserFile();
    LoadBuildBlock(buildBlock);
}

CSettings::~CSettings() {
    if (m_SaveOnExit) {
        Save();
    }
    m_Entries.clear();
}

bool CSettings::ParseLine(const std::string& raw, std::string& name, std::string& value) {
    // Trimming removes the newline that fgets leaves. "rem " needs its space, so a line that is
    // only "rem" is not a comment.
    const std::string line = Trim(raw);
    if (line.empty() || StartsWith(line, "//") || StartsWith(line, "\\\\") ||
        StartsWith(line, "rem ") || StartsWith(line, "REM ")) {
        return false;
    }
    const size_t open1 = line.find('[');
    const size_t close1 = line.find(']');
    // The name is the text between the first '[' and the first ']'. The value is the text inside
    // the next bracket pair after it. "[Width]=[800]" gives "Width" and "800", and anything
    // between the pairs is ignored.
    if (open1 == std::string::npos || close1 == std::string::npos || close1 < open1) {
        return false;
    }
    const size_t open2 = line.find('[', close1 + 1);
    if (open2 == std::string::npos) {
        return false;
    }
    const size_t close2 = line.find(']', open2 + 1);
    if (close2 == std::string::npos) {
        return false;
    }
    name = line.substr(open1 + 1, close1 - open1 - 1);
    value = line.substr(open2 + 1, close2 - open2 - 1);
    return true;
}

void CSettings::LoadUserFile() {
    FILE* file = fopen(m_Path.c_str(), "r");
    if (file == nullptr) {
        return;
    }
    // Lines longer than the buffer are read as several lines, as they always were.
    char buffer[kLineLength + 1];
    // Each fgets call reads at most kLineLength characters, 1023.
    while (fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string name, value;
        if (ParseLine(buffer, name, value)) {
            Append(SETTING_USER, std::move(name), reinterpret_cast<const uint8_t*>(value.data()),
                   value.size());
        }
    }
    fclose(file);
}

void CSettings::LoadBuildBlock(std::span<const uint8_t> block) {
    std::vector<BuildConfig::Record> records;
    if (!BuildConfig::ParseBlock(block, records)) {
        return;
    }
    // Read only once ParseBlock has accepted the block, which is what makes this index usable.
    m_BuildCount = block[BuildConfig::kBeginMarkerLength + 1];
    for (size_t i = 0; i < records.size(); ++i) {
        // Build keys are named by their position, "1" for the first record.
        Append(SETTING_BUILD, std::to_string(i + 1), records[i].value.data(),
               records[i].value.size());
    }
}

void CSettings::Append(int32_t kind, std::string name, const uint8_t* value, size_t length) {
    // Each entry is owned through a unique_ptr, so value pointers handed out by Find stay valid
    // when m_Entries grows.
    auto entry = std::make_unique<Entry>();
    entry->kind = kind;
    entry->name = std::move(name);
    entry->value.assign(value, value + length);
    // The zero byte makes every value usable as C text. valueLength counts only the real bytes.
    entry->value.push_back(0);
    entry->valueLength = length;
    m_Entries.push_back(std::move(entry));
}

const uint8_t* CSettings::Find(const char* name, int32_t kind) {
    if (name == nullptr) {
        return nullptr;
    }
    const size_t length = strlen(name);
    for (const auto& entry : m_Entries) {
        // Only strlen(name) characters are compared, so "Wid" matches "Width", and an empty name
        // matches the first entry of that kind.
        if (entry->kind == kind && strncasecmp(entry->name.c_str(), name, length) == 0) {
            m_LastValue = entry->value.data();
            return m_LastValue;
        }
    }
    return nullptr;
}

bool CSettings::Set(const char* name, const char* format, ...) {
    if (name == nullptr) {
        return false;
    }
    char value[kMaxValueLength + 1];
    va_list args;
    va_start(args, format);
    // The formatted value is cut to kMaxValueLength characters. A null format stores an empty
    // value.
    vsnprintf(value, sizeof value, format != nullptr ? format : "", args);
    va_end(args);

    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        // The match here is exact and case-sensitive, unlike Find, and it may remove a build key.
        // Only the first match is removed.
        if ((*it)->name == name) {
            // The last value must not point into the entry about to be destroyed.
            if (m_LastValue == (*it)->value.data()) {
                m_LastValue = nullptr;
            }
            m_Entries.erase(it);
            break;
        }
    }
    Append(SETTING_USER, name, reinterpret_cast<const uint8_t*>(value), strlen(value));
    return true;
}

bool CSettings::Save() const {
    // Written beside the old file and renamed over it, so a crash while writing never leaves the
    // operator without a User.ini.
    const std::string temp = m_Path + ".tmp";
    FILE* file = fopen(temp.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    bool ok = true;
    for (const auto& entry : m_Entries) {
        // Build keys are skipped. Each value is written up to its first zero byte.
        if (entry->kind == SETTING_USER) {
            ok &= fprintf(file, "[%s]=[%s]\n", entry->name.c_str(),
                          reinterpret_cast<const char*>(entry->value.data())) >= 0;
        }
    }
    ok &= fflush(file) == 0;
    ok &= fclose(file) == 0;
    // The temporary file is removed on any failure, and the old file stays untouched because the
    // rename did not happen.
    if (!ok || rename(temp.c_str(), m_Path.c_str()) != 0) {
        remove(temp.c_str());
        return false;
    }
    return true;
}
