// Typed lookups of media-library items for the game: each gives the item only when its kind
// matches, so game code never converts an untyped pointer itself.
#pragma once

#include <strings.h>
#include <cstdint>

#include <cstring>

#include "engine/assets/MediaLibrary.h"

class CNode2D;
class CNode3D;
class CSound;
class CText;
class CVideoPlayer;

namespace mediaitems {

// The item (name, index) or null.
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

inline bool IsEmptyTextNode(const SMediaItem& item) {
    const char* source = item.source != nullptr ? item.source : "";
    const size_t n = std::strlen(source);
    return n >= 7 && strcasecmp(source + n - 7, ".text2d") == 0;
}

}  // namespace mediaitems

inline CNode2D* FindNode2D(const char* name, int32_t index) {
    const SMediaItem* item = mediaitems::FindItem(name, index);
    if (item == nullptr || item->object == nullptr) {
        return nullptr;
    }
    if (item->kind == MEDIA_IMAGE ||
        (item->kind == MEDIA_TEXT && mediaitems::IsEmptyTextNode(*item))) {
        return static_cast<CNode2D*>(item->object);
    }
    return nullptr;
}

inline CNode3D* FindNode3D(const char* name, int32_t index) {
    const SMediaItem* item = mediaitems::FindItem(name, index);
    if (item == nullptr || item->object == nullptr) {
        return nullptr;
    }
    return item->kind == MEDIA_MODEL || item->kind == MEDIA_RECTANGLE3D
               ? static_cast<CNode3D*>(item->object)
               : nullptr;
}

inline CSound* FindSound(const char* name, int32_t index) {
    const SMediaItem* item = mediaitems::FindItem(name, index);
    return item != nullptr && item->kind == MEDIA_SOUND ? static_cast<CSound*>(item->object)
                                                        : nullptr;
}

inline CText* FindText(const char* name, int32_t index) {
    const SMediaItem* item = mediaitems::FindItem(name, index);
    return item != nullptr && item->kind == MEDIA_TEXT && !mediaitems::IsEmptyTextNode(*item)
               ? static_cast<CText*>(item->object)
               : nullptr;
}

inline CVideoPlayer* FindVideo(const char* name, int32_t index) {
    const SMediaItem* item = mediaitems::FindItem(name, index);
    return item != nullptr && item->kind == MEDIA_VIDEO ? static_cast<CVideoPlayer*>(item->object)
                                                        : nullptr;
}
