// Asset paths, the reader selection and whole-member extraction (see ArchivePaths.h).
#include "engine/assets/ArchivePaths.h"

#include <cstdint>

#include "engine/core/AtomicFile.h"
#include "engine/core/TextUtil.h"

#include <openssl/crypto.h>
#include <strings.h>
#include <sys/stat.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/assets/RarArchive.h"
#include "engine/assets/RarFormat.h"
#include "engine/core/Eng.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"

namespace {

// The shipped archive password: the data archives are packed with it (dpkpack --game-password)
// and the game reads them with it unless User.ini overrides it.
constexpr char kShippedArchivePassword[] = "Gr4v3b34t:Qz!Vault#9";
// Pins the password's length, so an edit that changes it fails to compile.
static_assert(sizeof kShippedArchivePassword - 1 == 20);

// The module name every error report in this file carries.
constexpr const char* kModule = "CEng";
// Deflate cannot expand data by more than about 1032 times; a zip entry claiming more is lying.
constexpr uint64_t kMaxDeflateRatio = 1032;
// 0x7FFFFFFF is 2,147,483,647 bytes; RAR and zip members alike are refused above it.
constexpr uint64_t kMaxMemberSize = 0x7FFFFFFF;  // the reader's sizes are signed 32-bit

// Default archive, active password and the last resolved path; ResolveAssetPath returns a pointer
// into g_Resolved, valid only until its next call.
std::string g_DefaultArchive;
std::string g_Password;
std::string g_Resolved;

// What CReadFile_SetRARArchiveFilenameAndPassword last set; with selected false both strings are
// reported as empty.
struct ReaderSelection {
    std::string archive;
    std::string password;
    bool selected = false;
};
ReaderSelection g_Selection;

// Copies up to the first NUL but at most fieldSize - 1 characters, leaving room for a terminator
// in a field of that size: fieldSize 8 and "abcdefghij" give "abcdefg"; a null text gives an empty
// string.
std::string Cut(const char* text, size_t fieldSize) {
    if (text == nullptr) {
        return {};
    }
    return std::string(text, strnlen(text, fieldSize - 1));
}

// OPENSSL_cleanse overwrites the bytes in a way the compiler may not remove, so the old password
// does not linger in the string's buffer after clear.
void Wipe(std::string& text) {
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

// Where the library's data blocks go; the end bound keeps a misbehaving archive from writing
// past the buffer.
struct ExtractState {
    // cursor is the next byte to fill and end one past the buffer; both stay null until a member
    // is being extracted.
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
    const char* password = nullptr;
    bool overflow = false;
};

// The callback the RAR reader calls during processing; user carries the ExtractState, and
// returning -1 stops the extraction.
int ExtractCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    auto* state = reinterpret_cast<ExtractState*>(user);
    if (message == UCM_PROCESSDATA) {
        const size_t size = static_cast<size_t>(p2);
        // Data with no buffer set, or more than the room left, is refused and flagged;
        // ExtractArchiveMemberResult then reports the member as bad data.
        if (state->cursor == nullptr || size > static_cast<size_t>(state->end - state->cursor)) {
            state->overflow = true;
            return -1;
        }
        memcpy(state->cursor, reinterpret_cast<const void*>(p1), size);
        state->cursor += size;
    } else if (message == UCM_NEEDPASSWORD && state->password != nullptr && p2 > 0) {
        snprintf(reinterpret_cast<char*>(p1), static_cast<size_t>(p2), "%s", state->password);
    }
    return 0;
}

// The traditional zip encryption ("ZipCrypto"). Debian's minizip reads no encrypted entries, so
// the entry is read raw and decrypted here.
class CZipCrypto {
public:
    // Every password byte passes through Update before any data, so the key state depends on the
    // whole password.
    explicit CZipCrypto(const char* password) {
        for (const char* p = password; *p != '\0'; ++p) {
            Update(static_cast<uint8_t>(*p));
        }
    }
    // The keystream byte comes from keys[2] only; the key state then advances with the plain byte,
    // so bytes must be decrypted strictly in order from the entry's first.
    uint8_t Decrypt(uint8_t c) {
        const uint32_t t = (m_Keys[2] | 2) & 0xFFFF;
        const uint8_t plain = c ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8);
        Update(plain);
        return plain;
    }

private:
    static uint32_t Crc(uint32_t crc, uint8_t byte) {
        static const z_crc_t* table = get_crc_table();
        return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    void Update(uint8_t c) {
        m_Keys[0] = Crc(m_Keys[0], c);
        // keys[1] takes the low byte of keys[0] and then a multiply-and-add step; keys[2] takes
        // the top byte of keys[1].
        m_Keys[1] = (m_Keys[1] + (m_Keys[0] & 0xFF)) * 134775813u + 1;
        m_Keys[2] = Crc(m_Keys[2], static_cast<uint8_t>(m_Keys[1] >> 24));
    }
    // Fixed starting values, the same for every password.
    uint32_t m_Keys[3] = {305419896u, 591751049u, 878082192u};
};

// Each encrypted entry's data starts with a 12-byte header, counted in compressed_size.
constexpr size_t kZipCryptHeader = 12;

// Reads the current zip entry whole into `out`; null on success, else what went wrong.
const char* ReadZipEntry(unzFile zip, const unz_file_info64& info, uint64_t zipSize,
                         const char* password, std::vector<uint8_t>& out) {
    // Bit 0 of the general-purpose flag marks an encrypted entry.
    const bool encrypted = (info.flag & 1) != 0;
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        return "unsupported compression method";
    }
    // An entry cannot be larger than the whole file, which rules out a forged size before any
    // memory is reserved.
    if (info.compressed_size > zipSize) {
        return "compressed size runs past the end of the file";
    }
    // Example: 1,000 compressed bytes, encrypted, leave a 988-byte payload; deflated, the bound is
    // 988 × 1032 + 1024 = 1,020,640 bytes, while a stored entry must claim exactly 988.
    const uint64_t payload =
        info.compressed_size -
        (encrypted ? std::min<uint64_t>(info.compressed_size, kZipCryptHeader) : 0);
    const uint64_t bound =
        info.compression_method == 0 ? payload : payload * kMaxDeflateRatio + 1024;
    if (info.uncompressed_size > kMaxMemberSize || info.uncompressed_size > bound) {
        return "claims an impossible size";
    }
    if (encrypted && (password == nullptr || password[0] == '\0')) {
        return "the entry is encrypted and no password was given";
    }
    int method = 0;
    int level = 0;
    // The raw flag makes minizip return the entry's bytes as stored, neither decrypted nor
    // inflated; both steps are done below.
    if (unzOpenCurrentFile3(zip, &method, &level, 1, nullptr) != UNZ_OK) {
        return "cannot open the entry";
    }
    std::vector<uint8_t> raw;
    try {
        // Both buffers are reserved before reading; on bad_alloc the open entry is closed before
        // returning.
        raw.resize(static_cast<size_t>(info.compressed_size));
        out.resize(static_cast<size_t>(info.uncompressed_size));
    } catch (const std::bad_alloc&) {
        unzCloseCurrentFile(zip);
        return "no memory";
    }
    size_t done = 0;
    while (done < raw.size()) {
        // Reads are capped at 1 GiB because the read takes an unsigned int length and returns an
        // int count.
        const unsigned int chunk =
            static_cast<unsigned int>(std::min<size_t>(raw.size() - done, 1u << 30));
        const int n = unzReadCurrentFile(zip, raw.data() + done, chunk);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    unzCloseCurrentFile(zip);
    // A read that ended early, or failed, leaves done short.
    if (done != raw.size()) {
        return "truncated entry";
    }
    size_t start = 0;
    if (encrypted) {
        if (raw.size() < kZipCryptHeader) {
            return "truncated entry";
        }
        CZipCrypto crypto(password);
        // The header bytes are decrypted too, since the key state has to advance through them
        // before the data.
        for (auto& byte : raw) {
            byte = crypto.Decrypt(byte);
        }
        // The last header byte repeats the top of the CRC (or of the time when sizes follow
        // the data): a quick test of the password.
        const uint8_t check = (info.flag & 8) != 0 ? static_cast<uint8_t>(info.dosDate >> 8)
                                                   : static_cast<uint8_t>(info.crc >> 24);
        if (raw[kZipCryptHeader - 1] != check) {
            return "wrong password";
        }
        start = kZipCryptHeader;
    }
    const uint8_t* data = raw.data() + start;
    const size_t size = raw.size() - start;
    // A stored entry must decrypt to exactly the size the directory claims.
    if (info.compression_method == 0) {
        if (size != out.size()) {
            return "stored size does not match";
        }
        if (size > 0) {
            memcpy(out.data(), data, size);
        }
    } else {
        z_stream stream{};
        // -MAX_WBITS selects raw deflate, as zip entries carry no zlib header.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            return "cannot start decompression";
        }
        stream.next_in = const_cast<uint8_t*>(data);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // One call with all input and the exact output buffer; success needs the stream's end and
        // an output of exactly the claimed size, so a short or overlong stream fails.
        const int result = inflate(&stream, Z_FINISH);
        const bool complete = result == Z_STREAM_END && stream.total_out == out.size();
        inflateEnd(&stream);
        if (!complete) {
            return "damaged compressed data or wrong password";
        }
    }
    // The one-byte password check passes about one wrong password in 256; the checksum over the
    // whole output catches those as well as damaged data.
    if (rar::Crc32(0, out.data(), out.size()) != info.crc) {
        return "checksum mismatch (damaged data or wrong password)";
    }
    return nullptr;
}

}  // namespace

