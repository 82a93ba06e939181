// Textures by asset path: a disk file wins, a bare name is a member of the default archive, and
// a device that does not render through the 3D library gives none.
#include "engine/video/AssetTexture.h"

#include <gtest/gtest.h>

#include "../assets/RarTestArchives.h"
#include "ImageFiles.h"
#include "engine/assets/ArchivePaths.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/VideoDevice.h"
#include "support/MeshFixtures.h"
#include "support/TestSupport.h"

namespace {

TEST(AssetTexture, DiskFilesArchiveMembersAndNoRenderer) {
    testsupport::ScratchDir dir("assettexture");
    // Relative names such as disk.tga and pics.dpk resolve inside the scratch directory.
    testsupport::WorkingDirectory cwd(dir.Path());
    EXPECT_EQ(GetTexture("anything.tga"), nullptr) << "no device yet";

    ASSERT_TRUE(g_VideoDevice.Create(CVideoDevice::kKindHeadless, 320, 240, 32, false, 0, false,
                                     false, false));
    // The disk texture is 4 pixels wide and the archive member, SmallTga, is 2 wide. The widths
    // checked below therefore show which source each texture came from.
    imagefiles::WriteTga(dir.File("disk.tga"), 4, 2, imagefiles::Solid(4, 2, 0xFF00FF00u));
    ASSERT_TRUE(rartest::Pack(dir.File("pics.dpk"), {{"member.tga", testsupport::SmallTga()}},
                              rartest::Kind::EncryptedHeaders, "texture pass"));
    // The archive's headers are encrypted, so reading a bare member needs both the default archive
    // and this password.
    SetDefaultArchive("pics.dpk");
    SetArchivePassword("texture pass");

    irr::video::ITexture* disk = GetTexture("disk.tga");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->getOriginalSize().Width, 4u);
    irr::video::ITexture* member = GetTexture("member.tga");
    ASSERT_NE(member, nullptr) << "a bare name is read from the default archive";
    EXPECT_EQ(member->getOriginalSize().Width, 2u);
    // An archive::member name reaches the member directly.
    EXPECT_NE(GetTexture("pics.dpk::member.tga"), nullptr);
    EXPECT_EQ(GetTexture("absent.tga"), nullptr);

    // The archive name, password and reader settings are cleared so later tests do not inherit
    // them.
    SetDefaultArchive(nullptr);
    SetArchivePassword(nullptr);
    CReadFile_SetRARArchiveFilenameAndPassword(nullptr, nullptr);
    g_VideoDevice.Close();
    EXPECT_EQ(GetTexture("disk.tga"), nullptr) << "closed: no renderer";
}

}  // namespace
