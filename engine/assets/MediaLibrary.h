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
#include <vector>

// One row of an asset table; a row whose name is null ends the table.
class CSound;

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
    void* Find(const char* name, int32_t index);
    int32_t GetCount(const char* name);
    SMediaItem* SetItem(const char* name, int32_t index, void* object, int32_t kind);
    void Clear();

    size_t ItemCount() const { return m_Items.size(); }
    const SMediaItem& Item(size_t i) const { return m_Items[i]; }

    static EMediaKind KindOf(const char* source);

    // Loads a sound item's source: an ".audio" source is tried as ".wav", then as ".mp3".
    static bool LoadSound(CSound& sound, const char* source);

private:
    int32_t LoadRows(const SMediaRow* table);
    void* MakeObject(int32_t& kind, const char* source);
    void Release(SMediaItem& item);
    void DropCache();

    std::vector<SMediaItem> m_Items;
    Factory m_Factory;
    bool m_Loading = false;

    // One-entry caches; every answer equals that of a walk.
    const char* m_LastName = nullptr;
    const char* m_FindName = nullptr;
    int32_t m_FindIndex = -1;
    size_t m_FindItem = 0;
    const char* m_CountName = nullptr;
    int32_t m_CountValue = 0;
};

// The engine's media library.
extern CMediaLibrary g_MediaLibrary;
