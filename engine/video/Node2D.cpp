// 2D nodes: layers, drawing state and the draw itself (pictures are in Node2DImage.cpp).
#include "engine/video/Node2D.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/video/IrrlichtInclude.h"

#include "engine/video/Effect.h"
#include "engine/video/Quad2D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

// The chain of every node (main thread only, like all node work).
CNode2D* g_FirstNode = nullptr;

// Nodes handed to DeleteAtFrameEnd while a frame was being drawn. Never destroyed: nodes owned
// by other global objects are deleted at process exit, after function-local statics are gone.
std::vector<CNode2D*>& PendingDeletes() {
    static auto* pending = new std::vector<CNode2D*>();
    return *pending;
}

}  // namespace

// New nodes are linked at the head of the global chain and start centred on the logical screen,
// e.g. at 320,240 for a 640x480 logical size.
CNode2D::CNode2D()
    : x(static_cast<float>(g_VideoDevice.LogicalWidth()) / 2.0f),
      y(static_cast<float>(g_VideoDevice.LogicalHeight()) / 2.0f) {
    m_NextNode = g_FirstNode;
    if (g_FirstNode != nullptr) {
        g_FirstNode->m_PreviousNode = this;
    }
    g_FirstNode = this;
}

// Order matters: the node leaves the layers and the pending list before anything is freed, so
// neither a later draw nor DeletePending can reach it; the chain is walked for children before
// this node is unlinked from it.
CNode2D::~CNode2D() {
    RemoveFromLayers(-1);
    // Without this, a node deleted directly after being handed to DeleteAtFrameEnd would be
    // deleted a second time by DeletePending.
    std::erase(PendingDeletes(), this);
    // Children follow no parent from now on (rather than a freed one).
    for (CNode2D* node = g_FirstNode; node != nullptr; node = node->m_NextNode) {
        if (node->parent == this) {
            node->parent = nullptr;
        }
    }
    if (m_PreviousNode != nullptr) {
        m_PreviousNode->m_NextNode = m_NextNode;
    } else {
        g_FirstNode = m_NextNode;
    }
    if (m_NextNode != nullptr) {
        m_NextNode->m_PreviousNode = m_PreviousNode;
    }
    // Effects are destroyed through their unique_ptrs here, before the picture is released.
    CEng::RemoveFromGroups(this);
    m_Effects.clear();
    ReleaseImage();
}

// A null node is ignored. Handing the same node over twice during a frame queues it only once, so
// it is deleted once.
void CNode2D::DeleteAtFrameEnd(CNode2D* node) {
    if (node == nullptr) {
        return;
    }
    if (!g_VideoDevice.IsDrawing()) {
        delete node;
        return;
    }
    // The node leaves the layers at once, while its memory stays valid until DeletePending.
    node->RemoveFromLayers(-1);
    if (std::find(PendingDeletes().begin(), PendingDeletes().end(), node) ==
        PendingDeletes().end()) {
        PendingDeletes().push_back(node);
    }
}

void CNode2D::DeletePending() {
    // A destructor may hand further nodes over (a node owning others): take them all.
    while (!PendingDeletes().empty()) {
        // The node is popped before it is deleted, so the destructor's erase finds nothing left to
        // remove. Any nodes the destructor hands over are pushed onto the same vector and picked
        // up by the next pass of the loop.
        CNode2D* node = PendingDeletes().back();
        PendingDeletes().pop_back();
        delete node;
    }
}

bool CNode2D::HasPicture() const {
    return texture != nullptr && TextureAlive();
}

// A texture whose generation differs from the device's was made by a renderer closed since. It
// must not be drawn, locked or removed through the current driver.
bool CNode2D::TextureAlive() const {
    return m_TextureGeneration == g_VideoDevice.Generation() && RendererDriver() != nullptr;
}

// The call comes before "|| added", so Add runs for every selected layer even after one has
// succeeded. A negative layer selects all kLayerCount layers.
bool CNode2D::AddToLayers(int32_t layer) {
    bool added = false;
    for (int32_t i = 0; i < CVideoDevice::kLayerCount; ++i) {
        if (layer < 0 || layer == i) {
            added = g_VideoDevice.Layer(i)->Add(this) || added;
        }
    }
    return added;
}

bool CNode2D::RemoveFromLayers(int32_t layer) {
    bool removed = false;
    for (int32_t i = 0; i < CVideoDevice::kLayerCount; ++i) {
        if (layer < 0 || layer == i) {
            removed = g_VideoDevice.Layer(i)->Remove(this) || removed;
        }
    }
    return removed;
}