// The name is cut to fit kArchiveSettingSize; a null name leaves an empty default.
void SetDefaultArchive(const char* name) {
    g_DefaultArchive = Cut(name, kArchiveSettingSize);
}
const char* GetDefaultArchive() {
    return g_DefaultArchive.c_str();
}

// The previous password is wiped before it is replaced.
void SetArchivePassword(const char* password) {
    Wipe(g_Password);
    g_Password = Cut(password, kArchiveSettingSize);
}
const char* GetArchivePassword() {
    return g_Password.c_str();
}

// A non-empty User-level setting wins over the shipped password; an empty one is treated as unset.
std::string GetGameArchivePassword() {
    const char* configured = g_Settings.FindText(kArchivePasswordSetting, SETTING_USER);
    if (configured != nullptr && configured[0] != '\0') {
        return Cut(configured, kArchiveSettingSize);
    }
    return kShippedArchivePassword;
}

// A null name deselects; the previous password is wiped in every case, and the new one is kept
// only when a name is given.
extern "C" void CReadFile_SetRARArchiveFilenameAndPassword(const char* name, const char* password) {
    g_Selection.archive.clear();
    Wipe(g_Selection.password);
    g_Selection.selected = name != nullptr;
    if (name != nullptr) {
        g_Selection.archive = Cut(name, kReaderSelectionSize);
        g_Selection.password = Cut(password, kReaderSelectionSize);
    }
}

