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

namespace fs = std::filesystem;

namespace {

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
        "  list ARCHIVE                 print the size and name of every member\n"
        "  extract ARCHIVE MEMBER [-o FILE]\n"
        "        write one member to FILE or to standard output; the first member whose\n"
        "        whole stored name begins MEMBER (ignoring case) is taken\n"
        "  test ARCHIVE                 read and check every member\n"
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
        kArchivePasswordSetting, kPasswordVariable);
}

int Usage(const char* text) {
    fprintf(stderr, "dpkpack: %s (try dpkpack --help)\n", text);
    return 2;
}

int Error(const std::string& text) {
    fprintf(stderr, "dpkpack: %s\n", text.c_str());
    return 1;
}

struct Options {
    std::string command;
    std::vector<std::string> arguments;
    std::string passwordFile;
    bool gamePassword = false;
    bool encryptHeaders = false;
    std::string directory = ".";
    std::string output;
};

bool ReadPassword(const Options& options, std::string& password, std::string& error) {
    password.clear();
    if (options.gamePassword) {
        password = GetGameArchivePassword();
        return true;
    }
    if (!options.passwordFile.empty()) {
        std::ifstream in(options.passwordFile, std::ios::binary);
        if (!in) {
            error = "cannot read password file " + options.passwordFile;
            return false;
        }
        std::getline(in, password);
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

int PasswordCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    const auto* password = reinterpret_cast<const std::string*>(user);
    if (message == UCM_NEEDPASSWORD && p2 > 0) {
        snprintf(reinterpret_cast<char*>(p1), static_cast<size_t>(p2), "%s", password->c_str());
    } else if (message == UCM_PROCESSDATA) {
        return 0;
    }
    return 0;
}

// Sink of one member's bytes: a file or standard output.
struct Sink {
    FILE* file = nullptr;
    const std::string* password = nullptr;
    bool failed = false;
};

int SinkCallback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    auto* sink = reinterpret_cast<Sink*>(user);
    if (message == UCM_PROCESSDATA && sink->file != nullptr) {
        const size_t size = static_cast<size_t>(p2);
        if (fwrite(reinterpret_cast<const void*>(p1), 1, size, sink->file) != size) {
            sink->failed = true;
            return -1;
        }
        return 0;
    }
    return PasswordCallback(message, reinterpret_cast<intptr_t>(sink->password), p1, p2);
}

RarHandle OpenArchive(const std::string& path, std::string& error) {
    RAROpenArchiveDataEx open{};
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

std::string HeaderError(RarHandle handle, int code, const std::string& archive) {
    if (code == ERAR_MISSING_PASSWORD) {
        return archive + ": the archive is encrypted and no password was given";
    }
    return archive + ": " + RARGetLastErrorText(handle);
}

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
        out.push_back(fs::path(member).lexically_normal().generic_string());
    } else if (error.empty()) {
        error = "no such file: " + full.string();
    }
}

int Create(const Options& options, const std::string& password) {
    if (options.arguments.size() < 2) {
        return Usage("create needs an archive and at least one member");
    }
    if (options.encryptHeaders && password.empty()) {
        return Usage("--encrypt-headers needs a password");
    }
    const std::string& archive = options.arguments[0];
    std::vector<std::string> files;
    std::string error;
    for (size_t i = 1; i < options.arguments.size(); ++i) {
        const fs::path member(options.arguments[i]);
        const std::string normal = member.lexically_normal().generic_string();
        if (member.is_absolute() || normal == ".." || normal.rfind("../", 0) == 0) {
            return Error("member must lie inside the folder: " + options.arguments[i]);
        }
        CollectFiles(options.directory, options.arguments[i], files, error);
    }
    if (!error.empty()) {
        return Error(error);
    }
    CRarWriter writer;
    CRarWriter::Options writeOptions;
    writeOptions.password = password;
    writeOptions.encryptHeaders = options.encryptHeaders;
    if (!writer.Open(archive, writeOptions)) {
        return Error(writer.Error());
    }
    for (const auto& name : files) {
        const fs::path full = fs::path(options.directory) / name;
        std::ifstream in(full, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            return Error("cannot read " + full.string());
        }
        struct stat info {};
        const uint32_t mtime =
            stat(full.c_str(), &info) == 0 ? static_cast<uint32_t>(info.st_mtime) : 0;
        if (!writer.AddMember(name, bytes.data(), bytes.size(), mtime)) {
            return Error(writer.Error());
        }
    }
    if (!writer.Close()) {
        return Error(writer.Error());
    }
    return 0;
}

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
        const uint64_t size = uint64_t{header.UnpSize} | uint64_t{header.UnpSizeHigh} << 32;
        printf("%12llu %s%s\n", static_cast<unsigned long long>(size), header.FileName,
               (header.Flags & RHDF_DIRECTORY) != 0 ? "/" : "");
        RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
    }
    const std::string message = HeaderError(handle, code, archive);
    RARCloseArchive(handle);
    return code == ERAR_END_ARCHIVE ? 0 : Error(message);
}

int Extract(const Options& options, std::string& password) {
    if (options.arguments.size() != 2) {
        return Usage("extract needs an archive and a member");
    }
    const std::string& archive = options.arguments[0];
    const std::string& member = options.arguments[1];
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
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        if (!RarMemberNameMatches(header.FileName, member.c_str())) {
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        const std::string target = options.output.empty() ? "" : options.output + ".part";
        sink.file = target.empty() ? stdout : fopen(target.c_str(), "wb");
        if (sink.file == nullptr) {
            RARCloseArchive(handle);
            return Error("cannot create " + options.output);
        }
        const int result = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
        std::string why = RARGetLastErrorText(handle);
        bool ok = result == ERAR_SUCCESS && !sink.failed;
        if (target.empty()) {
            ok = fflush(stdout) == 0 && ok;
        } else {
            ok = fclose(sink.file) == 0 && ok;
            // Only a checked member replaces the output file.
            if (ok && rename(target.c_str(), options.output.c_str()) != 0) {
                ok = false;
                why = "cannot write " + options.output;
            }
            if (!ok) {
                remove(target.c_str());
            }
        }
        RARCloseArchive(handle);
        if (!ok) {
            return Error(archive + ": " + header.FileName + ": " +
                         (sink.failed ? std::string("write error") : why));
        }
        return 0;
    }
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
    Sink sink;  // no file: the bytes are only checked
    sink.password = &password;
    RARSetCallback(handle, SinkCallback, reinterpret_cast<intptr_t>(&sink));
    RARHeaderData header;
    int code;
    int members = 0;
    int bad = 0;
    while ((code = RARReadHeader(handle, &header)) == ERAR_SUCCESS) {
        ++members;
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
    if (!ReadPassword(options, password, error)) {
        return Error(error);
    }
    if (options.command == "create") {
        return Create(options, password);
    }
    if (options.command == "list") {
        return List(options, password);
    }
    if (options.command == "extract") {
        return Extract(options, password);
    }
    if (options.command == "test") {
        return Test(options, password);
    }
    return Usage(options.command.empty() ? "no command given"
                                         : ("unknown command " + options.command).c_str());
}
