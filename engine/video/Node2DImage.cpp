// 2D node pictures: loading from disk, archive and zip members and texture packs, blank
// textures, private copies, pixel access and release.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Eng.h"
#include "engine/core/TextUtil.h"
#include "engine/video/ImageChecks.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/LibraryFileChecks.h"

#include "engine/assets/ArchivePaths.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

int32_t g_BlankCounter = 0;
int32_t g_CloneCounter = 0;
int32_t g_StockCounter = 1;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool DiskFileOpens(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// Reads "<archive>::<member>" from a RAR (".dpk") or zip archive; other archive types fail.
uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t p = 1;
    while (p < value && p < (1u << 30)) {
        p <<= 1;
    }
    return p;
}

// Runs `make` (which adds one texture) with the renderer's mip-map creation switched as asked,
// and puts the switch back.
template <typename Make>
irr::video::ITexture* AddTexture(irr::video::IVideoDriver* driver, bool mipMaps, Make make) {
    const bool before = driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, mipMaps);
    irr::video::ITexture* texture = make();
    driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, before);
    return texture;
}

// Pictures for 2D nodes and for 3D materials are kept apart in the renderer's cache (the
// latter have mip maps); 3D materials keep the plain path as their texture's name.
std::string PictureTextureName(const std::string& resolved, bool mipMaps) {
    return mipMaps ? resolved : resolved + "#2D";
}

// Case-insensitive comparison of a line's start with the whole member name.
bool LineStartsWith(const char* line, const std::string& member) {
    for (size_t i = 0; i < member.size(); ++i) {
        if (line[i] == '\0' || std::tolower(static_cast<unsigned char>(line[i])) !=
                                   std::tolower(static_cast<unsigned char>(member[i]))) {
            return false;
        }
    }
    return true;
}

struct PackEntry {
    std::string image;
    SRect rect = {0, 0, 0, 0};
    bool rotated = false;
};