namespace {

// Offset of the anchor from the picture's left (or top) edge for a drawn size.
float AnchorOffset(int32_t anchor, float size, float scale, int32_t nearEdge, int32_t farEdge) {
    if (anchor == CNode2D::kAnchorCentre) {
        return size / 2.0f;
    }
    if (anchor == farEdge) {
        return size;
    }
    if (anchor == nearEdge) {
        return 0.0f;
    }
    return static_cast<float>(anchor) * scale;
}

}  // namespace

// Runs preDraw first, even for invisible nodes. It then computes the source and destination
// rectangles, applies crops and flips, and records screenRect before handing one quad to quad2d.
// Only one level of parent offset is added: the parent's own parent is ignored.
bool CNode2D::Draw(int32_t enabled) {
    if (preDraw != nullptr) {
        preDraw(this);
    }
    int32_t w = imageWidth;
    int32_t h = imageHeight;
    float px = x;
    float py = y;
    if (parent != nullptr) {
        px += parent->x;
        py += parent->y;
    }
    // The position is truncated to whole pixels before the device maps it to display coordinates
    // and adjusts the scale.
    int32_t ix = static_cast<int32_t>(px);
    int32_t iy = static_cast<int32_t>(py);
    float sx = scaleX;
    float sy = scaleY;
    g_VideoDevice.ToDisplay(ix, iy, sx, sy);

    // An empty or inverted sourceRect, such as the default {0,0,0,0}, means the whole picture.
    const bool hasSource = sourceRect.right > sourceRect.left && sourceRect.bottom > sourceRect.top;
    SRect src = hasSource ? sourceRect : SRect{0, 0, w, h};
    if (frameCount > 0) {
        // Frames come from the frame table when one is set. Otherwise the picture, or its source
        // region, is cut into frameCount horizontal strips. For example, h=128 with frameCount=4
        // gives cell=32, so frameIndex 2 selects rows 64..96 and frameIndex 9 is clamped to 3,
        // giving rows 96..128.
        const int32_t index = std::clamp(frameIndex, 0, frameCount - 1);
        if (!m_FrameTable.empty()) {
            src = m_FrameTable[static_cast<size_t>(
                std::min<int32_t>(index, static_cast<int32_t>(m_FrameTable.size()) - 1))];
        } else {
            const int32_t cell =
                static_cast<int32_t>(static_cast<uint32_t>(h) / static_cast<uint32_t>(frameCount));
            src.top = (hasSource ? sourceRect.top : 0) + index * cell;
            src.bottom = src.top + cell;
        }
    }
    w = src.right - src.left;
    h = src.bottom - src.top;
    const float turn = std::fmod(angle, 360.0f);

    // An unscaled size stays exact; a scaled one is truncated. For example, w=33 at sx=1.5 draws
    // 49 pixels wide.
    const float dw = sx == 1.0f ? static_cast<float>(w) : std::trunc(static_cast<float>(w) * sx);
    const float dh = sy == 1.0f ? static_cast<float>(h) : std::trunc(static_cast<float>(h) * sy);
    // The anchor is subtracted so that the anchor point lands on ix,iy. With the default centre
    // anchor and dw=64, left = ix - 32.
    float left = static_cast<float>(ix) - AnchorOffset(anchorX, dw, sx, kAnchorLeft, kAnchorRight);
    float top = static_cast<float>(iy) - AnchorOffset(anchorY, dh, sy, kAnchorTop, kAnchorBottom);
    float right = left + dw;
    float bottom = top + dh;

    // These checks come after the geometry is computed, but an early return leaves screenRect
    // unchanged from the last successful draw.
    if (!IsVisible() || enabled == 0) {
        return false;
    }
    if (texture == nullptr || !TextureAlive()) {
        return false;
    }

    // An opacity of 0, the default, or of 1 or more draws fully opaque. Values in between scale to
    // 0..254; for example, 0.5 gives 127.
    uint32_t alpha = 255;
    if (opacity > 0.0f && opacity < 1.0f) {
        alpha = static_cast<uint32_t>(opacity * 255.0f);
    }
    const bool rotated = packRotation != 0.0f;
    float sl = static_cast<float>(src.left);
    float st = static_cast<float>(src.top);
    float sr = static_cast<float>(src.right);
    float sb = static_cast<float>(src.bottom);
    // Crops cut the source and the destination alike; on a picture stored turned the source's
    // axes are the screen's exchanged.
    const float cl = static_cast<float>(rotated ? cropTop : cropLeft);
    const float ct = static_cast<float>(rotated ? cropLeft : cropTop);
    const float cr = static_cast<float>(rotated ? cropBottom : cropRight);
    const float cb = static_cast<float>(rotated ? cropRight : cropBottom);
    sl += cl;
    st += ct;
    sr -= cr;
    sb -= cb;
    // Source crops are in texels and destination crops are scaled, so cropLeft=4 at sx=2 removes 8
    // screen pixels.
    left += static_cast<float>(cropLeft) * (sx == 1.0f ? 1.0f : sx);
    right -= static_cast<float>(cropRight) * (sx == 1.0f ? 1.0f : sx);
    top += static_cast<float>(cropTop) * (sy == 1.0f ? 1.0f : sy);
    bottom -= static_cast<float>(cropBottom) * (sy == 1.0f ? 1.0f : sy);
    const bool mirrorX = rotated ? flipY != 0 : flipX != 0;
    const bool mirrorY = rotated ? flipX != 0 : flipY != 0;
    // Mirroring swaps the source coordinates, so the quad samples the region backwards.
    if (mirrorX) {
        std::swap(sl, sr);
    }
    if (mirrorY) {
        std::swap(st, sb);
    }

    screenRect = {static_cast<int32_t>(left), static_cast<int32_t>(top),
                  static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    // A turned picture's on-screen extent has width and height exchanged about the same centre.
    // For example, {0,0,100,40} becomes cx=50, cy=20 and then {30,-30,70,70}.
    if (rotated) {
        const int32_t cx = (screenRect.left + screenRect.right) / 2;
        const int32_t cy = (screenRect.top + screenRect.bottom) / 2;
        const int32_t hw = (screenRect.bottom - screenRect.top) / 2;
        const int32_t hh = (screenRect.right - screenRect.left) / 2;
        screenRect = {cx - hw, cy - hh, cx + hw, cy + hh};
    }

    irr::video::IVideoDriver* driver = RendererDriver();
    // With no driver, or with pictures switched off, the node still counts as drawn and screenRect
    // is already updated.
    if (driver == nullptr || g_VideoDevice.PicturesOff()) {
        return true;
    }
    quad2d::Quad quad;
    quad.srcLeft = sl;
    quad.srcTop = st;
    quad.srcRight = sr;
    quad.srcBottom = sb;
    quad.left = left;
    quad.top = top;
    quad.right = right;
    quad.bottom = bottom;
    // The quad rotates about the anchor point rather than about the rectangle's centre.
    quad.pivotX = static_cast<float>(ix);
    quad.pivotY = static_cast<float>(iy);
    quad.angle = std::fmod(turn + packRotation, 360.0f);
    // The colour's own alpha byte is discarded and replaced by the opacity.
    quad.colour = irr::video::SColor((colour & 0x00FFFFFFu) | (alpha << 24));
    irr::video::ITexture* source = texture;
    const uint32_t tint = colour & 0x00FFFFFFu;
    // On OpenGL the vertex colour does the fading and tinting. Other drivers draw from a pre-faded
    // copy instead.
    if ((alpha < 255 || tint != 0x00FFFFFFu) && driver->getDriverType() != irr::video::EDT_OPENGL) {
        // Only the texels the quad samples are prepared (a picture in a pack would otherwise
        // need the whole page); the copy holds them at its top-left corner.
        const SRect area = {
            static_cast<int32_t>(std::min(sl, sr)), static_cast<int32_t>(std::min(st, sb)),
            static_cast<int32_t>(std::max(sl, sr)), static_cast<int32_t>(std::max(st, sb))};
        if (irr::video::ITexture* faded = FadedTexture(alpha, tint, area)) {
            source = faded;
            // The copy holds the area at its origin, so every source coordinate shifts by the
            // area's corner. Mirrored coordinates stay swapped, because the area was built with
            // min and max.
            quad.srcLeft -= static_cast<float>(area.left);
            quad.srcRight -= static_cast<float>(area.left);
            quad.srcTop -= static_cast<float>(area.top);
            quad.srcBottom -= static_cast<float>(area.top);
            quad.colour = irr::video::SColor(0x00FFFFFFu | (alpha << 24));  // tinted already
        }
    }
    quad2d::Draw(driver, source, quad);
    return true;
}

namespace {

// Returns the smallest power of two that is at least texels, capped at 2^30. For example, 100
// gives 128 and 1 gives 1.
uint32_t FadedSide(int32_t texels) {
    uint32_t side = 1;
    while (side < static_cast<uint32_t>(texels) && side < (1u << 30)) {
        side <<= 1;
    }
    return side;
}

}  // namespace

irr::video::ITexture* CNode2D::FadedTexture(uint32_t alpha, uint32_t tint, const SRect& wanted) {
    irr::video::IVideoDriver* driver = RendererDriver();
    if (driver == nullptr || texture == nullptr) {
        return nullptr;
    }
    const irr::core::dimension2d<irr::u32> size = texture->getSize();
    // The requested area is clamped to the texture. An area left empty by the clamp yields null,
    // and the caller then draws the original texture.
    const SRect area = {std::max(0, wanted.left), std::max(0, wanted.top),
                        std::min(static_cast<int32_t>(size.Width), wanted.right),
                        std::min(static_cast<int32_t>(size.Height), wanted.bottom)};
    if (area.right <= area.left || area.bottom <= area.top) {
        return nullptr;
    }
    const bool sameArea = m_FadedArea.left == area.left && m_FadedArea.top == area.top &&
                          m_FadedArea.right == area.right && m_FadedArea.bottom == area.bottom;
    // The cached copy is reused only when source texture, opacity, tint and area all match.
    if (m_Faded != nullptr && m_FadedFrom == texture && m_FadedAlpha == alpha &&
        m_FadedTint == tint && sameArea) {
        return m_Faded;
    }
    // Power-of-two sides: the software renderer would rescale a texture of other sizes.
    const irr::core::dimension2d<irr::u32> fadedSize(FadedSide(area.right - area.left),
                                                     FadedSide(area.bottom - area.top));
    // An existing copy is rewritten in place when its size still fits. It is recreated when its
    // size changes or when the renderer has been replaced.
    if (m_Faded == nullptr || !TextureAlive() || m_Faded->getSize() != fadedSize) {
        ReleaseFaded();
        // The counter keeps each copy's name unique among the driver's textures.
        static int32_t s_Counter = 0;
        char name[48];
        std::snprintf(name, sizeof(name), "Faded[%d]", s_Counter++);
        // A 2D draw at the picture's own size: no mip maps.
        const bool mipMapsBefore = driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS);
        driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
        m_Faded = driver->addTexture(fadedSize, name, irr::video::ECF_A8R8G8B8);
        driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, mipMapsBefore);
        if (m_Faded == nullptr) {
            return nullptr;
        }
    }
    // Clearing this first means a failed lock below leaves the cache invalid, so the next call
    // retries instead of reusing half-written texels.
    m_FadedFrom = nullptr;  // until the copy below is complete
    const uint8_t* from = static_cast<const uint8_t*>(texture->lock(irr::video::ETLM_READ_ONLY));
    uint8_t* to = static_cast<uint8_t*>(m_Faded->lock());
    if (from == nullptr || to == nullptr) {
        if (from != nullptr) {
            texture->unlock();
        }
        if (to != nullptr) {
            m_Faded->unlock();
        }
        return nullptr;
    }
    const uint32_t fromPitch = texture->getPitch();
    const uint32_t toPitch = m_Faded->getPitch();
    const uint32_t width = static_cast<uint32_t>(area.right - area.left);
    const uint32_t height = static_cast<uint32_t>(area.bottom - area.top);
    const uint32_t red = (tint >> 16) & 0xFFu;
    const uint32_t green = (tint >> 8) & 0xFFu;
    const uint32_t blue = tint & 0xFFu;
    // Rows past the area and columns past its width are zeroed, so the padding of the power-of-two
    // copy stays transparent.
    for (uint32_t row = 0; row < fadedSize.Height; ++row) {
        uint8_t* out = to + static_cast<size_t>(row) * toPitch;
        if (row >= height) {
            std::memset(out, 0, static_cast<size_t>(fadedSize.Width) * 4u);
            continue;
        }
        const uint8_t* in = from +
                            static_cast<size_t>(row + static_cast<uint32_t>(area.top)) * fromPitch +
                            static_cast<size_t>(area.left) * 4u;
        // Bytes 0 to 2 are treated as blue, green and red, and byte 3 as alpha. A white tint skips
        // the colour multiply.
        if (tint == 0x00FFFFFFu) {
            for (uint32_t col = 0; col < width; ++col, in += 4, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = static_cast<uint8_t>(in[3] * alpha / 255u);
            }
        } else {
            // Rounded as the OpenGL renderer modulates.
            for (uint32_t col = 0; col < width; ++col, in += 4, out += 4) {
                // Rounds the product to nearest. For example, a byte of 200 with blue 128 gives
                // (25600+127)/255 = 100.
                out[0] = static_cast<uint8_t>((in[0] * blue + 127u) / 255u);
                out[1] = static_cast<uint8_t>((in[1] * green + 127u) / 255u);
                out[2] = static_cast<uint8_t>((in[2] * red + 127u) / 255u);
                out[3] = static_cast<uint8_t>(in[3] * alpha / 255u);
            }
        }
        // By this point `out` has moved past the copied texels, so only the right-hand padding is
        // cleared.
        std::memset(out, 0, static_cast<size_t>(fadedSize.Width - width) * 4u);
    }
    texture->unlock();
    m_Faded->unlock();
    m_FadedFrom = texture;
    m_FadedAlpha = alpha;
    m_FadedTint = tint;
    m_FadedArea = area;
    return m_Faded;
}

