// dpkpack: makes and reads the game's data archives (RAR 5.0, stored members, AES-256).
//
// The password never comes from the command line, where other users can read it: it is read
// from a file (--password-file), from the environment (DPK_PASSWORD), or is the game's own
// configured archive password (--game-password).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/RarArchive.h"
#include "engine/assets/RarWriter.h"
#include "engine/core/OutputFile.h"

namespace fs = std::filesystem;

namespace {

// The environment variable read when neither password option is given. PrintHelp names it too.
constexpr const char* kPasswordVariable = "DPK_PASSWORD";

void PrintHelp() {
    printf(
        "Usage: dpkpack COMMAND [OPTIONS] ARGUMENTS\n"
        "Makes and reads the game's data archives (RAR 5.0, stored members, AES-256).\n"
        "\n"
        "Commands:\n"
        "  create [--encrypt-headers] [-C DIR] ARCHIVE MEMBER...\n"
        "        write a new archive of the given files (folders are added with their\n"
        "        contents); member names are relative to DIR (default: the current folder)\n"
        "        and use '/' separators\n"
        "        The game finds a member by the first stored name that MEMBER begins with\n"
        "        (ignoring case): a stored 'Face' answers a request for 'Face.png'. So create\n"
        "        refuses names given twice, names that differ only in case, and a name that an\n"
        "        earlier one begins ('Face' before 'Face.png': store the longer name first).\n"
        "        Passwords longer than %zu characters are refused.\n"
        "  list ARCHIVE                 print the size and name of every member\n"
        "  extract ARCHIVE MEMBER [-o FILE]\n"
        "        write one member to FILE or to standard output: the first member whose\n"
        "        whole stored name MEMBER begins with (ignoring case), as the game does\n"
        "  extract ARCHIVE -C DIR\n"
        "        write every member into DIR (its sub-folders are made as needed)\n"
        "  test ARCHIVE                 read and check every member\n"
        "\n"
        "Output files are written whole and then renamed into place; a symbolic link is\n"
        "written where it points; anything that is not an ordinary file is refused.\n"
        "\n"
        "Password (every command; without one the archive is written or read unencrypted):\n"
        "  --password-file FILE   the first line of FILE\n"
        "  --game-password        the game's archive password (User.ini key %s,\n"
        "                         else the shipped password)\n"
        "  environment variable %s, used when neither option is given\n"
        "The password is never taken from the command line.\n"
        "\n"
        "Exit status: 0 on success, 1 on any error (missing archive or member, wrong\n"
        "password, damaged data), 2 on a usage error.\n",
        CRarWriter::kMaxPasswordLength, kArchivePasswordSetting, kPasswordVariable);
}

// Usage errors exit with 2 and all other errors with 1, matching the exit statuses PrintHelp
// documents.
int Usage(const char* text) {
    fprintf(stderr, "dpkpack: %s (try dpkpack --help)\n", text);
    return 2;
}

int Error(const std::string& text) {
    fprintf(stderr, "dpkpack: %s\n", text.c_str());
    return 1;
}

// haveDirectory records whether -C was given, since directory always defaults to ".". Extract uses
// it to choose between extracting one member and extracting all of them.
struct Options {
    std::string command;
    std::vector<std::string> arguments;
    std::string passwordFile;
    bool gamePassword = false;
    bool encryptHeaders = false;
    std::string directory = ".";
    bool haveDirectory = false;
    std::string output;
};

// The sources are tried in a fixed order: --game-password, then --password-file, then
// DPK_PASSWORD. An empty result means no encryption. An empty password file is an error, but an
// unset variable is not.
bool ReadPassword(const Options& options, std::string& password, std::string& error) {
    password.clear();
    if (options.gamePassword) {
        password = GetGameArchivePassword();
        return true;
    }
    if (!options.passwordFile.empty()) {
        if (const std::string problem = FileCheck::InputProblem(options.passwordFile);
            !problem.empty()) {
            error = "password file " + options.passwordFile + ": " + problem;
            return false;
        }
        std::ifstream in(options.passwordFile, std::ios::binary);
        if (!in) {
            error = "cannot read password file " + options.passwordFile;
            return false;
        }
        std::getline(in, password);
        // getline drops the '\n'. This also strips a '\r' left by a CRLF line ending, which would
        // otherwise become part of the password.
        while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) {
            password.pop_back();
        }
        if (password.empty()) {
            error = "password file " + options.passwordFile + " holds no password";
            return false;
        }
        return true;
    }
    if (const char* env = getenv(kPasswordVariable)) {
        password = env;
    }
    return true;
}

