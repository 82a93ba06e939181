// Definition order is construction order: CEng, then CSettings.
#include "engine/core/Globals.h"

#include "engine/core/Eng.h"
#include "engine/core/Settings.h"

CEng g_Eng;
CSettings g_Settings;

namespace {
// Hands the store to the core once both exist, and takes it back before the store is destroyed.
struct CoreLink {
    CoreLink() { CEng::SetSettingsStore(&g_Settings); }
    ~CoreLink() { CEng::SetSettingsStore(nullptr); }
} g_CoreLink;
}  // namespace
