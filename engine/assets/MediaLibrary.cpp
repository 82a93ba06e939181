// CMediaLibrary: kinds by ending, loading rows into items and groups, lookups with a one-entry
// cache, release by kind.
#include "engine/assets/MediaLibrary.h"
#include "engine/core/TextUtil.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"

// The engine-wide instance. Its destructor runs Clear, so any objects still held at program exit
// go through Release, and renderer kinds go through the installed factory's release.
CMediaLibrary g_MediaLibrary;

namespace {

// One row of the ending table: a kind and the endings that select it. Composite, object and memory
// are not listed, so KindOf never yields them; items get those kinds only through SetItem.
struct KindEndings {
    EMediaKind kind;
    std::vector<const char*> endings;
};

// Built once on first use. The row order is the search order, so when endings of two rows both fit
// a source, the earlier row's kind wins.
const std::vector<KindEndings>& Table() {
    static const std::vector<KindEndings> table = {
        {MEDIA_IMAGE, {".image", ".jpg", ".tga", ".png", ".tiff", ".tif", ".gif", ".emf", ".bmp"}},
        {MEDIA_MODEL, {".model", ".3ds", ".mesh", ".x", ".obj", ".md2", ".bsp"}},
        {MEDIA_RECTANGLE3D, {".rectangle3d"}},
        {MEDIA_SOUND, {".audio", ".wav", ".mp3"}},
        {MEDIA_VIDEO, {".video", ".m1v", ".m2v", ".mpg", ".mpeg", ".avi"}},
        {MEDIA_TEXT, {".ttf", ".bitmaptext2d"}},
    };
    return table;
}

}  // namespace

CMediaLibrary::~CMediaLibrary() {
    Clear();
}

// Only the text from the last dot on is judged, and it need only begin with an ending, case
// ignored. "Sky.PNG" and "a.tiff" are images, and "data.xyz" is a model because it begins with
// ".x". A null source or one without a dot is MEDIA_NONE.
EMediaKind CMediaLibrary::KindOf(const char* source) {
    if (source == nullptr) {
        return MEDIA_NONE;
    }
    const char* dot = strrchr(source, '.');
    if (dot == nullptr) {
        return MEDIA_NONE;
    }
    for (const KindEndings& row : Table()) {
        for (const char* ending : row.endings) {
            if (strncasecmp(dot, ending, strlen(ending)) == 0) {
                return row.kind;
            }
        }
        // Checked when the scan reaches the text row, so a font specification whose last dot lies
        // past the "::", such as "arial.ttf::1.5", still counts as text. Only these two spellings
        // are searched for.
        if (row.kind == MEDIA_TEXT &&
            (strstr(source, ".ttf::") != nullptr || strstr(source, ".TTF::") != nullptr)) {
            return MEDIA_TEXT;
        }
    }
    return MEDIA_NONE;
}

