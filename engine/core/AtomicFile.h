// Whole-file reads and crash-safe whole-file writes for the engine's record files
// (GameSettings.dat, Journal.dat, HighScores.dat and the journal's exports).
//
// A write goes to "<path>.tmp" in the same folder, is flushed to the disk, and only then renamed
// over the old file; the folder is flushed too so that the rename survives a power cut. A reader
// therefore always finds either the complete old file or the complete new one. When any step
// fails the temporary file is removed, the old file stays as it was and the write returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace AtomicFile {

// Record files are small; anything larger than this is not one of ours and is not read.
inline constexpr size_t kMaxReadSize = 16u * 1024u * 1024u;

enum class EReadResult { Read, Missing, TooLarge, Failed };

// Reads the whole file into `bytes` (cleared first).
EReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                          size_t limit = kMaxReadSize);

// Replaces `path` by exactly `size` bytes of `data`, atomically. False leaves the old file intact.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
inline bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size());
}
inline bool WriteWholeFile(const std::string& path, const std::string& text) {
    return WriteWholeFile(path, text.data(), text.size());
}

// The temporary file a write uses before the rename.
std::string TemporaryPath(const std::string& path);

// What tells a kept copy of a file's contents from the file as it is now: its size and its
// modification time.
struct SFileStamp {
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const SFileStamp&) const = default;
};
// False when the file cannot be examined (missing, unreadable folder).
bool ReadFileStamp(const std::string& path, SFileStamp& stamp);

}  // namespace AtomicFile
