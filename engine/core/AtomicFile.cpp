// Whole-file reads and crash-safe whole-file writes.
#include "engine/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace AtomicFile {
namespace {

// Loops until every byte is written, because write may accept fewer bytes than asked for. EINTR
// retries; any other error fails.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The folder holding the path: "a/b.dat" gives "a", "/b.dat" gives "/", and "b.dat" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a finished rename durable. A folder that cannot be opened or flushed does not undo the
// write: the new file is complete either way.
void SyncFolder(const std::string& path) {
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

std::string TemporaryPath(const std::string& path) {
    return path + ".tmp";
}

EReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Missing is kept apart from Failed, so a file that does not exist yet can be told from
        // one that cannot be read.
        return errno == ENOENT || errno == ENOTDIR ? EReadResult::Missing : EReadResult::Failed;
    }
    struct stat st {};
    // Only regular files are read; a folder or device with that name fails.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return EReadResult::Failed;
    }
    // The stat size is an early check only; the loop checks the limit again against the bytes
    // actually read.
    if (static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        return EReadResult::TooLarge;
    }
    // Read to the end rather than trusting the size: the file may change while it is read.
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            close(fd);
            bytes.clear();
            return EReadResult::Failed;
        }
        if (n == 0) {
            break;
        }
        // A file that grows past the limit during the read gives TooLarge and an empty vector.
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            close(fd);
            bytes.clear();
            return EReadResult::TooLarge;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    return EReadResult::Read;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    // A null pointer is accepted only with zero bytes, which writes an empty file.
    if (path.empty() || (data == nullptr && size > 0)) {
        return false;
    }
    const std::string temporary = TemporaryPath(path);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size);
    // fsync runs before the rename so the new contents reach the disk before the name points at
    // them. close is evaluated first on the next line, so the descriptor is closed even after an
    // earlier failure.
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        // The temporary file is removed on any failure; the file at path is untouched because no
        // rename happened.
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(path);
    return true;
}

bool ReadFileStamp(const std::string& path, SFileStamp& stamp) {
    std::error_code ec;
    // The error_code overloads make a missing file return false instead of throwing.
    stamp.size = std::filesystem::file_size(path, ec);
    if (ec) {
        return false;
    }
    stamp.modified = std::filesystem::last_write_time(path, ec);
    return !ec;
}

}  // namespace AtomicFile