void CNode2D::ReleaseFaded() {
    // A copy made by a closed renderer went with that renderer, so it is only forgotten, never
    // removed.
    if (m_Faded != nullptr && TextureAlive()) {
        if (irr::video::IVideoDriver* driver = RendererDriver()) {
            driver->removeTexture(m_Faded);
        }
    }
    m_Faded = nullptr;
    m_FadedFrom = nullptr;
    m_FadedAlpha = 0;
    m_FadedTint = 0;
    m_FadedArea = {0, 0, 0, 0};
}

// Colour, flips, crops, name, effects, frameCount, preDraw and the frame table are left as they
// were. ReleaseImage clears the frame table only when the textures differ.
bool CNode2D::CopySettings(const CNode2D* from) {
    if (from == nullptr) {
        CEng::ReportError("CNode2D", "Invalid parameter");
        return false;
    }
    if (from == this) {
        return true;
    }
    flags = from->flags;
    x = from->x;
    y = from->y;
    angle = from->angle;
    anchorX = from->anchorX;
    anchorY = from->anchorY;
    scaleX = from->scaleX;
    scaleY = from->scaleY;
    frameIndex = from->frameIndex;
    counter = from->counter;
    hasAlpha = from->hasAlpha;
    opacity = from->opacity;
    items = from->items;
    blinkPeriod = from->blinkPeriod;
    nextToggle = from->nextToggle;
    frameCallback = from->frameCallback;
    parent = from->parent;
    // The picture is shared from now on: this node must never release it.
    if (texture != from->texture) {
        ReleaseImage();
    }
    inPack = from->inPack;
    // Setting shared makes ReleaseImage skip removing the texture, so the source node keeps
    // ownership.
    shared = 1;
    packRotation = from->packRotation;
    sourceRect = from->sourceRect;
    texture = from->texture;
    m_TextureGeneration = from->m_TextureGeneration;
    imageWidth = from->imageWidth;
    imageHeight = from->imageHeight;
    return true;
}

