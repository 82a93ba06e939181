// The 3D library's file reader: every file it opens follows the reader selection and is checked.
//
// Irrlicht asks its registered file archives first and falls back to the disk when none of them
// returns a file. Our archive answers every request while an archive is selected: the member of
// that name (by the RAR name rule), or an open file no loader takes when there is no such
// member, so that a mesh loaded from an archive finds its textures in the same archive. With no
// selection it reads the disk file itself. Either way the file passes the library file checks
// first; a refused file is replaced by one no loader takes.
#include "engine/assets/IrrlichtFileReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Eng.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/LibraryFileChecks.h"

namespace {

using irr::s32;
using irr::u32;

// CReadFile on memory: the whole member, owned by the reader.
class CReadFile : public irr::io::IReadFile {
public:
    CReadFile(const irr::io::path& name, std::vector<uint8_t> bytes)
        : m_Name(name), m_Bytes(std::move(bytes)) {}

    s32 read(void* buffer, u32 sizeToRead) override {
        const size_t n = std::min<size_t>(sizeToRead, m_Bytes.size() - m_Position);
        if (n > 0) {
            memcpy(buffer, m_Bytes.data() + m_Position, n);
        }
        m_Position += n;
        return static_cast<s32>(n);
    }

    bool seek(long finalPos, bool relativeMovement) override {
        const long size = getSize();
        long target = relativeMovement ? static_cast<long>(m_Position) + finalPos : finalPos;
        target = std::clamp(target, 0L, size);
        m_Position = static_cast<size_t>(target);
        return true;
    }

    long getSize() const override { return static_cast<long>(m_Bytes.size()); }
    long getPos() const override { return static_cast<long>(m_Position); }
    const irr::io::path& getFileName() const override { return m_Name; }

private:
    irr::io::path m_Name;
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
};

// Irrlicht may hand over an absolute name under the working directory, "./" prefixes or
// backslashes; members are stored relative with "/".
std::string MemberName(const irr::io::path& requested) {
    std::string name = requested.c_str();
    std::replace(name.begin(), name.end(), '\\', '/');
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
        std::string prefix = cwd;
        if (prefix.empty() || prefix.back() != '/') {
            prefix += '/';
        }
        if (name.compare(0, prefix.size(), prefix) == 0) {
            name.erase(0, prefix.size());
        }
    }
    while (name.compare(0, 2, "./") == 0) {
        name.erase(0, 2);
    }
    return name;
}

// Files up to this size are served; the library reads pictures and models only.
constexpr size_t kLargestLibraryFile = size_t{512} << 20;

// What the library gets in place of a refused or missing file: a name no loader claims by its
// ending and zero bytes that no loader recognises. An open file keeps the library from trying
// the disk for a member of the selected archive.
irr::io::IReadFile* RefusedFile() {
    return new CReadFile("(refused)", std::vector<uint8_t>(64, 0));
}

irr::io::IReadFile* Checked(const irr::io::path& name, std::vector<uint8_t> bytes) {
    if (!CheckLibraryFile(name.c_str(), bytes)) {
        return RefusedFile();
    }
    return new CReadFile(name, std::move(bytes));
}

class CSelectedArchive : public irr::io::IFileArchive {
public:
    explicit CSelectedArchive(irr::io::IFileSystem* fileSystem) : m_FileSystem(fileSystem) {}

    ~CSelectedArchive() override {
        if (m_List != nullptr) {
            m_List->drop();
        }
    }

    irr::io::IReadFile* createAndOpenFile(const irr::io::path& filename) override {
        if (filename.size() == 0) {
            return nullptr;
        }
        std::string archive;
        std::string password;
        std::vector<uint8_t> bytes;
        if (!GetReaderSelection(archive, password)) {
            // Disk files are read here too, so that every file the library decodes is checked.
            const AtomicFile::EReadResult read =
                AtomicFile::ReadWholeFile(filename.c_str(), bytes, kLargestLibraryFile);
            if (read == AtomicFile::EReadResult::Missing) {
                return nullptr;  // the library then fails to open it as well
            }
            if (read != AtomicFile::EReadResult::Read) {
                // A device, a folder or a huge file: never for the library's loaders.
                CEng::ReportError("CAssetCheck",
                                  "Refused \"%s\": not a readable file of at most %zu MiB",
                                  filename.c_str(), kLargestLibraryFile >> 20);
                return RefusedFile();
            }
            return Checked(filename, std::move(bytes));
        }
        const std::string member = MemberName(filename);
        const EArchiveResult result = ExtractArchiveMemberResult(
            archive.c_str(), member.c_str(), password.empty() ? nullptr : password.c_str(),
            kReaderCommentBufferSize, bytes);
        switch (result) {
            case EArchiveResult::Found:
                return Checked(filename, std::move(bytes));
            case EArchiveResult::NotFound:  // an open file that every loader refuses
                return RefusedFile();
            default:
                CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
                return nullptr;
        }
    }

    irr::io::IReadFile* createAndOpenFile(u32 index) override {
        const irr::io::IFileList* list = getFileList();
        if (index >= list->getFileCount()) {
            return nullptr;
        }
        return createAndOpenFile(list->getFullFileName(index));
    }

    // The entries of the selected archive, so that existence checks see its members.
    const irr::io::IFileList* getFileList() const override {
        std::string archive;
        std::string password;
        const bool selected = GetReaderSelection(archive, password);
        if (m_List == nullptr || archive != m_ListedArchive) {
            if (m_List != nullptr) {
                m_List->drop();
            }
            m_List = m_FileSystem->createEmptyFileList("", true, false);
            std::vector<ArchiveEntryInfo> entries;
            if (selected) {
                ListArchiveMembers(archive.c_str(), password.empty() ? nullptr : password.c_str(),
                                   entries);
            }
            for (u32 i = 0; i < entries.size(); ++i) {
                m_List->addItem(entries[i].name.c_str(), 0, static_cast<u32>(entries[i].size),
                                entries[i].directory, i);
            }
            m_List->sort();
            m_ListedArchive = archive;
        }
        return m_List;
    }

private:
    irr::io::IFileSystem* m_FileSystem;  // owns this archive; not grabbed
    mutable irr::io::IFileList* m_List = nullptr;
    mutable std::string m_ListedArchive;
};

}  // namespace

void InstallArchiveFileReader(irr::IrrlichtDevice* device) {
    if (device == nullptr || device->getFileSystem() == nullptr) {
        return;
    }
    irr::io::IFileSystem* fileSystem = device->getFileSystem();
    auto* archive = new CSelectedArchive(fileSystem);
    // Irrlicht 1.8 keeps the reference it is given here (it drops it when the archive is
    // removed) without taking one of its own.
    if (!fileSystem->addFileArchive(archive)) {
        archive->drop();
        return;
    }
    // Asked before any other archive.
    const u32 count = fileSystem->getFileArchiveCount();
    if (count > 1) {
        fileSystem->moveFileArchive(count - 1, -static_cast<s32>(count - 1));
    }
}