// On a password request, p1 is a buffer of p2 bytes. snprintf copies at most p2 - 1 characters and
// always terminates the string. Data and all other messages are ignored with 0.
int PasswordCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    const auto* password = reinterpret_cast<const std::string*>(user);
    if (message == UCM_NEEDPASSWORD && p2 > 0) {
        snprintf(reinterpret_cast<char*>(p1), static_cast<size_t>(p2), "%s", password->c_str());
    } else if (message == UCM_PROCESSDATA) {
        return 0;
    }
    return 0;
}

// Sink of one member's bytes: an output file, standard output, or nothing (test).
struct Sink {
    // When both output and file are null, member data goes nowhere and is only checked. Test uses
    // this.
    COutputFile* output = nullptr;
    FILE* file = nullptr;
    const std::string* password = nullptr;
    // Set when a write of member data fails. ExtractCurrent resets it before each member and
    // reports "write error" when it is set.
    bool failed = false;
};

int SinkCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    auto* sink = reinterpret_cast<Sink*>(user);
    // Data is routed only when a destination is set. Everything else, including data while
    // testing, falls through to PasswordCallback with the sink's password.
    if (message == UCM_PROCESSDATA && (sink->file != nullptr || sink->output != nullptr)) {
        const size_t size = static_cast<size_t>(p2);
        const void* data = reinterpret_cast<const void*>(p1);
        // output takes precedence over file. ExtractCurrent always clears the other one, so only
        // one destination is ever set.
        if (sink->output != nullptr ? !sink->output->Write(data, size)
                                    : fwrite(data, 1, size, sink->file) != size) {
            sink->failed = true;
            // Returns -1 to the archive reader once a write fails.
            return -1;
        }
        return 0;
    }
    return PasswordCallback(message, reinterpret_cast<intptr_t>(sink->password), p1, p2);
}

// Why `path` cannot be opened as an archive: a folder, a device, or a signature we do not read.
std::string ArchiveProblem(const std::string& path) {
    if (const std::string problem = FileCheck::InputProblem(path); !problem.empty()) {
        return "cannot open archive " + path + ": " + problem;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "cannot open archive " + path + ": " + strerror(errno);
    }
    // Sixteen bytes cover both signatures and the RAR 4 header-type byte checked below. A shorter
    // file leaves got below the length being compared.
    uint8_t head[16] = {};
    const size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    static const uint8_t kRar4[] = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
    static const uint8_t kRar5[] = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x01, 0x00};
    if (got >= sizeof kRar5 && memcmp(head, kRar5, sizeof kRar5) == 0) {
        return {};
    }
    if (got >= sizeof kRar4 && memcmp(head, kRar4, sizeof kRar4) == 0) {
        // The old format: its main header (type 0x73) must follow the signature.
        constexpr size_t kMainHeaderType = 9;
        // Offset 9 lies two bytes past the 7-byte RAR 4 signature. A file that ends before it, or
        // that holds anything other than 0x73 there, is rejected.
        if (got <= kMainHeaderType || head[kMainHeaderType] != 0x73) {
            return path +
                   ": a RAR 4 signature with no archive after it (truncated, or not an "
                   "archive)";
        }
        // Only a note is printed: an old-format archive is still opened.
        fprintf(stderr,
                "dpkpack: note: %s is an old-format (RAR 4) archive; dpkpack makes RAR 5.0 and "
                "reads only stored members of old archives\n",
                path.c_str());
        return {};
    }
    return path + " is not a RAR archive (no RAR signature)";
}