// kind is in and out: a kind with no case here comes back as MEDIA_NONE with a null object.
// textNode is set only for a ".text2d" source; a null source is tested as an empty path.
void* CMediaLibrary::MakeObject(int32_t& kind, const char* source, bool& textNode) {
    const std::string path = source != nullptr ? source : "";
    const Factory& f = m_Factory;
    switch (kind) {
        case MEDIA_IMAGE:
            if (EndsWithNoCase(path, ".image")) {
                return f.emptyImage ? f.emptyImage(source) : nullptr;
            }
            return f.image ? f.image(source) : nullptr;
        case MEDIA_MODEL:
            if (EndsWithNoCase(path, ".model")) {
                return f.emptyModel ? f.emptyModel(source) : nullptr;
            }
            return f.model ? f.model(source, GetArchivePassword()) : nullptr;
        case MEDIA_RECTANGLE3D: {
            std::string texture = path;
            std::transform(texture.begin(), texture.end(), texture.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Example: "Walls/Brick.PNG.rectangle3d" is lowercased to
            // "walls/brick.png.rectangle3d" and cut to "walls/brick.png", which is the texture
            // path handed to the factory.
            texture = texture.substr(0, texture.find(".rectangle3d"));
            return f.rectangle ? f.rectangle(texture.c_str()) : nullptr;
        }
        case MEDIA_SOUND: {
            auto sound = std::make_unique<CSound>();
            // A sound none of whose paths loaded holds no object. Without a sound device every
            // sound item holds a sound all the same, silent (and unloaded when its file is bad),
            // so that game code never meets a missing sound on a machine without a sound card.
            const bool loaded = LoadSound(*sound, source);
            return loaded || g_Audio.Kind() == 0 ? sound.release() : nullptr;
        }
        case MEDIA_VIDEO: {
            auto player = std::make_unique<CVideoPlayer>();
            // A ".video" source makes a player with nothing opened; any other source is opened at
            // once. The player is returned even when Open fails.
            if (!EndsWithNoCase(path, ".video")) {
                player->Open(source, true);
            }
            return player.release();
        }
        case MEDIA_TEXT:
            if (EndsWithNoCase(path, ".text2d")) {
                textNode = true;
                return f.emptyText ? f.emptyText(source) : nullptr;
            }
            if (EndsWithNoCase(path, ".bitmaptext2d")) {
                // Example: "fonts/digits.png::0123456789.bitmaptext2d" gives image
                // "fonts/digits.png" and characters "0123456789", split at the last "::". Without
                // "::" the whole stem is the image and the characters are empty.
                const std::string font = path.substr(0, path.size() - strlen(".bitmaptext2d"));
                const size_t split = font.rfind("::");
                const std::string image = split == std::string::npos ? font : font.substr(0, split);
                const std::string characters =
                    split == std::string::npos ? std::string() : font.substr(split + 2);
                return f.bitmapText ? f.bitmapText(image.c_str(), characters.c_str()) : nullptr;
            }
            // Every other text source, a plain ".ttf" or a "...ttf::..." specification, goes whole
            // to the TrueType maker with size 32.
            return f.trueTypeText ? f.trueTypeText(source, 32) : nullptr;
        default:
            kind = MEDIA_NONE;
            return nullptr;
    }
}

// Only the ".audio" ending is rewritten: "sfx/door.audio" tries "sfx/door.wav" and, when that
// fails, "sfx/door.mp3". Any other source is loaded as given.
bool CMediaLibrary::LoadSound(CSound& sound, const char* source) {
    const std::string path = source != nullptr ? source : "";
    if (EndsWithNoCase(path, ".audio")) {
        const std::string stem = path.substr(0, path.size() - strlen(".audio"));
        return sound.Load((stem + ".wav").c_str()) || sound.Load((stem + ".mp3").c_str());
    }
    return sound.Load(source);
}

// Appends to what earlier loads made, so a repeated name gains further indexes instead of
// replacing items. m_ByName keys view row->name, so the table's strings must outlive the library.
// Because m_Items grows, item pointers from earlier lookups hold only until the next load.
int32_t CMediaLibrary::LoadRows(const SMediaRow* table) {
    m_Loading = true;
    int32_t made = 0;
    for (const SMediaRow* row = table; row->name != nullptr; ++row) {
        const EMediaKind kind = KindOf(row->source);
        // A row count below 1 still makes one item. Each copy gets its own object, and every copy
        // stores the clamped count.
        const int32_t count = std::max(row->count, 1);
        for (int32_t i = 0; i < count; ++i) {
            int32_t itemKind = kind;
            bool textNode = false;
            void* object = MakeObject(itemKind, row->source, textNode);
            // The index is taken before push_back, so it is the new item's position.
            m_ByName[row->name].push_back(m_Items.size());
            m_Items.push_back({row->name, row->source, itemKind, object, count, textNode});
            ++made;
            // Groups are read up to the first null or all eight. A group the engine lacks is
            // created, then the add is tried once more; a null object is added like any other.
            for (const char* group : row->groups) {
                if (group == nullptr) {
                    break;
                }
                if (!CEng::AddToGroup(group, object)) {
                    CEng::CreateGroup(group, nullptr, 0);
                    CEng::AddToGroup(group, object);
                }
            }
        }
    }
    m_Loading = false;
    return made;
}

int32_t CMediaLibrary::Load(const SMediaRow* table, bool useThread) {
    if (table == nullptr) {
        return -1;
    }
    // Every object is made on the calling thread: pictures, models and text need the
    // renderer, which belongs to the main thread, and nothing may read the items while they are
    // made. A load asked for "in the background" therefore finishes here too and gives the
    // background load's answer.
    const int32_t made = LoadRows(table);
    return useThread ? 1 : made;
}

// A null name means the name of the last successful lookup. m_LastName keeps the caller's pointer,
// not the item's, so that string must stay alive for later null-name lookups; a failed lookup
// leaves it unchanged.
SMediaItem* CMediaLibrary::FindItem(const char* name, int32_t index) {
    if (name == nullptr) {
        name = m_LastName;
    }
    if (name == nullptr || index < 0) {
        return nullptr;
    }
    const auto found = m_ByName.find(name);
    if (found == m_ByName.end() || static_cast<size_t>(index) >= found->second.size()) {
        return nullptr;
    }
    const size_t i = found->second[static_cast<size_t>(index)];
    m_LastName = name;
    return &m_Items[i];
}

// Untyped: the object comes back whatever its kind, and null both for a missing item and for an
// item whose factory made nothing.
void* CMediaLibrary::Find(const char* name, int32_t index) {
    const SMediaItem* item = FindItem(name, index);
    return item != nullptr ? item->object : nullptr;
}

CNode2D* CMediaLibrary::FindNode2D(const char* name, int32_t index) {
    const SMediaItem* item = FindItem(name, index);
    if (item == nullptr ||
        !(item->kind == MEDIA_IMAGE || (item->kind == MEDIA_TEXT && item->textNode))) {
        return nullptr;
    }
    return static_cast<CNode2D*>(item->object);
}

CNode3D* CMediaLibrary::FindNode3D(const char* name, int32_t index) {
    const SMediaItem* item = FindItem(name, index);
    if (item == nullptr || (item->kind != MEDIA_MODEL && item->kind != MEDIA_RECTANGLE3D)) {
        return nullptr;
    }
    return static_cast<CNode3D*>(item->object);
}

CText* CMediaLibrary::FindText(const char* name, int32_t index) {
    const SMediaItem* item = FindItem(name, index);
    if (item == nullptr || item->kind != MEDIA_TEXT || item->textNode) {
        return nullptr;
    }
    return static_cast<CText*>(item->object);
}

CVideoPlayer* CMediaLibrary::FindVideo(const char* name, int32_t index) {
    const SMediaItem* item = FindItem(name, index);
    if (item == nullptr || item->kind != MEDIA_VIDEO) {
        return nullptr;
    }
    return static_cast<CVideoPlayer*>(item->object);
}

CSound& CMediaLibrary::SilentSound() {
    static CSound silent;
    // Should a caller have loaded something into it after all, it is made silent again.
    if (silent.GetType() != CSound::TYPE_NONE) {
        silent.Release();
    }
    return silent;
}

// A sound item whose load failed while a sound device existed holds null, and it is answered with
// the silent sound just like a missing one.
CSound& CMediaLibrary::FindSound(const char* name, int32_t index) {
    const SMediaItem* item = FindItem(name, index);
    if (item == nullptr || item->kind != MEDIA_SOUND || item->object == nullptr) {
        return SilentSound();
    }
    return *static_cast<CSound*>(item->object);
}

// Gives the row's clamped count from the first item of that name, not how many items carry the
// name; an unknown or null name is 0. Example: a row with count 0 made one item and reports 1.
int32_t CMediaLibrary::GetCount(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    const auto found = m_ByName.find(name);
    if (found == m_ByName.end() || found->second.empty()) {
        return 0;
    }
    return m_Items[found->second.front()].count;
}

// The replaced object is not released here, and m_LastName is left as it was. Passing MEDIA_NONE
// keeps the item's kind.
SMediaItem* CMediaLibrary::SetItem(const char* name, int32_t index, void* object, int32_t kind) {
    if (name == nullptr || index < 0) {
        return nullptr;
    }
    const auto found = m_ByName.find(name);
    if (found == m_ByName.end() || static_cast<size_t>(index) >= found->second.size()) {
        return nullptr;
    }
    SMediaItem& item = m_Items[found->second[static_cast<size_t>(index)]];
    item.object = object;
    if (kind != MEDIA_NONE) {
        item.kind = kind;
    }
    // A stored object is what its kind names: under the text kind a text object.
    item.textNode = false;
    return &item;
}

// Ownership follows the kind: sounds and videos are deleted, memory items freed with free. Every
// other kind, MEDIA_NONE included, goes to the factory's release, or is dropped unreleased when
// none is installed. Nulling the pointer makes a second call do nothing.
void CMediaLibrary::Release(SMediaItem& item) {
    if (item.object == nullptr) {
        return;
    }
    switch (item.kind) {
        case MEDIA_SOUND:
            delete static_cast<CSound*>(item.object);
            break;
        case MEDIA_VIDEO:
            delete static_cast<CVideoPlayer*>(item.object);
            break;
        case MEDIA_MEMORY:
            free(item.object);
            break;
        default:
            if (m_Factory.release) {
                m_Factory.release(item.kind, item.object);
            }
            break;
    }
    item.object = nullptr;
}

// Also forgets the last-found name, so a null-name lookup after Clear finds nothing.
void CMediaLibrary::Clear() {
    for (SMediaItem& item : m_Items) {
        Release(item);
    }
    m_Items.clear();
    m_ByName.clear();
    m_LastName = nullptr;
}
