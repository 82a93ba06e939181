// Makes every file the 3D library opens follow the reader selection (see ArchivePaths.h): a
// mesh loaded from an archive member finds its textures in the same archive.
#pragma once

namespace irr {
class IrrlichtDevice;
}

// Installs the archive-aware reader into the device's file system. Call once per device.
void InstallArchiveFileReader(irr::IrrlichtDevice* device);
