// Short names for the media library's typed finders, as the screens and play states use them:
// each gives the item only when its kind matches, so game code never converts an untyped pointer
// itself. A sound is never null: a missing one is the library's silent sound.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/assets/MediaLibrary.h"

class CNode2D;
class CNode3D;
class CSound;
class CText;
class CVideoPlayer;

namespace mediaitems {

// The library's row (name, index) itself, or null: for screens that fill an empty row.
inline const SMediaItem* FindItem(const char* name, int32_t index) {
    if (name == nullptr || index < 0) {
        return nullptr;
    }
    int32_t seen = 0;
    for (size_t i = 0; i < g_MediaLibrary.ItemCount(); ++i) {
        const SMediaItem& item = g_MediaLibrary.Item(i);
        if (std::strcmp(item.name, name) == 0 && seen++ == index) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace mediaitems

inline CNode2D* FindNode2D(const char* name, int32_t index) {
    return g_MediaLibrary.FindNode2D(name, index);
}

inline CNode3D* FindNode3D(const char* name, int32_t index) {
    return g_MediaLibrary.FindNode3D(name, index);
}

inline CSound* FindSound(const char* name, int32_t index) {
    return &g_MediaLibrary.FindSound(name, index);
}

inline CText* FindText(const char* name, int32_t index) {
    return g_MediaLibrary.FindText(name, index);
}

inline CVideoPlayer* FindVideo(const char* name, int32_t index) {
    return g_MediaLibrary.FindVideo(name, index);
}
