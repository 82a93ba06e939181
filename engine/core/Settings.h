// CSettings: the engine's settings store.
//
// One ordered list holding the entries of "User.ini" (text, editable by the operator) followed by
// the numbered build keys "1", "2", ... of the build configuration block. Built before main,
// it rewrites User.ini when it is destroyed at process end (build keys are never written).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum : int32_t { SETTING_BUILD = 0, SETTING_USER = 1 };

class CSettings {
public:
    static constexpr const char* kFileName = "User.ini";
    static constexpr size_t kLineLength = 1023;
    static constexpr size_t kMaxValueLength = 2047;

    // The engine's store: User.ini in the working directory and the program's build block.
    CSettings();
    // A store over a given file and block (for tools and tests).
    CSettings(std::string path, std::span<const uint8_t> buildBlock);
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // First entry of `kind` whose name starts with `name`, ignoring case; also remembered as the
    // last value. Null when none matches (the last value is left as it was).
    const uint8_t* Find(const char* name, int32_t kind);
    const char* FindText(const char* name, int32_t kind) {
        return reinterpret_cast<const char*>(Find(name, kind));
    }
    const uint8_t* LastValue() const { return m_LastValue; }

    // Replaces the first entry named exactly `name` (any kind) by a user entry appended at the end.
    bool Set(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Replaces every entry by those of another settings file and build block, as if the store
    // had been built over them (tests and tools that run several configurations in one process).
    void Reload(std::string path, std::span<const uint8_t> buildBlock);

    // Rewrites the settings file now with the user entries; false when it cannot be created.
    bool Save() const;

    // Whether the destructor rewrites the file. Stores made for a path do; the engine's own store
    // does only once the game program asks for it, so tools never touch an operator's User.ini.
    void SetSaveOnExit(bool save) { m_SaveOnExit = save; }

    struct Entry {
        int32_t kind;
        std::string name;
        std::vector<uint8_t> value;  // user entries: text and a zero byte; build keys: raw bytes
                                     // (a zero byte is kept after them for safe text use)
        size_t valueLength;
    };
    const std::vector<std::unique_ptr<Entry>>& Entries() const { return m_Entries; }
    size_t Count() const { return m_Entries.size(); }
    uint8_t BuildCount() const { return m_BuildCount; }
    const std::string& Path() const { return m_Path; }

    // Parses one User.ini line; false when the line is not an entry.
    static bool ParseLine(const std::string& line, std::string& name, std::string& value);

private:
    void LoadUserFile();
    void LoadBuildBlock(std::span<const uint8_t> block);
    void Append(int32_t kind, std::string name, const uint8_t* value, size_t length);

    std::string m_Path;
    std::vector<std::unique_ptr<Entry>> m_Entries;
    uint8_t m_BuildCount = 0;
    const uint8_t* m_LastValue = nullptr;
    bool m_SaveOnExit = true;
};
