// Safe output files for the tools: what a path names is checked before anything is opened, a
// write through a symbolic link lands on the file the link names, and only an ordinary file is
// ever replaced, so that "-o /dev/null" or "-o some-device" can never turn a device node into a
// plain file (not even for root).
//
// COutputFile writes beside its target and renames over it once everything is written and
// flushed, keeping the old file's permission bits: a failed run leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace FileCheck {

enum class EPathKind { Missing, Regular, Directory, Other };

// What `path` names once symbolic links are followed.
EPathKind KindOf(const std::string& path);

// Why `path` cannot be read as an input file: empty when it can be, else "no such file",
// "is a directory", "not a regular file" or the system's reason.
std::string InputProblem(const std::string& path);

// The file a write to `path` lands on: symbolic links followed to their last target, which
// need not exist yet. `path` itself when it is no link (or the links loop).
std::string WriteTarget(const std::string& path);

// Why `path` cannot be replaced by an output file: empty when it is missing or an ordinary file
// (after links), else "is a directory", "not a regular file" or "too many levels of links".
std::string OutputProblem(const std::string& path);

// Flushes standard output and tells whether everything printed reached it. Otherwise prints
// "<tool>: cannot write to standard output: <reason>" on standard error and returns false.
bool FinishStandardOutput(const char* tool);

}  // namespace FileCheck

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Checks `path` (see FileCheck::OutputProblem) and creates the temporary file beside its
    // target. False with *error ("PATH: reason") when it may not or cannot be written.
    bool Open(const std::string& path, std::string* error);
    // The open temporary file (null before Open).
    FILE* Stream() const { return m_File; }
    // The temporary file's path, for writers that open files by name (they truncate it).
    const std::string& TemporaryPath() const { return m_Temporary; }
    bool Write(const void* data, size_t size);
    // Flushes to the disk and renames over the target. False with *error leaves the target as
    // it was. Without Commit the temporary file is removed.
    bool Commit(std::string* error);
    // Removes the temporary file; the target stays as it was.
    void Abandon();

    // The whole file at once: Open, Write, Commit.
    static bool WriteWhole(const std::string& path, const void* data, size_t size,
                           std::string* error);

private:
    std::string m_Path;    // as given, for messages
    std::string m_Target;  // after symbolic links
    std::string m_Temporary;
    FILE* m_File = nullptr;
    bool m_Failed = false;
    bool m_Existed = false;
    unsigned m_Mode = 0;
};