// Returns nullptr with error filled in. A non-null handle must be closed with RARCloseArchive by
// the caller.
RarHandle OpenArchive(const std::string& path, std::string& error) {
    if (std::string problem = ArchiveProblem(path); !problem.empty()) {
        error = problem;
        return nullptr;
    }
    RAROpenArchiveDataEx open{};
    // The archive comment buffer holds only 16 bytes.
    char comment[16];
    open.ArcName = path.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment;
    open.CmtBufSize = sizeof comment;
    RarHandle handle = RAROpenArchiveEx(&open);
    if (handle == nullptr) {
        error = open.OpenResult == ERAR_EOPEN ? "cannot open archive " + path
                                              : path + " is not a RAR 5.0 archive we can read";
    }
    return handle;
}

// Callers build this message before RARCloseArchive, because it reads the handle's last error
// text. They use it only when the loop ended on something other than ERAR_END_ARCHIVE.
std::string HeaderError(RarHandle handle, int code, const std::string& archive) {
    if (code == ERAR_MISSING_PASSWORD) {
        return archive + ": the archive is encrypted and no password was given";
    }
    return archive + ": " + RARGetLastErrorText(handle);
}

// Member names stay relative to base and use '/' separators. Children are sorted, so folder
// contents are stored in a fixed order. Only the first error is kept, but collection carries on.
void CollectFiles(const fs::path& base, const std::string& member, std::vector<std::string>& out,
                  std::string& error) {
    const fs::path full = base / member;
    std::error_code code;
    if (fs::is_directory(full, code)) {
        std::vector<std::string> children;
        for (const auto& item : fs::directory_iterator(full, code)) {
            children.push_back((fs::path(member) / item.path().filename()).generic_string());
        }
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            CollectFiles(base, child, out, error);
        }
    } else if (fs::is_regular_file(full, code)) {
        // lexically_normal turns a name such as "a/./b" into "a/b" before it is stored.
        out.push_back(fs::path(member).lexically_normal().generic_string());
    } else if (error.empty()) {
        error = fs::exists(full, code) ? full.string() +
                                             ": not a regular file (only files and "
                                             "folders can be stored)"
                                       : "no such file: " + full.string();
    }
}

// The game takes the first member whose stored name the requested name begins with (ignoring
// case), so a member is unreachable when an earlier name equals it or begins it. Returns a
// message for the first such pair, or nothing.
std::string UnreachableMember(const std::vector<std::string>& names) {
    // Every later name j is compared with every earlier name i, with the earlier name as the
    // stored one. ["Face", "Face.png"] fails, because a lookup for "Face.png" hits "Face".
    // ["Face.png", "Face"] passes, because "Face" does not begin with "Face.png".
    for (size_t j = 0; j < names.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if (!RarMemberNameMatches(names[i].c_str(), names[j].c_str())) {
                continue;
            }
            if (names[i] == names[j]) {
                return "member " + names[j] + " is given twice";
            }
            // The names already match ignoring case. Equal lengths therefore mean the whole names
            // are equal except for case.
            if (names[i].size() == names[j].size()) {
                return "members " + names[i] + " and " + names[j] +
                       " differ only in case; the game cannot tell them apart";
            }
            return "member " + names[j] + " could never be read: a lookup for it finds the " +
                   "earlier " + names[i] + " (store the longer name first, or rename one)";
        }
    }
    return {};
}

