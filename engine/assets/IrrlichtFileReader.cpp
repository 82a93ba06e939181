// Placeholder until the archive reader lands: the 3D library reads plain disk files.
#include "engine/assets/IrrlichtFileReader.h"

void InstallArchiveFileReader(irr::IrrlichtDevice*) {}
