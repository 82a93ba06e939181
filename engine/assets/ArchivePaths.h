// Asset paths and data archives.
//
// Every asset is named by one text path: a disk file; "<archive>.dpk::<member>" (a member of a
// password-protected RAR archive); "<file>.zip::<member>" (a zip member); "<pack>.tid>>entry" (a
// texture pack entry); or a bare name, meaning a member of the default archive. This module holds
// the engine-wide default archive and password, whole-member extraction into memory, and the
// reader selection followed by the 3D library's file reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void SetDefaultArchive(const char* name);
const char* GetDefaultArchive();
void SetArchivePassword(const char* password);
const char* GetArchivePassword();

// Sets the archive (and password) the 3D library's file reader reads from; null name clears it.
extern "C" void CReadFile_SetRARArchiveFilenameAndPassword(const char* name, const char* password);

// Name to hand to the 3D library; selects the archive as a side effect.
const char* ResolveAssetPath(const char* path);

// Cuts a path at its first "::". False when there is no "::".
bool SplitArchivePath(const std::string& path, std::string& archive, std::string& member);

// Whole member of a RAR archive into `out`. False on failure or when no member matched.
bool ExtractArchiveMember(const char* archive, const char* member, const char* password,
                          int commentBufferSize, std::vector<uint8_t>& out);

// Whole member of a zip file (traditional zip password) into `out`. False on failure or no match.
bool ExtractZipMember(const char* archive, const char* member, const char* password,
                      std::vector<uint8_t>& out);
