// The RAR archive library: five calls that read members of RAR archives into memory.
//
// Every read is one sequence: RAROpenArchiveEx, RARSetCallback, then RARReadHeader and
// RARProcessFile per entry, and RARCloseArchive. Data and password requests travel through the
// callback. The reader understands RAR 5.0 archives of stored members, with AES-256 encrypted
// data and encrypted headers; a member packed with another method fails with "unsupported
// compression method". Nothing is written to disk: extraction always runs in test mode and hands
// the bytes to the callback.
//
// Hostile archives fail cleanly: every size is checked against the file before use, headers
// are limited to 2 MB, key derivations to 2^24 rounds, and memory use does not depend on the
// sizes an archive claims.
#pragma once

#include <cstdint>

enum : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,
    ERAR_BAD_ARCHIVE = 13,
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,
    ERAR_EREAD = 18,
    ERAR_UNKNOWN = 21,
    ERAR_MISSING_PASSWORD = 22,
};

enum : unsigned int { RAR_OM_LIST = 0, RAR_OM_EXTRACT = 1 };
enum : int { RAR_SKIP = 0, RAR_TEST = 1, RAR_EXTRACT = 2 };
enum : unsigned int { UCM_CHANGEVOLUME = 0, UCM_PROCESSDATA = 1, UCM_NEEDPASSWORD = 2 };

// Entry flags in RARHeaderData::Flags.
enum : unsigned int { RHDF_ENCRYPTED = 0x04, RHDF_DIRECTORY = 0x20 };

// Message, user value, parameter 1, parameter 2. Return 0 to continue, -1 to stop.
//   UCM_PROCESSDATA:  p1 = const uint8_t* block, p2 = its size.
//   UCM_NEEDPASSWORD: p1 = char* buffer, p2 = its size; write a zero-terminated password.
using UNRARCALLBACK = int (*)(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2);

inline constexpr unsigned int kRarPasswordBufferSize = 512;

struct RAROpenArchiveDataEx {
    const char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;   // always 0: comments are not read
    unsigned int CmtState;  // always 0
    unsigned int Flags;     // 0x0080: headers are encrypted
    UNRARCALLBACK Callback;
    intptr_t UserData;
};

struct RARHeaderData {
    char ArcName[260];
    char FileName[260];  // stored name, UTF-8 with "/" separators, zero-terminated
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int PackSizeHigh;
    unsigned int UnpSize;
    unsigned int UnpSizeHigh;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int Method;  // 0x30 store ... 0x35 best, as the older format numbered them
    unsigned int FileAttr;
};

struct RarArchive;
using RarHandle = RarArchive*;

// Opens the archive; null (with OpenResult set) when it cannot be opened or is no RAR 5.0 archive.
RarHandle RAROpenArchiveEx(RAROpenArchiveDataEx* data);
void RARSetCallback(RarHandle handle, UNRARCALLBACK callback, intptr_t user);
// Sets the password up front (the callback is then not asked).
void RARSetPassword(RarHandle handle, const char* password);
// 0 with the next entry's header; 10 at the end of the archive; 12 for damaged data or a wrong
// password on encrypted headers; 22 when encrypted headers need a password that was not given.
int RARReadHeader(RarHandle handle, RARHeaderData* header);
// RAR_SKIP moves on; RAR_TEST (and RAR_EXTRACT, which writes nothing) delivers the entry's bytes
// through the callback and checks them: 0, or 12 for a checksum/MAC mismatch or a wrong password,
// 14 for an unsupported method, 22 for a missing password.
int RARProcessFile(RarHandle handle, int operation, const char* destPath, const char* destName);
int RARCloseArchive(RarHandle handle);

// Why the last call failed, in words ("" when it did not); never contains a password.
const char* RARGetLastErrorText(RarHandle handle);

// Forgets the decoded headers kept from earlier walks (they serve later walks of an unchanged
// archive file).
void RARClearHeaderCache();

// Lowers the largest accepted key-derivation exponent (format limit 24); for fuzzing.
void RARSetKdfCountLimit(uint8_t limit);