void CNode2D::SetName(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Names longer than kNameSize-1 characters are truncated.
    std::vsnprintf(m_Name, sizeof(m_Name), format, args);
    va_end(args);
}

// Negative indexes are rejected with -1. A larger index grows the list with nulls; for example,
// SetItem(3, p) on an empty list leaves four slots with p in the last.
int32_t CNode2D::SetItem(int32_t index, void* item) {
    if (index < 0) {
        return -1;
    }
    if (static_cast<size_t>(index) >= items.size()) {
        items.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    items[static_cast<size_t>(index)] = item;
    return index;
}

void* CNode2D::GetItem(int32_t index) const {
    // -1 is accepted as an alias for the first item.
    if (index == -1) {
        index = 0;
    }
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return nullptr;
    }
    return items[static_cast<size_t>(index)];
}

// Ownership passes to the node, and the effect is deleted along with it. A null effect is ignored
// and returned unchanged.
CEffect* CNode2D::AddEffect(CEffect* effect) {
    if (effect != nullptr) {
        m_Effects.emplace_back(effect);
    }
    return effect;
}

void CNode2D::RemoveEffect(CEffect* effect) {
    if (effect == nullptr) {
        m_Effects.clear();
        return;
    }
    // Removing an effect deletes it through its unique_ptr. A pointer the node does not hold
    // leaves the list unchanged.
    std::erase_if(m_Effects,
                  [effect](const std::unique_ptr<CEffect>& e) { return e.get() == effect; });
}

// An empty or null table clears the frames but leaves frameCount as it was, so Draw then falls
// back to cutting strips.
void CNode2D::SetFrameTable(const SRect* rects, int32_t count) {
    m_FrameTable.clear();
    if (rects != nullptr && count > 0) {
        m_FrameTable.assign(rects, rects + count);
        frameCount = count;
    }
}

void CNode2D::ClearFrameTable() {
    // frameCount is left unchanged.
    m_FrameTable.clear();
}
