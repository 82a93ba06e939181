// CMediaLibrary: turns the game's static table of named assets into live engine objects (2D and
// 3D nodes, sounds, videos, text) and finds them again by name and index.
//
// The kind of each object follows from its source path alone. Sounds and videos are made here;
// pictures, models, rectangles and text are made through the factory the video layer installs
// (SetFactory), so the library itself needs no renderer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CNode2D;
class CNode3D;
class CSound;
class CText;
class CVideoPlayer;

// One row of an asset table; a row whose name is null ends the table.

struct SMediaRow {
    const char* name;
    const char* source;
    int32_t count;
    const char* groups[8];
};

enum EMediaKind : int32_t {
    MEDIA_IMAGE = 0,
    MEDIA_MODEL = 1,
    MEDIA_RECTANGLE3D = 2,
    MEDIA_SOUND = 3,
    MEDIA_VIDEO = 4,
    MEDIA_TEXT = 5,
    MEDIA_COMPOSITE = 6,
    MEDIA_OBJECT = 7,
    MEDIA_MEMORY = 8,
    MEDIA_NONE = 9,
};

struct SMediaItem {
    const char* name;
    const char* source;
    int32_t kind;
    void* object;
    int32_t count;
    // A text item made empty (a source ending in ".text2d") holds a 2D node, not a text object.
    bool textNode = false;
};

class CMediaLibrary {
public:
    // How the renderer-backed kinds are made and released. A missing function makes no object.
    struct Factory {
        std::function<void*(const char* source)> emptyImage;  // ".image"
        std::function<void*(const char* source)> image;       // a 2D node from a picture
        std::function<void*(const char* source)> emptyModel;  // ".model"
        std::function<void*(const char* source, const char* password)> model;  // hidden
        std::function<void*(const char* texture)> rectangle;  // hidden textured rectangle
        std::function<void*(const char* source)> emptyText;   // ".text2d"
        std::function<void*(const char* image, const char* characters)> bitmapText;
        std::function<void*(const char* specification, int size)> trueTypeText;
        // Releases an object of kind image, model, rectangle, none, text, composite or object.
        std::function<void(int32_t kind, void* object)> release;
    };

    CMediaLibrary() = default;
    ~CMediaLibrary();
    CMediaLibrary(const CMediaLibrary&) = delete;
    CMediaLibrary& operator=(const CMediaLibrary&) = delete;

    void SetFactory(Factory factory) { m_Factory = std::move(factory); }

    // Loads every row on the calling thread. Returns the number of items made; a load asked for
    // in the background (`useThread`) returns 1, as a started background load would, but has
    // finished when it returns. A null table returns -1.
    int32_t Load(const SMediaRow* table, bool useThread);
    // True only while Load runs (an object's factory may ask).
    bool IsLoading() const { return m_Loading; }

    // The object of the index-th item named exactly `name` (null: the previous lookup's name).
    // Game code uses the typed finders below, which check the item's kind.
    void* Find(const char* name, int32_t index);

    // Typed finders: the item's object when the item is of the asked kind, else null.
    // A 2D node: an image item, or a text item made empty from a ".text2d" source (text items
    // hold a 2D node exactly then; the node is what the game draws its text into).
    CNode2D* FindNode2D(const char* name, int32_t index = 0);
    // A 3D node: a model or a 3D rectangle item.
    CNode3D* FindNode3D(const char* name, int32_t index = 0);
    // A text object: a text item made from a font (".ttf", ".bitmaptext2d", "...ttf::..."), or
    // one the game stored with SetItem under the text kind.
    CText* FindText(const char* name, int32_t index = 0);
    CVideoPlayer* FindVideo(const char* name, int32_t index = 0);
    // Never null: a missing sound, one that did not load (no sound device, no file) or an item
    // of another kind gives the silent sound, an unloaded sound that accepts every call and
    // does nothing. Callers need no checks; they must not load anything into it.
    CSound& FindSound(const char* name, int32_t index = 0);
    static CSound& SilentSound();

    int32_t GetCount(const char* name);
    // Replaces the object (and the kind, unless MEDIA_NONE). The object must be what the kind
    // names: under MEDIA_TEXT a CText, under MEDIA_IMAGE a CNode2D, and so on.
    SMediaItem* SetItem(const char* name, int32_t index, void* object, int32_t kind);
    void Clear();

    size_t ItemCount() const { return m_Items.size(); }
    const SMediaItem& Item(size_t i) const { return m_Items[i]; }

    static EMediaKind KindOf(const char* source);

    // Loads a sound item's source: an ".audio" source is tried as ".wav", then as ".mp3".
    static bool LoadSound(CSound& sound, const char* source);

private:
    int32_t LoadRows(const SMediaRow* table);
    void* MakeObject(int32_t& kind, const char* source, bool& textNode);
    SMediaItem* FindItem(const char* name, int32_t index);
    void Release(SMediaItem& item);

    std::vector<SMediaItem> m_Items;
    // Positions in m_Items of every item of a name, in table order: item `index` of a name is
    // the index-th entry. Keys view the items' own names.
    std::unordered_map<std::string_view, std::vector<size_t>> m_ByName;
    Factory m_Factory;
    bool m_Loading = false;

    // The name of the last item found: a find without a name looks for it again.
    const char* m_LastName = nullptr;
};

// The engine's media library.
extern CMediaLibrary g_MediaLibrary;
