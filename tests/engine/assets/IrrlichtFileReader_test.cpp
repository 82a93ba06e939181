// The 3D library's file reader on the null driver: meshes and their textures from archives.
#include "engine/assets/IrrlichtFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "RarTestArchives.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/video/IrrlichtInclude.h"
#include "support/MeshFixtures.h"
#include "support/TestSupport.h"

using namespace rartest;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::WriteText;

namespace {

using testsupport::kQuadMesh;
using testsupport::SmallTga;

constexpr const char* kPassword = "mesh archive pass";

std::vector<uint8_t> ReadAll(irr::io::IReadFile* file) {
    std::vector<uint8_t> bytes(static_cast<size_t>(file->getSize()));
    if (!bytes.empty()) {
        file->read(bytes.data(), static_cast<irr::u32>(bytes.size()));
    }
    return bytes;
}

class IrrlichtReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Members members = {
            {"Ghost.x", std::vector<uint8_t>(kQuadMesh, kQuadMesh + sizeof kQuadMesh - 1)},
            {"skin.tga", SmallTga()},
            {"EvilFace.jpg", Pattern(1000, 5)},  // no JPEG: read as bytes, refused as a picture
        };
        ASSERT_TRUE(Pack(dir.File("models.dpk"), members, Kind::EncryptedHeaders, kPassword));
        ASSERT_TRUE(Pack(dir.File("data2.dpk"), members, Kind::Encrypted, kPassword));
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(params);
        ASSERT_NE(device, nullptr);
        InstallArchiveFileReader(device);
        fileSystem = device->getFileSystem();
        SetArchivePassword(kPassword);
        SetDefaultArchive("data2.dpk");
    }
    void TearDown() override {
        if (device != nullptr) {
            device->drop();
        }
        SetDefaultArchive(nullptr);
        SetArchivePassword(nullptr);
        CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    }

    ScratchDir dir{"irrlicht_reader"};
    WorkingDirectory cwd{dir.Path()};
    irr::IrrlichtDevice* device = nullptr;
    irr::io::IFileSystem* fileSystem = nullptr;
};