// Returns false, with both strings empty, when no archive is selected.
bool GetReaderSelection(std::string& archive, std::string& password) {
    archive = g_Selection.selected ? g_Selection.archive : std::string();
    password = g_Selection.selected ? g_Selection.password : std::string();
    return g_Selection.selected;
}

const char* ResolveAssetPath(const char* path) {
    const std::string text = path != nullptr ? path : "";
    // A path that opens as a plain file wins and clears any archive selection, so the reader then
    // takes it from disk.
    if (FILE* file = fopen(text.c_str(), "rb")) {
        fclose(file);
        CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
        g_Resolved = text;
        return g_Resolved.c_str();
    }
    // Only these two spellings of the separator are recognised; ".dpk::" is looked for first.
    for (const char* separator : {".dpk::", ".DPK::"}) {
        // "data2.dpk::pics/a.tga" selects archive "data2.dpk", with the current password, and
        // resolves to "pics/a.tga".
        const size_t at = text.find(separator);
        if (at != std::string::npos) {
            const std::string archive = text.substr(0, at + 4);  // keeps ".dpk" / ".DPK"
            CReadFile_SetRARArchiveFilenameAndPassword(archive.c_str(), g_Password.c_str());
            g_Resolved = text.substr(at + strlen(separator));
            return g_Resolved.c_str();
        }
    }
    // Neither a file nor an archive path: the whole path is taken as a member of the default
    // archive.
    CReadFile_SetRARArchiveFilenameAndPassword(g_DefaultArchive.c_str(), g_Password.c_str());
    g_Resolved = text;
    return g_Resolved.c_str();
}

// Splits at the first "::" of any archive type: "a.zip::x/y" gives "a.zip" and "x/y"; a path
// without it returns false and leaves both outputs untouched.
bool SplitArchivePath(const std::string& path, std::string& archive, std::string& member) {
    const size_t at = path.find("::");
    if (at == std::string::npos) {
        return false;
    }
    archive = path.substr(0, at);
    member = path.substr(at + 2);
    return true;
}

