// Definition order is construction order: CEng, then CSettings.
#include "engine/core/Globals.h"

#include "engine/core/Eng.h"
#include "engine/core/Settings.h"

CEng g_Eng;
CSettings g_Settings;
