// Safe output files: checks before opening, writes through links, atomic replacement.
#include "engine/core/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Link chains longer than this are treated as loops (the system's own limit is 40).
constexpr int kMaxLinks = 40;

// Returns everything before the last slash, "/" when that slash is the first character, and "."
// when there is none: "out/a.bin" gives "out", "/a.bin" gives "/", "a.bin" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Everything after the last slash, or the whole path when it has none: "out/a.bin" gives "a.bin".
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows `path` while it is a symbolic link; false when the chain does not end.
bool FollowLinks(const std::string& path, std::string& target) {
    // Each pass takes one hop. A path that cannot be examined, or that is no link, ends the chain
    // and counts as its end.
    target = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        // The buffer is one byte larger than the size lstat reports, or 256 bytes when that size
        // is zero. readlink adds no terminating zero, so the string is cut back to the byte count
        // it returns.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0) {
            return true;  // gone meanwhile: the write creates it
        }
        link.resize(static_cast<size_t>(n));
        // An absolute link replaces the path. A relative one is taken from the link's own folder:
        // "dir/l" pointing to "x" becomes "dir/x".
        target = !link.empty() && link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
    // Reached after kMaxLinks hops that were all links.
    return false;
}

}  // namespace

namespace FileCheck {

// stat follows links, so a link to a directory reports Directory, and a dangling link reports
// Missing.
EPathKind KindOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return EPathKind::Missing;
    }
    if (S_ISREG(st.st_mode)) {
        return EPathKind::Regular;
    }
    return S_ISDIR(st.st_mode) ? EPathKind::Directory : EPathKind::Other;
}

std::string InputProblem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // ENOTDIR, a path running through something that is not a folder, is reported as "no such
        // file" as well.
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return "is a directory";
    }
    if (!S_ISREG(st.st_mode)) {
        return "not a regular file";
    }
    return {};
}

std::string WriteTarget(const std::string& path) {
    std::string target;
    // When the links loop, `path` itself is returned, and OutputProblem rejects that case.
    return FollowLinks(path, target) ? target : path;
}

std::string OutputProblem(const std::string& path) {
    std::string target;
    if (!FollowLinks(path, target)) {
        return "too many levels of symbolic links";
    }
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) {
        // A target that cannot be examined is treated as not yet existing, so the write may create
        // it.
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        return "is a directory";
    }
    if (!S_ISREG(st.st_mode)) {
        return "not a regular file";
    }
    return {};
}

bool FinishStandardOutput(const char* tool) {
    // errno is cleared first, so a stale value is not reported as the reason. ferror also catches
    // a write that failed earlier even when this flush succeeds.
    errno = 0;
    const bool flushed = fflush(stdout) == 0;
    if (flushed && !ferror(stdout)) {
        return true;
    }
    const int why = errno;
    fprintf(stderr, "%s: cannot write to standard output: %s\n", tool,
            why != 0 ? strerror(why) : "write error");
    return false;
}

}  // namespace FileCheck

COutputFile::~COutputFile() {
    Abandon();
}

bool COutputFile::Open(const std::string& path, std::string* error) {
    // Any earlier temporary file is removed first, so one object can be opened again.
    Abandon();
    m_Path = path;
    m_Failed = false;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = path + ": " + why;
        }
        return false;
    };
    if (path.empty()) {
        return fail("no file name");
    }
    if (const std::string problem = FileCheck::OutputProblem(path); !problem.empty()) {
        return fail(problem);
    }
    m_Target = FileCheck::WriteTarget(path);
    struct stat st {};
    m_Existed = stat(m_Target.c_str(), &st) == 0;
    if (m_Existed) {
        // The existing file's permission bits are kept, setuid, setgid and sticky included, and
        // are applied in Commit.
        m_Mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once. With mask
        // 022 a new file gets 0666 & ~022 = 0644.
        const mode_t mask = umask(0);
        umask(mask);
        m_Mode = 0666 & ~mask;
    }
    // The temporary file sits in the target's own folder so that the rename in Commit stays on one
    // file system: "/d/out.bin" gives "/d/.out.bin.XXXXXX".
    std::string pattern = FolderOf(m_Target) + "/." + NameOf(m_Target) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return fail(std::string("cannot create a file beside it: ") + strerror(errno));
    }
    m_Temporary = pattern;
    m_File = fdopen(fd, "wb");
    if (m_File == nullptr) {
        const int why = errno;
        close(fd);
        // The descriptor is closed and the file removed by name, leaving nothing behind.
        unlink(m_Temporary.c_str());
        m_Temporary.clear();
        return fail(strerror(why));
    }
    return true;
}

bool COutputFile::Write(const void* data, size_t size) {
    if (m_File == nullptr) {
        return false;
    }
    // Once a write has failed, m_Failed stays set, and Commit reports it even if later writes
    // succeed.
    if (size > 0 && fwrite(data, 1, size, m_File) != size) {
        m_Failed = true;
    }
    return !m_Failed;
}

bool COutputFile::Commit(std::string* error) {
    auto fail = [&](const char* step, int why) {
        if (error != nullptr) {
            *error = m_Path + ": " + step + ": " + strerror(why);
        }
        Abandon();
        return false;
    };
    if (m_Temporary.empty()) {
        return fail("not open", EBADF);
    }
    if (m_File != nullptr) {
        // errno is cleared so that a failure without a system reason is reported as EIO.
        errno = 0;
        const bool written = !m_Failed && fflush(m_File) == 0 && !ferror(m_File);
        const int why = errno != 0 ? errno : EIO;
        if (!written) {
            return fail("cannot write", why);
        }
        // fsync makes the bytes durable before the rename publishes them. fchmod replaces the mode
        // that mkstemp created the file with.
        if (fsync(fileno(m_File)) != 0 || fchmod(fileno(m_File), m_Mode) != 0) {
            return fail("cannot write", errno);
        }
        const int closed = fclose(m_File);
        m_File = nullptr;
        if (closed != 0) {
            return fail("cannot write", errno);
        }
    } else if (chmod(m_Temporary.c_str(), m_Mode) != 0) {
        return fail("cannot write", errno);
    }
    // The target may have become something else since Open: check again just before.
    if (const std::string problem = FileCheck::OutputProblem(m_Target); !problem.empty()) {
        if (error != nullptr) {
            *error = m_Path + ": " + problem;
        }
        Abandon();
        return false;
    }
    if (rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
        return fail("cannot replace", errno);
    }
    // Cleared before anything else can fail, so that Abandon and the destructor never unlink the
    // file that now carries the target's name.
    m_Temporary.clear();
    // Syncing the folder makes the rename itself durable. Failing to open or sync it does not fail
    // the commit.
    const int folder = open(FolderOf(m_Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void COutputFile::Abandon() {
    if (m_File != nullptr) {
        fclose(m_File);
        m_File = nullptr;
    }
    if (!m_Temporary.empty()) {
        unlink(m_Temporary.c_str());
        m_Temporary.clear();
    }
}

bool COutputFile::WriteWhole(const std::string& path, const void* data, size_t size,
                             std::string* error) {
    COutputFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    file.Write(data, size);  // a failed write makes Commit fail with its reason
    return file.Commit(error);
}
