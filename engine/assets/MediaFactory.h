// The media library's factory for the renderer-backed kinds: 2D nodes for pictures, 3D nodes
// for models and rectangles, text objects for fonts, and how each kind is released.
//
// Kept apart from the library so that the library needs no renderer; the engine installs it
// once before the game's asset table is loaded.
#pragma once

#include "engine/assets/MediaLibrary.h"

CMediaLibrary::Factory MakeMediaFactory();
void InstallMediaFactory(CMediaLibrary& library = g_MediaLibrary);