int Create(const Options& options, const std::string& password) {
    if (options.arguments.size() < 2) {
        return Usage("create needs an archive and at least one member");
    }
    // Checked before any file is touched, so an unusable option combination costs no work.
    if (options.encryptHeaders && password.empty()) {
        return Usage("--encrypt-headers needs a password");
    }
    const std::string& archive = options.arguments[0];
    std::vector<std::string> files;
    std::string error;
    for (size_t i = 1; i < options.arguments.size(); ++i) {
        const fs::path member(options.arguments[i]);
        const std::string normal = member.lexically_normal().generic_string();
        // Normalising first catches names that escape through the middle. For example, "a/../../x"
        // becomes "../x" and is refused.
        if (member.is_absolute() || normal == ".." || normal.rfind("../", 0) == 0) {
            return Error("member must lie inside the folder: " + options.arguments[i]);
        }
        CollectFiles(options.directory, options.arguments[i], files, error);
    }
    if (!error.empty()) {
        return Error(error);
    }
    if (const std::string clash = UnreachableMember(files); !clash.empty()) {
        return Error(clash);
    }
    // The password's length is checked only after the members are collected and checked.
    if (password.size() > CRarWriter::kMaxPasswordLength) {
        return Error("the password is " + std::to_string(password.size()) +
                     " characters long; archives are read only with passwords of at most " +
                     std::to_string(CRarWriter::kMaxPasswordLength));
    }
    COutputFile output;
    if (!output.Open(archive, &error)) {
        return Error(error);
    }
    CRarWriter writer;
    CRarWriter::Options writeOptions;
    writeOptions.password = password;
    writeOptions.encryptHeaders = options.encryptHeaders;
    // The archive is written to the output's temporary path. Only Commit, after Close succeeds,
    // puts it at the archive's name, so an error return never leaves a half-written archive there.
    if (!writer.Open(output.TemporaryPath(), writeOptions)) {
        return Error(writer.Error());
    }
    for (const auto& name : files) {
        const fs::path full = fs::path(options.directory) / name;
        std::ifstream in(full, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        // A file that could not be opened leaves the stream neither good nor at its end, and this
        // refuses it.
        if (!in.good() && !in.eof()) {
            return Error("cannot read " + full.string());
        }
        struct stat info {};
        // If stat fails, the member's time is stored as 0. Otherwise st_mtime is cut down to 32
        // bits.
        const uint32_t mtime =
            stat(full.c_str(), &info) == 0 ? static_cast<uint32_t>(info.st_mtime) : 0;
        if (!writer.AddMember(name, bytes.data(), bytes.size(), mtime)) {
            return Error(writer.Error());
        }
    }
    if (!writer.Close()) {
        return Error(writer.Error());
    }
    if (!output.Commit(&error)) {
        return Error(error);
    }
    return 0;
}

// Prints each member's size and name in archive order, skipping the data. The loop ends at the
// first header that is not ERAR_SUCCESS, and only ERAR_END_ARCHIVE counts as success.
int List(const Options& options, std::string& password) {
    if (options.arguments.size() != 1) {
        return Usage("list needs one archive");
    }
    const std::string& archive = options.arguments[0];
    std::string error;
    RarHandle handle = OpenArchive(archive, error);
    if (handle == nullptr) {
        return Error(error);
    }
    RARSetCallback(handle, PasswordCallback, reinterpret_cast<intptr_t>(&password));
    RARHeaderData header;
    int code;
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        // The size is built from two 32-bit halves. UnpSizeHigh 1 with UnpSize 0 gives 4294967296.
        const uint64_t size = uint64_t{header.UnpSize} | uint64_t{header.UnpSizeHigh} << 32;
        printf("%12llu %s%s\n", static_cast<unsigned long long>(size), header.FileName,
               (header.Flags & RHDF_DIRECTORY) != 0 ? "/" : "");
        RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
    }
    const std::string message = HeaderError(handle, code, archive);
    RARCloseArchive(handle);
    return code == ERAR_END_ARCHIVE ? 0 : Error(message);
}

// A stored name that stays inside the extraction folder, or an empty string.
std::string SafeMemberPath(const std::string& stored) {
    // "a/../b" gives "b". "../x", "a/../.." (which is "..") and "/etc/x" give an empty string.
    // "a/.." normalises to ".", which is refused too, because it would name the extraction folder
    // itself.
    const fs::path path = fs::path(stored).lexically_normal();
    const std::string normal = path.generic_string();
    if (stored.empty() || path.is_absolute() || normal == ".." || normal.rfind("../", 0) == 0 ||
        normal == ".") {
        return {};
    }
    return normal;
}