// True when the requested name begins with the whole stored name, case ignored: stored
// "pics/a.tga" matches "PICS/A.TGA"; an empty stored name never matches.
bool RarMemberNameMatches(const char* stored, const char* requested) {
    if (stored == nullptr || requested == nullptr || stored[0] == '\0') {
        return false;
    }
    const size_t length = strlen(stored);
    return strnlen(requested, length) == length && strncasecmp(stored, requested, length) == 0;
}

// The reverse test: the stored name must begin with the whole requested name, case ignored; an
// empty request never matches.
bool ZipMemberNameMatches(const char* stored, const char* requested) {
    if (stored == nullptr || requested == nullptr || requested[0] == '\0') {
        return false;
    }
    const size_t length = strlen(requested);
    return strnlen(stored, length) == length && strncasecmp(stored, requested, length) == 0;
}

// Opens the RAR archive, extracts into out the first member whose name matches, and says why when
// it cannot; out is left empty on any result but Found.
EArchiveResult ExtractArchiveMemberResult(const char* archive, const char* member,
                                          const char* password, int commentBufferSize,
                                          std::vector<uint8_t>& out) {
    out.clear();
    if (archive == nullptr || member == nullptr) {
        return EArchiveResult::OpenFailed;
    }
    // Comments are never read; the buffer only has to exist.
    std::vector<char> comment(commentBufferSize > 0 ? static_cast<size_t>(commentBufferSize) : 1);
    RAROpenArchiveDataEx open{};
    open.ArcName = archive;
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment.data();
    open.CmtBufSize = static_cast<unsigned int>(comment.size());
    RarHandle handle = RAROpenArchiveEx(&open);
    // Failing to open the file at all (ERAR_EOPEN) is returned quietly; any other open failure is
    // also reported.
    if (handle == nullptr || open.OpenResult != ERAR_SUCCESS) {
        if (open.OpenResult != ERAR_EOPEN) {
            CEng::ReportError(kModule, "Archive %s is not a RAR archive we can read", archive);
        }
        RARCloseArchive(handle);
        return EArchiveResult::OpenFailed;
    }
    ExtractState state;
    state.password = password;
    // The callback both supplies the password and receives the member's data through state.
    RARSetCallback(handle, ExtractCallback, reinterpret_cast<intptr_t>(&state));

    EArchiveResult result = EArchiveResult::NotFound;
    RARHeaderData header;
    int code = ERAR_SUCCESS;
    // Only the first matching member is processed; every earlier one is skipped and the loop ends
    // after the match.
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        if (!RarMemberNameMatches(header.FileName, member)) {
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        // The size arrives as two 32-bit halves: high 1 and low 0 give 4,294,967,296, above the
        // limit, so TooLarge.
        const uint64_t size = uint64_t{header.UnpSize} | uint64_t{header.UnpSizeHigh} << 32;
        if (size > kMaxMemberSize) {
            CEng::ReportError(kModule, "Archive %s: member %s is too large", archive,
                              header.FileName);
            result = EArchiveResult::TooLarge;
            break;
        }
        try {
            out.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            CEng::ReportError(kModule, "Archive %s: no memory for member %s", archive,
                              header.FileName);
            result = EArchiveResult::TooLarge;
            break;
        }
        // Set just before processing, so the callback writes straight into out and nothing lands
        // on disk.
        state.cursor = out.data();
        state.end = out.data() + out.size();
        // Unlike a bare walk, the outcome is checked: a wrong password or damaged data must not
        // reach a loader as if it were the member.
        const int processed = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
        // Found needs success, no refused block and exactly out.size() bytes delivered; fewer
        // bytes count as bad data.
        if (processed == ERAR_SUCCESS && !state.overflow && state.cursor == state.end) {
            result = EArchiveResult::Found;
        } else {
            result = processed == ERAR_UNKNOWN_FORMAT ? EArchiveResult::Unsupported
                                                      : EArchiveResult::BadData;
            CEng::ReportError(
                kModule, "Archive %s: member %s: %s", archive, header.FileName,
                processed != ERAR_SUCCESS ? RARGetLastErrorText(handle) : "wrong data size");
        }
        break;
    }
    // After a break code is still ERAR_SUCCESS; otherwise any header-read failure other than the
    // archive's end overrides the result with BadData.
    if (code == ERAR_BAD_DATA || code == ERAR_MISSING_PASSWORD ||
        (code != ERAR_SUCCESS && code != ERAR_END_ARCHIVE)) {
        CEng::ReportError(kModule, "Archive %s: %s", archive, RARGetLastErrorText(handle));
        result = EArchiveResult::BadData;
    }
    RARCloseArchive(handle);
    // A failed result also frees out's memory, so a partly filled buffer neither reaches the
    // caller nor stays reserved.
    if (result != EArchiveResult::Found) {
        out.clear();
        out.shrink_to_fit();
    }
    return result;
}

