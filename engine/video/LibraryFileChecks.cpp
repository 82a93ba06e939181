#include "engine/video/LibraryFileChecks.h"

#include "engine/core/Eng.h"
#include "engine/video/ImageChecks.h"
#include "engine/video/ModelChecks.h"

bool CheckLibraryFile(const std::string& name, std::vector<uint8_t>& bytes) {
    // Picture checks apply whatever the name: the library also recognises pictures by content.
    std::string problem = CheckPictureFile(name, bytes, MaxTextureSide());
    if (problem.empty() && IsXModelName(name)) {
        problem = CheckXModel(bytes);
    }
    if (problem.empty()) {
        return true;
    }
    CEng::ReportError("CAssetCheck", "Refused \"%s\": %s", name.c_str(), problem.c_str());
    return false;
}
