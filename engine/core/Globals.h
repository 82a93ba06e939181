// The engine-wide instances of the core. They are defined together in Globals.cpp so that they
// are built in a fixed order before main (engine core first, then the settings store) and
// destroyed in the reverse order at exit (the settings store rewrites User.ini then).
#pragma once

class CEng;
class CSettings;

extern CEng g_Eng;
extern CSettings g_Settings;
