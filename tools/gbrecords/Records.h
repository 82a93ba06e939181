// gbrecords' pieces: the operator's views of each record file and the settlements, and what
// they share (how money and dates are shown, how a record file is read and explained, where the
// journal beside a record is). Money is whole pence everywhere; dates are YYYY-MM-DD HH:MM:SS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RecordBytes.h"

class CJournal;

namespace gbrecords {

inline constexpr int kExitBadFile = 1;
inline constexpr int kExitUsage = 2;

std::string Pence(int64_t pence);
std::string DateText(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                     unsigned second);
// The stored Latin-1 text as UTF-8.
std::string Utf8(const std::string& latin1);

// Reads a record file; prints why it cannot be used and returns false when it cannot.
bool ReadRecordFile(const char* path, std::vector<uint8_t>& bytes);
// True for a loaded record; otherwise prints what is wrong with it in one line.
bool Explain(const char* path, ERecordStatus status, const char* kind);

// The folder a record file lies in ("." for a bare name).
std::filesystem::path FolderOf(const char* path);
// The journal beside a record file, when there is one; false after explaining a bad one.
bool JournalBeside(const char* path, CJournal& journal, bool& present);
int32_t JournalSub(const CJournal& journal, const char* category, const char* subName);
// Whether the game runs in the folder of `path` (its run marker is there); says so on standard
// error when `say`.
bool GameRunsBeside(const char* path, bool say = true);
// Runs `work` with the working directory in a scratch folder: the game's record code reports to
// the error log there and keeps damaged files aside there, never beside the operator's files or
// wherever the tool was started. False when no scratch folder could be made.
bool InScratchFolder(const std::function<void(const std::string& scratch)>& work);

// Where the game's configuration for a record file is: its User.ini and its build keys.
struct SConfigSources {
    std::string ini;      // "" when none was found
    std::string program;  // "" when the tool's own block stands in
};

int ShowSettings(const char* path, SConfigSources sources);

// Owed prizes, reconciled with the journal beside them, and the operator's settlement of one.
int ShowOwed(const char* path);
int SettlePrize(const char* path, int32_t id, bool paid);

// A game's price whose charge a stop left unfinished, and the operator's settlement of it.
int ShowStake(const char* path);
int SettleStake(const char* path, bool taken);

}  // namespace gbrecords