// Lists every header without extracting anything; the callback's password opens archives whose
// headers are encrypted.
bool ListArchiveMembers(const char* archive, const char* password,
                        std::vector<ArchiveEntryInfo>& entries) {
    entries.clear();
    std::vector<char> comment(kReaderCommentBufferSize);
    RAROpenArchiveDataEx open{};
    open.ArcName = archive;
    open.OpenMode = RAR_OM_LIST;
    open.CmtBuf = comment.data();
    open.CmtBufSize = static_cast<unsigned int>(comment.size());
    RarHandle handle = RAROpenArchiveEx(&open);
    if (handle == nullptr) {
        return false;
    }
    ExtractState state;
    state.password = password;
    RARSetCallback(handle, ExtractCallback, reinterpret_cast<intptr_t>(&state));
    RARHeaderData header;
    int code = ERAR_SUCCESS;
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        // Name, full 64-bit unpacked size and whether the entry is a directory, in archive order.
        entries.push_back({header.FileName,
                           uint64_t{header.UnpSize} | uint64_t{header.UnpSizeHigh} << 32,
                           (header.Flags & RHDF_DIRECTORY) != 0});
        RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
    }
    RARCloseArchive(handle);
    // True only when the walk reached the archive's end; on false, entries holds whatever was read
    // before the failure.
    return code == ERAR_END_ARCHIVE;
}

// The same extraction reduced to found or not.
bool ExtractArchiveMember(const char* archive, const char* member, const char* password,
                          int commentBufferSize, std::vector<uint8_t>& out) {
    return ExtractArchiveMemberResult(archive, member, password, commentBufferSize, out) ==
           EArchiveResult::Found;
}

bool ExtractZipMember(const char* archive, const char* member, const char* password,
                      std::vector<uint8_t>& out) {
    out.clear();
    if (archive == nullptr || member == nullptr) {
        return false;
    }
    struct stat fileInfo {};
    // The archive's size on disk bounds each entry's claimed compressed size in ReadZipEntry.
    if (stat(archive, &fileInfo) != 0) {
        return false;
    }
    unzFile zip = unzOpen64(archive);
    if (zip == nullptr) {
        return false;
    }
    bool ok = false;
    // Walks the directory in order; only the first matching entry is read, and a damaged directory
    // entry ends the walk.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            CEng::ReportError(kModule, "Zip %s: damaged directory", archive);
            break;
        }
        if (!ZipMemberNameMatches(name, member)) {
            continue;
        }
        const char* problem =
            ReadZipEntry(zip, info, static_cast<uint64_t>(fileInfo.st_size), password, out);
        ok = problem == nullptr;
        if (!ok) {
            CEng::ReportError(kModule, "Zip %s: member %s: %s", archive, name, problem);
        }
        break;
    }
    unzClose(zip);
    // Any failure, a missing member included, returns an empty out.
    if (!ok) {
        out.clear();
    }
    return ok;
}

// A path without "::" is read whole from disk with no size limit; otherwise the archive's ending
// picks the RAR or the zip reader with its own password, and any other ending fails.
bool ReadAssetBytes(const std::string& path, const char* rarPassword, const char* zipPassword,
                    int commentBufferSize, std::vector<uint8_t>& out) {
    std::string archive, member;
    if (!SplitArchivePath(path, archive, member)) {
        return AtomicFile::ReadWholeFile(path, out, SIZE_MAX) == AtomicFile::EReadResult::Read;
    }
    if (EndsWithNoCase(archive, ".dpk")) {
        return ExtractArchiveMember(archive.c_str(), member.c_str(), rarPassword, commentBufferSize,
                                    out);
    }
    if (EndsWithNoCase(archive, ".zip")) {
        return ExtractZipMember(archive.c_str(), member.c_str(), zipPassword, out);
    }
    return false;
}