// Writes the current member into `target` (a checked file); false with a message.
bool ExtractCurrent(RarHandle handle, Sink& sink, const std::string& target,
                    const std::string& archive, const char* member, std::string& error) {
    // An empty target sends the member to standard output through the same Sink.
    COutputFile output;
    if (!target.empty()) {
        if (!output.Open(target, &error)) {
            // The member is skipped even when the output cannot be opened, so the next
            // RARReadHeader moves on to the following member.
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            return false;
        }
        sink.output = &output;
        sink.file = nullptr;
    } else {
        sink.output = nullptr;
        sink.file = stdout;
    }
    sink.failed = false;
    // RAR_TEST writes nothing itself. Member data reaches the output only through SinkCallback,
    // which also checks it.
    const int result = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
    // Both pointers are cleared because output is local to this call. A later callback must not
    // see a destroyed object.
    sink.output = nullptr;
    sink.file = nullptr;
    if (result != ERAR_SUCCESS || sink.failed) {
        error =
            archive + ": " + member + ": " +
            (sink.failed                       ? std::string("write error")
             : result == ERAR_MISSING_PASSWORD ? std::string("encrypted: wrong or missing password")
                                               : std::string(RARGetLastErrorText(handle)));
        return false;  // the output file, if any, stays as it was
    }
    // Only a checked member replaces the output file.
    return target.empty() || output.Commit(&error);
}