// Whole-field numbers: a rectangle field such as "12px" or "-2147483649" is damage, not 12.
bool ParseInteger(const std::string& field, int32_t& value) {
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(field.c_str(), &end, 10);
    if (field.empty() || end != field.c_str() + field.size() || errno != 0 || parsed < INT32_MIN ||
        parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

bool IsDecimal(const std::string& field) {
    char* end = nullptr;
    std::strtod(field.c_str(), &end);
    return !field.empty() && end == field.c_str() + field.size();
}

enum class EPackLine { Found, Missing, Damaged };

// Finds the member's line (the first line starting with the member name) and parses its fields.
EPackLine FindPackEntry(const std::string& text, const std::string& member, PackEntry& entry) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (member.empty() || !LineStartsWith(line.c_str(), member)) {
            continue;
        }
        // The numbers are the last nine fields and the image the one before them, so a line
        // whose entry name merely begins with the requested name still parses (names and
        // images hold no separators other than those inside the entry name).
        std::vector<std::string> fields;
        const char* separators = " ,\t\r\n";
        size_t pos = member.size();
        while (pos < line.size()) {
            const size_t start = line.find_first_not_of(separators, pos);
            if (start == std::string::npos) {
                break;
            }
            const size_t stop = line.find_first_of(separators, start);
            fields.push_back(
                line.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
            pos = stop == std::string::npos ? line.size() : stop;
        }
        if (fields.size() < 10) {
            return EPackLine::Damaged;
        }
        fields.erase(fields.begin(), fields.end() - 10);
        entry.image = fields[0];
        int32_t rotated = 0;
        if (!ParseInteger(fields[1], entry.rect.left) || !ParseInteger(fields[2], entry.rect.top) ||
            !ParseInteger(fields[3], entry.rect.right) ||
            !ParseInteger(fields[4], entry.rect.bottom) || !ParseInteger(fields[9], rotated)) {
            return EPackLine::Damaged;
        }
        for (int i = 5; i < 9; ++i) {
            if (!IsDecimal(fields[static_cast<size_t>(i)])) {
                return EPackLine::Damaged;
            }
        }
        entry.rotated = rotated != 0;
        return EPackLine::Found;
    }
    return EPackLine::Missing;
}

// Texture pack indexes read from archives, kept by archive, member and password: a node that
// flips through pack pictures (a bat's wing beats) would otherwise open the archive and
// decrypt the same index for every picture. An entry holds while the archive file keeps its
// size and modification time.
struct SKeptPack {
    AtomicFile::SFileStamp stamp;
    std::string text;
};
constexpr size_t kKeptPacks = 8;

std::unordered_map<std::string, SKeptPack>& KeptPacks() {
    static std::unordered_map<std::string, SKeptPack> packs;
    return packs;
}

// The text of pack `inner` in `archive`, from the kept copy when the archive is unchanged.
bool ReadPackText(const std::string& archive, const std::string& inner, std::string& text) {
    const char* password = GetArchivePassword();
    std::string key = archive;
    key.append(1, '\0').append(inner).append(1, '\0').append(password != nullptr ? password : "");
    AtomicFile::SFileStamp stamp;
    const bool stamped = AtomicFile::ReadFileStamp(archive, stamp);
    auto& packs = KeptPacks();
    if (const auto kept = packs.find(key); kept != packs.end()) {
        if (stamped && kept->second.stamp == stamp) {
            text = kept->second.text;
            return true;
        }
        packs.erase(kept);
    }
    std::vector<uint8_t> bytes;
    if (!ExtractArchiveMember(archive.c_str(), inner.c_str(), password, 0, bytes)) {
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    if (stamped) {
        if (packs.size() >= kKeptPacks) {
            packs.clear();
        }
        packs[key] = {stamp, text};
    }
    return true;
}

}  // namespace

void CNode2D::ResetNameCounters() {
    g_BlankCounter = 0;
    g_CloneCounter = 0;
    g_StockCounter = 1;
}

// Decoded size of every picture texture by texture name: the texture itself is padded to
// powers of two (the software renderer would otherwise shrink it), so it cannot tell.
std::unordered_map<std::string, std::pair<int32_t, int32_t>>& PictureSizes() {
    static std::unordered_map<std::string, std::pair<int32_t, int32_t>> sizes;
    return sizes;
}

namespace {

// Decodes `file` and makes a texture named `name` with the picture in its top-left corner,
// the rest transparent; magenta pixels become transparent unless the picture has alpha.
// Mip maps only when asked for: making them is most of the cost of a picture on the software
// renderers, and a 2D node draws its picture at its own size.
irr::video::ITexture* MakePictureTexture(irr::video::IVideoDriver* driver, irr::io::IReadFile* file,
                                         const char* name, bool keepAlpha, bool mipMaps) {
    // The 3D library's TGA probe reads a 26-byte footer from the end of any file without
    // checking its size; a file that short is no picture of any kind anyway.
    constexpr long kSmallestPicture = 32;
    if (file == nullptr || file->getSize() < kSmallestPicture) {
        return nullptr;
    }
    irr::video::IImage* decoded = driver->createImageFromFile(file);
    if (decoded == nullptr) {
        return nullptr;
    }
    const irr::core::dimension2d<irr::u32> size = decoded->getDimension();
    if (size.Width == 0 || size.Height == 0) {
        decoded->drop();
        return nullptr;
    }
    const irr::core::dimension2d<irr::u32> padded(NextPowerOfTwo(size.Width),
                                                  NextPowerOfTwo(size.Height));
    irr::video::IImage* canvas = driver->createImage(irr::video::ECF_A8R8G8B8, padded);
    if (canvas == nullptr) {
        decoded->drop();
        return nullptr;
    }
    canvas->fill(irr::video::SColor(0, 0, 0, 0));
    uint32_t* out = static_cast<uint32_t*>(canvas->lock());
    const uint32_t outPitch = canvas->getPitch() / 4u;
    for (irr::u32 row = 0; row < size.Height; ++row) {
        for (irr::u32 col = 0; col < size.Width; ++col) {
            uint32_t pixel = decoded->getPixel(col, row).color;
            if (!keepAlpha) {
                // The key colour is transparent; a picture's own alpha (PNG) is kept.
                pixel = (pixel & 0x00FFFFFFu) == CNode2D::kKeyColour ? 0u : pixel;
            }
            out[static_cast<size_t>(row) * outPitch + col] = pixel;
        }
    }
    canvas->unlock();
    decoded->drop();
    irr::video::ITexture* texture =
        AddTexture(driver, mipMaps, [&] { return driver->addTexture(name, canvas); });
    canvas->drop();
    if (texture != nullptr) {
        PictureSizes()[name] = {static_cast<int32_t>(size.Width),
                                static_cast<int32_t>(size.Height)};
    }
    return texture;
}

}  // namespace

bool CNode2D::LoadTexture(const char* resolved, const char* password) {
    irr::video::IVideoDriver* driver = RendererDriver();
    if (driver == nullptr || resolved == nullptr) {
        return false;
    }
    const std::string path(resolved);
    const std::string name = PictureTextureName(path, mipMaps != 0);
    const bool keepAlpha = ContainsNoCase(path, ".tga");
    irr::video::ITexture* loaded = driver->findTexture(name.c_str());
    const auto known = PictureSizes().find(name);
    if (loaded == nullptr || known == PictureSizes().end()) {
        loaded = nullptr;
        std::vector<uint8_t> bytes;
        // Archive members use the given password, or the engine-wide one for RAR archives.
        const char* rarPassword = password != nullptr ? password : GetArchivePassword();
        if (!ReadAssetBytes(path, rarPassword, password, 0, bytes) || bytes.empty() ||
            !CheckLibraryFile(path, bytes)) {
            return false;
        }
        irr::io::IReadFile* file = RendererDevice()->getFileSystem()->createMemoryReadFile(
            bytes.data(), static_cast<irr::s32>(bytes.size()), resolved, false);
        if (file == nullptr) {
            return false;
        }
        loaded = MakePictureTexture(driver, file, name.c_str(), keepAlpha, mipMaps != 0);
        file->drop();
    }
    if (loaded == nullptr) {
        return false;
    }
    const std::pair<int32_t, int32_t> size = PictureSizes()[name];
    hasAlpha = keepAlpha ? 1 : 0;
    texture = loaded;
    m_TextureGeneration = g_VideoDevice.Generation();
    shared = 1;
    imageWidth = size.first;
    imageHeight = size.second;
    pitch = static_cast<int32_t>(loaded->getPitch());
    return true;
}

bool CNode2D::MakeBlank(int32_t width, int32_t height) {
    irr::video::IVideoDriver* driver = RendererDriver();
    if (driver == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // Padded to powers of two, a larger picture would not fit the renderer's textures (and its
    // byte count would overflow the library's 32-bit image size).
    const uint32_t most = MaxTextureSide();
    if (static_cast<uint32_t>(width) > most || static_cast<uint32_t>(height) > most) {
        CEng::ReportError("CNode2D",
                          "A blank picture of %dx%d is larger than the largest texture (%u)", width,
                          height, most);
        return false;
    }
    const irr::core::dimension2d<irr::u32> size(NextPowerOfTwo(static_cast<uint32_t>(width)),
                                                NextPowerOfTwo(static_cast<uint32_t>(height)));
    char name[64];
    std::snprintf(name, sizeof(name), "Texture[%d]", g_BlankCounter++);
    // Drawn into and shown as a 2D node: no mip maps (they would not follow the drawing).
    irr::video::ITexture* blank = AddTexture(
        driver, false, [&] { return driver->addTexture(size, name, irr::video::ECF_A8R8G8B8); });
    if (blank == nullptr) {
        return false;
    }
    if (uint8_t* bits = static_cast<uint8_t*>(blank->lock())) {
        const uint32_t rowPitch = blank->getPitch();
        const uint32_t rows = blank->getSize().Height;
        std::memset(bits, 0, static_cast<size_t>(rowPitch) * rows);
        blank->unlock();
    }
    texture = blank;
    m_TextureGeneration = g_VideoDevice.Generation();
    shared = 0;
    hasAlpha = 1;
    imageWidth = width;
    imageHeight = height;
    pitch = static_cast<int32_t>(blank->getPitch());
    return true;
}

bool CNode2D::Load(const char* path, const char* password, const SRect* rect) {
    if (path != nullptr &&
        (std::strstr(path, ".tid>>") != nullptr || std::strstr(path, ".TID>>") != nullptr)) {
        return LoadFromPack(path);
    }
    std::string resolved;
    if (path != nullptr) {
        resolved = path;
        if (!DiskFileOpens(path) && !Contains(resolved, ".dpk::") &&
            !Contains(resolved, ".DPK::") && !Contains(resolved, ".zip::")) {
            resolved = std::string(GetDefaultArchive()) + "::" + path;
        }
    }
    ReleaseImage();
    if (path != nullptr) {
        if (m_Name[0] == '\0') {
            SetName("%s", path);
        } else {
            const std::string previous(m_Name);
            SetName("%s<>%s", previous.c_str(), path);
        }
        if (!LoadTexture(resolved.c_str(), password)) {
            return false;
        }
        sourceRect = rect != nullptr ? *rect : SRect{0, 0, 0, 0};
        return true;
    }
    SetName("Stock#%d", g_StockCounter++);
    // A blank picture is shown whole: a region kept from a former pack picture would cut it
    // (and reach outside it) wherever that region lay on the pack's page.
    sourceRect = {0, 0, 0, 0};
    if (rect == nullptr) {
        return false;
    }
    return MakeBlank(rect->right - rect->left, rect->bottom - rect->top);
}

bool CNode2D::LoadFromPack(const char* path) {
    if (path == nullptr || std::strlen(path) >= kNameSize) {
        return false;
    }
    const std::string full(path);
    size_t cut = full.find(".tid>>");
    if (cut == std::string::npos) {
        cut = full.find(".TID>>");
    }
    if (cut == std::string::npos) {
        return false;
    }
    const std::string packPath = full.substr(0, cut + 4);
    const std::string member = full.substr(cut + 6);

    std::vector<uint8_t> bytes;
    std::string text;
    bool fromArchive = false;
    if (AtomicFile::ReadWholeFile(packPath, bytes, SIZE_MAX) == AtomicFile::EReadResult::Read) {
        text.assign(bytes.begin(), bytes.end());
    } else {
        fromArchive = true;
        std::string archivePath;
        const size_t marker = [&packPath] {
            std::string lower(packPath);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return lower.find(".dpk::");
        }();
        if (marker != std::string::npos) {
            archivePath = packPath;
        } else {
            archivePath = std::string(GetDefaultArchive()) + "::" + packPath;
        }
        std::string archive;
        std::string inner;
        if (!SplitArchivePath(archivePath, archive, inner) || !ReadPackText(archive, inner, text)) {
            return false;
        }
    }
    PackEntry entry;
    const EPackLine found = FindPackEntry(text.c_str(), member, entry);
    if (found != EPackLine::Found) {
        if (found == EPackLine::Damaged) {
            CEng::ReportError("CNode2D", "Pack entry \"%s\" in \"%s\": the line is damaged",
                              member.c_str(), packPath.c_str());
        }
        return false;
    }
    std::string image = entry.image;
    if (fromArchive) {
        image = std::string(GetDefaultArchive()) + "::" + entry.image;
    }
    ReleaseImage();
    if (!LoadTexture(image.c_str(), nullptr)) {
        return false;
    }
    // The rectangle must lie inside the page it is cut from.
    const SRect& r = entry.rect;
    if (r.left < 0 || r.left >= r.right || r.right > imageWidth || r.top < 0 || r.top >= r.bottom ||
        r.bottom > imageHeight) {
        CEng::ReportError("CNode2D",
                          "Pack entry \"%s\" in \"%s\": rectangle %d,%d,%d,%d is not inside "
                          "the %dx%d page",
                          member.c_str(), packPath.c_str(), r.left, r.top, r.right, r.bottom,
                          imageWidth, imageHeight);
        ReleaseImage();
        return false;
    }
    sourceRect = entry.rect;
    imageWidth = entry.rect.right - entry.rect.left;
    imageHeight = entry.rect.bottom - entry.rect.top;
    inPack = 1;
    shared = 1;
    packRotation = entry.rotated ? kPackRotation : 0.0f;
    SetName("%s", path);
    return true;
}

bool CNode2D::Reload() {
    if (m_Name[0] == '\0') {
        return false;
    }
    const std::string name(m_Name);
    if (Contains(name, ">>")) {
        return LoadFromPack(name.c_str());
    }
    // The latest path is the part after the last "<>" (earlier parts are former pictures).
    const size_t cut = name.rfind("<>");
    const std::string path = cut == std::string::npos ? name : name.substr(cut + 2);
    const SRect rect = {0, 0, imageWidth, imageHeight};
    m_Name[0] = '\0';
    if (path.rfind("Stock#", 0) == 0) {
        const bool made =
            Load(nullptr, nullptr, imageWidth > 0 && imageHeight > 0 ? &rect : nullptr);
        SetName("%s", path.c_str());
        return made;
    }
    const SRect source = sourceRect;
    const bool hasSource = source.right > source.left && source.bottom > source.top;
    return Load(path.c_str(), nullptr, hasSource ? &source : nullptr);
}

void CNode2D::ReleaseImage() {
    if (loaderBusy != 0) {
        loaderStop = 1;
        // A loader is a real thread: waiting for it must not move the virtual clock.
        while (loaderBusy != 0) {
            std::this_thread::yield();
        }
    }
    if (pixels != nullptr) {
        UnlockPixels();
    }
    // A texture of a renderer closed since went with it.
    if (texture != nullptr && shared == 0 && TextureAlive()) {
        RendererDriver()->removeTexture(texture);
    }
    ReleaseFaded();
    texture = nullptr;
    inPack = 0;
    shared = 0;
    packRotation = 0.0f;
    ClearFrameTable();
}

uint8_t* CNode2D::LockPixels(int32_t* pitchOut) {
    if (texture == nullptr || !TextureAlive()) {
        return nullptr;
    }
    uint8_t* bits = static_cast<uint8_t*>(texture->lock());
    if (bits == nullptr) {
        return nullptr;
    }
    pitch = static_cast<int32_t>(texture->getPitch());
    if (inPack != 0) {
        bits += static_cast<size_t>(pitch) * static_cast<size_t>(sourceRect.top) +
                4u * static_cast<size_t>(sourceRect.left);
    }
    pixels = bits;
    if (pitchOut != nullptr) {
        *pitchOut = pitch;
    }
    return bits;
}

void CNode2D::UnlockPixels() {
    if (texture != nullptr && pixels != nullptr && TextureAlive()) {
        texture->unlock();
    }
    m_FadedFrom = nullptr;  // the picture may have changed
    pixels = nullptr;
    pitch = 0;
}

bool CNode2D::CloneTexture() {
    irr::video::IVideoDriver* driver = RendererDriver();
    if (driver == nullptr || texture == nullptr || !g_VideoDevice.IsRenderer() || !TextureAlive()) {
        return false;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "CloneTexture[%d]", g_CloneCounter++);
    irr::video::ITexture* old = texture;
    const bool fromPack = inPack != 0;
    const SRect area = fromPack ? sourceRect
                                : SRect{0, 0, static_cast<int32_t>(old->getSize().Width),
                                        static_cast<int32_t>(old->getSize().Height)};
    const uint32_t width = static_cast<uint32_t>(area.right - area.left);
    const uint32_t height = static_cast<uint32_t>(area.bottom - area.top);
    const irr::core::dimension2d<irr::u32> size =
        fromPack ? irr::core::dimension2d<irr::u32>(NextPowerOfTwo(width), NextPowerOfTwo(height))
                 : old->getSize();
    irr::video::ITexture* copy = AddTexture(
        driver, false, [&] { return driver->addTexture(size, name, irr::video::ECF_A8R8G8B8); });
    if (copy == nullptr) {
        return false;
    }
    uint8_t* from = static_cast<uint8_t*>(old->lock(irr::video::ETLM_READ_ONLY));
    uint8_t* to = static_cast<uint8_t*>(copy->lock());
    if (from == nullptr || to == nullptr) {
        if (from != nullptr) {
            old->unlock();
        }
        if (to != nullptr) {
            copy->unlock();
        }
        driver->removeTexture(copy);
        return false;
    }
    const uint32_t fromPitch = old->getPitch();
    const uint32_t toPitch = copy->getPitch();
    std::memset(to, 0, static_cast<size_t>(toPitch) * size.Height);
    const uint32_t rows = std::min(height, old->getSize().Height - static_cast<uint32_t>(area.top));
    const uint32_t bytes = std::min(width * 4u, toPitch);
    for (uint32_t row = 0; row < rows; ++row) {
        std::memcpy(to + static_cast<size_t>(row) * toPitch,
                    from + static_cast<size_t>(row + static_cast<uint32_t>(area.top)) * fromPitch +
                        4u * static_cast<uint32_t>(area.left),
                    bytes);
    }
    old->unlock();
    copy->unlock();
    if (fromPack) {
        imageWidth = static_cast<int32_t>(width);
        imageHeight = static_cast<int32_t>(height);
        sourceRect = {0, 0, imageWidth, imageHeight};
    } else if (shared == 0) {
        driver->removeTexture(old);
    }
    texture = copy;
    inPack = 0;
    shared = 0;
    pitch = static_cast<int32_t>(toPitch);
    return true;
}