TEST_F(IrrlichtReaderTest, MeshFromAnEncryptedArchiveFindsItsTextureThere) {
    const char* name = ResolveAssetPath("models.dpk::Ghost.x");
    ASSERT_STREQ(name, "Ghost.x");
    irr::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(name);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GE(mesh->getMeshBufferCount(), 1u);
    irr::scene::IMeshBuffer* buffer = mesh->getMesh(0)->getMeshBuffer(0);
    EXPECT_EQ(buffer->getVertexCount(), 4u);
    // The null driver's textures are placeholders, but one exists only if its picture was read
    // and decoded: from the archive, as no disk file of that name exists.
    irr::video::ITexture* texture = buffer->getMaterial().getTexture(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(std::string(texture->getName().getPath().c_str()).find("skin.tga"),
              std::string::npos);
    // The selection is still the model's archive.
    std::string archive;
    std::string password;
    ASSERT_TRUE(GetReaderSelection(archive, password));
    EXPECT_EQ(archive, "models.dpk");
}

TEST_F(IrrlichtReaderTest, EveryOpenFollowsTheSelection) {
    WriteText("disk.txt", "from the disk");
    struct Case {
        const char* path;
        bool open;
        std::vector<uint8_t> bytes;
    };
    const std::string disk = "from the disk";
    const Case cases[] = {
        {"disk.txt", true, std::vector<uint8_t>(disk.begin(), disk.end())},
        {"EvilFace.jpg", true, Pattern(1000, 5)},  // bare name: the default archive
        {"models.dpk::evilface.JPG", true, Pattern(1000, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        irr::io::IReadFile* file = fileSystem->createAndOpenFile(ResolveAssetPath(c.path));
        if (c.bytes == Pattern(1000, 5)) {
            // A file named as a JPEG that is none never reaches the library's decoder.
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(ReadAll(file), std::vector<uint8_t>(64, 0));
            EXPECT_EQ(device->getVideoDriver()->createImageFromFile(file), nullptr);
            file->drop();
            continue;
        }
        ASSERT_EQ(file != nullptr, c.open);
        if (file != nullptr) {
            EXPECT_EQ(ReadAll(file), c.bytes);
            file->drop();
        }
    }
    // An absolute name under the working directory finds the same member.
    ResolveAssetPath("models.dpk::skin.tga");
    irr::io::IReadFile* file =
        fileSystem->createAndOpenFile(fileSystem->getAbsolutePath("skin.tga"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), SmallTga());
    file->drop();
}

// Every file the library opens is checked, from the disk as from an archive; a refused or
// missing one is an open file that no loader takes, and the refusal is reported.
TEST_F(IrrlichtReaderTest, DamagedAndMissingFilesReachNoLoader) {
    std::vector<uint8_t> overrun = SmallTga();
    overrun[2] = 10;  // marked run-length encoded: its pixels are read as packets
    testsupport::WriteBytes("overrun.tga", overrun);
    ASSERT_TRUE(Pack(dir.File("bad.dpk"), {{"overrun.tga", overrun}, {"skin.tga", SmallTga()}},
                     Kind::Encrypted, kPassword));
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    struct Case {
        const char* path;
        bool loads;
        bool reported;
    };
    const Case cases[] = {
        {"overrun.tga", false, true},           // disk file
        {"bad.dpk::overrun.tga", false, true},  // archive member
        {"bad.dpk::skin.tga", true, false},
        {"bad.dpk::absent.tga", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string log = dir.File("output/error.txt");
        const size_t before = std::filesystem::exists(log) ? testsupport::ReadText(log).size() : 0;
        const char* name = ResolveAssetPath(c.path);
        if (!std::string(c.path).starts_with("bad.dpk")) {
            CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
        }
        irr::video::ITexture* texture = driver->getTexture(name);
        EXPECT_EQ(texture != nullptr, c.loads);
        const std::string after = std::filesystem::exists(log) ? testsupport::ReadText(log) : "";
        const std::string reported = after.substr(before);
        EXPECT_EQ(reported.find("Refused") != std::string::npos, c.reported) << reported;
        if (c.reported) {
            EXPECT_NE(reported.find("overrun.tga"), std::string::npos) << reported;
        }
    }
}

TEST_F(IrrlichtReaderTest, ReadAndSeekStayInsideTheMember) {
    ResolveAssetPath("models.dpk::skin.tga");
    irr::io::IReadFile* file = fileSystem->createAndOpenFile("skin.tga");
    ASSERT_NE(file, nullptr);
    const long size = file->getSize();
    ASSERT_EQ(size, 30);
    uint8_t buffer[64];
    EXPECT_EQ(file->read(buffer, 10), 10);
    EXPECT_TRUE(file->seek(100, true));  // relative past the end stops at the end
    EXPECT_EQ(file->getPos(), size);
    EXPECT_EQ(file->read(buffer, 10), 0);
    EXPECT_TRUE(file->seek(28));
    EXPECT_EQ(file->read(buffer, 10), 2);
    EXPECT_EQ(buffer[1], SmallTga()[29]);
    file->drop();
}

TEST_F(IrrlichtReaderTest, ArchiveThatCannotBeReadClearsTheSelection) {
    struct Case {
        const char* what;
        std::function<void()> select;
    };
    const Case cases[] = {
        {"wrong password",
         [] { CReadFile_SetRARArchiveFilenameAndPassword("models.dpk", "wrong"); }},
        {"no archive", [] { CReadFile_SetRARArchiveFilenameAndPassword("absent.dpk", ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.select();
        irr::io::IReadFile* file = fileSystem->createAndOpenFile("Ghost.x");
        EXPECT_EQ(file, nullptr);  // no such disk file either
        std::string archive;
        std::string password;
        EXPECT_FALSE(GetReaderSelection(archive, password));
    }
}

}  // namespace