// A bad member path, a folder that cannot be created, or a failed write is counted, and extraction
// carries on. A header error stops the loop and takes precedence over the failure count.
int ExtractAll(const Options& options, std::string& password) {
    const std::string& archive = options.arguments[0];
    if (FileCheck::KindOf(options.directory) != FileCheck::EPathKind::Directory) {
        return Error(options.directory + ": not a folder");
    }
    std::string error;
    RarHandle handle = OpenArchive(archive, error);
    if (handle == nullptr) {
        return Error(error);
    }
    Sink sink;
    sink.password = &password;
    RARSetCallback(handle, SinkCallback, reinterpret_cast<intptr_t>(&sink));
    RARHeaderData header;
    int code;
    int written = 0;
    int failed = 0;
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        const std::string relative = SafeMemberPath(header.FileName);
        if (relative.empty()) {
            fprintf(stderr, "dpkpack: %s: member %s would land outside %s; skipped\n",
                    archive.c_str(), header.FileName, options.directory.c_str());
            ++failed;
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        const fs::path target = fs::path(options.directory) / relative;
        std::error_code made;
        const bool folder = (header.Flags & RHDF_DIRECTORY) != 0;
        // For a file member only its parent folders are made. For a folder member the folder
        // itself is made.
        fs::create_directories(folder ? target : target.parent_path(), made);
        if (made) {
            fprintf(stderr, "dpkpack: %s: %s\n", target.c_str(), made.message().c_str());
            ++failed;
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        if (folder) {
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        if (!ExtractCurrent(handle, sink, target.string(), archive, header.FileName, error)) {
            fprintf(stderr, "dpkpack: %s\n", error.c_str());
            ++failed;
            // No RAR_SKIP is needed here, because ExtractCurrent has already processed or skipped
            // the member.
            continue;
        }
        ++written;
    }
    const std::string message = HeaderError(handle, code, archive);
    RARCloseArchive(handle);
    if (code != ERAR_END_ARCHIVE) {
        return Error(message);
    }
    if (failed > 0) {
        return Error(archive + ": " + std::to_string(failed) + " members not extracted");
    }
    printf("%s: %d members extracted into %s\n", archive.c_str(), written,
           options.directory.c_str());
    return 0;
}

int Extract(const Options& options, std::string& password) {
    // Exactly one argument with -C and no -o means extract everything. Every other use must name
    // one member and must not give -C.
    if (options.arguments.size() == 1 && options.haveDirectory && options.output.empty()) {
        return ExtractAll(options, password);
    }
    if (options.arguments.size() != 2 || options.haveDirectory) {
        return Usage("extract needs an archive and a member (-o FILE), or an archive and -C DIR");
    }
    const std::string& archive = options.arguments[0];
    const std::string& member = options.arguments[1];
    std::string error;
    if (!options.output.empty()) {
        // Refused before the archive is read: no work for an output that can never be written.
        if (const std::string problem = FileCheck::OutputProblem(options.output);
            !problem.empty()) {
            return Error(options.output + ": " + problem);
        }
    }
    RarHandle handle = OpenArchive(archive, error);
    if (handle == nullptr) {
        return Error(error);
    }
    Sink sink;
    sink.password = &password;
    RARSetCallback(handle, SinkCallback, reinterpret_cast<intptr_t>(&sink));
    RARHeaderData header;
    int code;
    // Only the first matching member is written. The archive is closed and the command returns at
    // once, so any later matches are never looked at.
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        if (!RarMemberNameMatches(header.FileName, member.c_str())) {
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        const bool ok =
            ExtractCurrent(handle, sink, options.output, archive, header.FileName, error);
        RARCloseArchive(handle);
        return ok ? 0 : Error(error);
    }
    // If the loop reached the end of the archive, no member matched. Any other code is a damaged
    // or unreadable header.
    const std::string message = code == ERAR_END_ARCHIVE ? archive + ": no member matches " + member
                                                         : HeaderError(handle, code, archive);
    RARCloseArchive(handle);
    return Error(message);
}

int Test(const Options& options, std::string& password) {
    if (options.arguments.size() != 1) {
        return Usage("test needs one archive");
    }
    const std::string& archive = options.arguments[0];
    std::string error;
    RarHandle handle = OpenArchive(archive, error);
    if (handle == nullptr) {
        return Error(error);
    }
    // Both destinations stay null, so SinkCallback drops each member's data after the archive
    // reader has checked it.
    Sink sink;  // no file: the bytes are only checked
    sink.password = &password;
    RARSetCallback(handle, SinkCallback, reinterpret_cast<intptr_t>(&sink));
    RARHeaderData header;
    int code;
    int members = 0;
    int bad = 0;
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        ++members;
        // A failing member is reported and counted, and testing continues with the next member.
        const int result = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
        if (result != ERAR_SUCCESS) {
            ++bad;
            fprintf(stderr, "dpkpack: %s: %s: %s\n", archive.c_str(), header.FileName,
                    result == ERAR_MISSING_PASSWORD ? "no password given"
                                                    : RARGetLastErrorText(handle));
        }
    }
    const std::string message = HeaderError(handle, code, archive);
    RARCloseArchive(handle);
    if (code != ERAR_END_ARCHIVE) {
        return Error(message);
    }
    if (bad > 0) {
        return Error(archive + ": " + std::to_string(bad) + " of " + std::to_string(members) +
                     " members failed");
    }
    printf("%s: %d members OK\n", archive.c_str(), members);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The lambda consumes the next argument as the option's value. If there is none, it prints
        // a usage message and exits with 2 straight away.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                Usage((std::string(name) + " needs a value").c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--password-file") {
            options.passwordFile = value("--password-file");
        } else if (arg == "--game-password") {
            options.gamePassword = true;
        } else if (arg == "--encrypt-headers") {
            options.encryptHeaders = true;
        } else if (arg == "-C") {
            options.directory = value("-C");
            options.haveDirectory = true;
        } else if (arg == "-o") {
            options.output = value("-o");
        } else if (arg.rfind("--password", 0) == 0 || arg == "-p") {
            return Usage(
                "a password on the command line is refused: use --password-file or "
                "DPK_PASSWORD");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.arguments.push_back(arg);
        }
    }
    if (options.gamePassword && !options.passwordFile.empty()) {
        return Usage("give either --password-file or --game-password");
    }
    std::string password;
    std::string error;
    // The password is read before the command is checked. An unreadable password file therefore
    // fails with 1, even when the command is unknown.
    if (!ReadPassword(options, password, error)) {
        return Error(error);
    }
    // -1 stays only when no command matched, which sends control to the usage message below.
    int status = -1;
    if (options.command == "create") {
        status = Create(options, password);
    } else if (options.command == "list") {
        status = List(options, password);
    } else if (options.command == "extract") {
        status = Extract(options, password);
    } else if (options.command == "test") {
        status = Test(options, password);
    }
    if (status >= 0) {
        // A failed flush of standard output turns a successful status into 1. A status that is
        // already an error is kept as it is.
        return FileCheck::FinishStandardOutput("dpkpack") || status != 0 ? status : 1;
    }
    return Usage(options.command.empty() ? "no command given"
                                         : ("unknown command " + options.command).c_str());
}
