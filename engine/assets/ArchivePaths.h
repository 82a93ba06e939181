// Asset paths and data archives.
//
// Every asset is named by one text path: a disk file; "<archive>.dpk::<member>" (a member of a
// password-protected RAR archive); "<file>.zip::<member>" (a zip member); "<pack>.tid>>entry" (a
// texture pack entry); or a bare name, meaning a member of the default archive. This module holds
// the engine-wide default archive and password, whole-member extraction into memory, and the
// reader selection followed by the 3D library's file reader.
//
// Member names match loosely, as the game's archives expect: in a RAR archive the first entry
// whose whole stored name equals the beginning of the requested name (ignoring case) wins; in a
// zip file the first entry whose stored name begins with the whole requested name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sizes of the text fields: the default archive and password hold at most 511 characters, the
// reader selection at most 519.
inline constexpr size_t kArchiveSettingSize = 512;
inline constexpr size_t kReaderSelectionSize = 520;
// Comment buffer of the 3D library's reader (the other loaders use 16384).
inline constexpr int kReaderCommentBufferSize = 512;
inline constexpr int kLoaderCommentBufferSize = 16384;

// User.ini key holding the game's archive password; without it the shipped password is used.
inline constexpr const char* kArchivePasswordSetting = "ArchivePassword";

void SetDefaultArchive(const char* name);
const char* GetDefaultArchive();
void SetArchivePassword(const char* password);
const char* GetArchivePassword();

// The password the game's data archives are made with: the setting above, or the shipped value.
// Never print it.
std::string GetGameArchivePassword();

// Sets the archive (and password) the 3D library's file reader reads from; null name clears it.
extern "C" void CReadFile_SetRARArchiveFilenameAndPassword(const char* name, const char* password);

// The current reader selection; false (and empty texts) when no archive is selected.
bool GetReaderSelection(std::string& archive, std::string& password);

// Name to hand to the 3D library; selects the archive as a side effect. GetTexture
// (engine/video/AssetTexture.h) asks the video driver for the texture of this name, read
// through the reader that InstallArchiveFileReader puts into the device.
const char* ResolveAssetPath(const char* path);

// Reads a whole asset into `out`: "<archive>.dpk::<member>" from a RAR archive with
// `rarPassword`, "<file>.zip::<member>" from a zip file with `zipPassword` (the kind decided by
// the archive's ending, in any case), any other path from disk. False when it cannot be read.
bool ReadAssetBytes(const std::string& path, const char* rarPassword, const char* zipPassword,
                    int commentBufferSize, std::vector<uint8_t>& out);

// Cuts a path at its first "::". False when there is no "::".
bool SplitArchivePath(const std::string& path, std::string& archive, std::string& member);

// The RAR name rule: the stored name, compared case-insensitively over its own length, equals
// the beginning of the requested name.
bool RarMemberNameMatches(const char* stored, const char* requested);
// The zip name rule: the requested name, compared case-insensitively over its own length, equals
// the beginning of the stored name.
bool ZipMemberNameMatches(const char* stored, const char* requested);

enum class EArchiveResult {
    Found,       // the member is in `out`
    NotFound,    // the walk reached the end without a match
    OpenFailed,  // no such archive, or not an archive we read
    BadData,     // damaged archive, checksum mismatch, wrong or missing password
    TooLarge,    // the member cannot be held in memory
    Unsupported  // compression method or archive feature we do not read
};

// Whole member of a RAR archive into `out`, telling the cases apart. Damaged data, a wrong
// password and unsupported members are reported through CEng::ReportError (never the password).
EArchiveResult ExtractArchiveMemberResult(const char* archive, const char* member,
                                          const char* password, int commentBufferSize,
                                          std::vector<uint8_t>& out);

// Stored names and unpacked sizes of every entry, in archive order. False when the archive
// cannot be opened or its headers are damaged (names read so far are kept).
struct ArchiveEntryInfo {
    std::string name;
    uint64_t size = 0;
    bool directory = false;
};
bool ListArchiveMembers(const char* archive, const char* password,
                        std::vector<ArchiveEntryInfo>& entries);

// Whole member of a RAR archive into `out`. False on failure or when no member matched.
bool ExtractArchiveMember(const char* archive, const char* member, const char* password,
                          int commentBufferSize, std::vector<uint8_t>& out);

// Whole member of a zip file (traditional zip password) into `out`. False on failure or no match.
bool ExtractZipMember(const char* archive, const char* member, const char* password,
                      std::vector<uint8_t>& out);
