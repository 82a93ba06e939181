// CNode2D: one picture on screen (sprite, rendered text, video frame, console line).
//
// A node holds its picture in a renderer texture (loaded from disk, an archive member, a zip
// member or a texture pack entry, or a blank texture drawn into) and the drawing state:
// position, anchor, scale, rotation, opacity, tint, flips, crops, animation frames, blinking,
// callbacks and a parent. Nodes sit on any of the video device's 32 layers and are drawn by the
// frame cycle while their layer is active. Nodes own their effects.
//
// A node's destruction takes it off every layer and out of every named group, and leaves the
// nodes that had it as their parent without a parent; a node can therefore be deleted at any
// time outside the frame cycle's own walk. Code that runs inside that walk (frame and pre-draw
// callbacks, effect runners) hands nodes to DeleteAtFrameEnd instead.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Eng.h"

namespace irr::video {
class ITexture;
}
class CEffect;

class CNode2D {
public:
    static constexpr int32_t kAnchorLeft = -1;
    static constexpr int32_t kAnchorTop = -2;
    static constexpr int32_t kAnchorRight = -3;
    static constexpr int32_t kAnchorBottom = -4;
    static constexpr int32_t kAnchorCentre = -5;
    static constexpr int32_t kFlagVisible = 1;
    static constexpr size_t kNameSize = 260;
    static constexpr uint32_t kKeyColour = 0xFF00FFu;  // magenta, transparent in keyed pictures
    static constexpr float kPackRotation = 270.0f;

    using FrameCallback = bool (*)(CNode2D* node);
    using PreDrawCallback = void (*)(CNode2D* node);

    CNode2D();
    ~CNode2D();
    CNode2D(const CNode2D&) = delete;
    CNode2D& operator=(const CNode2D&) = delete;

    // Takes the node off its layers now and deletes it when the frame being drawn has ended
    // (at once when no frame is being drawn).
    static void DeleteAtFrameEnd(CNode2D* node);
    // Deletes the nodes handed to DeleteAtFrameEnd (the video device calls it).
    static void DeletePending();

    // Layers: 0-31 one layer, negative all 32. True when added to / removed from at least one.
    bool AddToLayers(int32_t layer);
    bool RemoveFromLayers(int32_t layer);

    // Draws the node's picture; false when invisible, disabled or without a picture.
    bool Draw(int32_t enabled);

    // Copies the drawing state and shares the picture (see the .cpp for the exact list).
    bool CopySettings(const CNode2D* from);

    void SetName(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* Name() const { return m_Name; }

    int32_t SetItem(int32_t index, void* item);
    void* GetItem(int32_t index) const;

    // The node owns added effects; RemoveEffect(null) deletes all of them.
    CEffect* AddEffect(CEffect* effect);
    void RemoveEffect(CEffect* effect);
    const std::vector<std::unique_ptr<CEffect>>& Effects() const { return m_Effects; }

    // Pictures. A null path makes a blank picture of the rectangle's size.
    bool Load(const char* path, const char* password = nullptr, const SRect* rect = nullptr);
    bool LoadFromPack(const char* path);
    bool Reload();
    void ReleaseImage();
    // First pixel of the picture (32-bit ARGB), with the row pitch in bytes; null on failure.
    uint8_t* LockPixels(int32_t* pitch = nullptr);
    void UnlockPixels();
    bool CloneTexture();

    // Frame table (owned copies): one source rectangle per animation frame.
    void SetFrameTable(const SRect* rects, int32_t count);
    void ClearFrameTable();

    bool IsVisible() const { return (flags & kFlagVisible) != 0; }
    void SetVisible(bool on) { flags = on ? (flags | kFlagVisible) : (flags & ~kFlagVisible); }
    // False also when the picture belonged to a renderer that has been closed since.
    bool HasPicture() const;

    // Drawing state.
    int32_t flags = kFlagVisible;
    float x;
    float y;
    float angle = 0.0f;
    int32_t anchorX = kAnchorCentre;
    int32_t anchorY = kAnchorCentre;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int32_t frameIndex = 0;
    int32_t counter = 0;
    uint8_t hasAlpha = 0;
    float opacity = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float blinkPeriod = 0.0f;
    uint64_t nextToggle = 0;
    FrameCallback frameCallback = nullptr;
    CNode2D* parent = nullptr;
    uint8_t over3D = 1;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    int32_t cropLeft = 0;
    int32_t cropTop = 0;
    int32_t cropRight = 0;
    int32_t cropBottom = 0;
    uint32_t keyColour = kKeyColour;
    SRect screenRect = {0, 0, 0, 0};
    PreDrawCallback preDraw = nullptr;
    int32_t frameCount = 0;
    std::vector<void*> items;

    // Picture state (the renderer texture is the engine's: Node2DInternal.h).
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    SRect sourceRect = {0, 0, 0, 0};
    float packRotation = 0.0f;
    uint8_t inPack = 0;
    uint8_t shared = 0;
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    volatile int32_t loaderBusy = 0;
    volatile int32_t loaderStop = 0;
    // Load option: pictures that a 3D material shows need mip maps; pictures drawn as 2D nodes
    // are drawn at their own size and are made without them (much quicker to create).
    uint8_t mipMaps = 0;

    const std::vector<SRect>& FrameTable() const { return m_FrameTable; }

    // Counters behind generated names ("Texture[%d]", "CloneTexture[%d]", "Stock#%d").
    static void ResetNameCounters();

private:
    friend struct CNode2DInternal;
    irr::video::ITexture* texture = nullptr;

    bool LoadTexture(const char* resolved, const char* password);
    irr::video::ITexture* FadedTexture(uint32_t alpha, uint32_t tint, const SRect& area);
    void ReleaseFaded();
    bool MakeBlank(int32_t width, int32_t height);
    // The picture's texture belongs to the renderer that is open now.
    bool TextureAlive() const;

    // Every node, for clearing the parent of a deleted node's children.
    CNode2D* m_PreviousNode = nullptr;
    CNode2D* m_NextNode = nullptr;
    // The renderer (CVideoDevice::Generation) that made the texture and the faded copy.
    uint64_t m_TextureGeneration = 0;

    char m_Name[kNameSize] = {};
    std::vector<std::unique_ptr<CEffect>> m_Effects;
    std::vector<SRect> m_FrameTable;
    // The software renderer ignores corner alpha, and tinting while drawing costs it far more
    // than copying: translucent or tinted draws use a copy of the drawn area of the texture (at
    // its top-left corner) with the opacity multiplied into its alpha and the tint into its
    // colour, kept while texture, area, opacity and tint stay the same and rewritten in place
    // when only the opacity or the tint changes.
    irr::video::ITexture* m_Faded = nullptr;
    irr::video::ITexture* m_FadedFrom = nullptr;
    uint32_t m_FadedAlpha = 0;
    uint32_t m_FadedTint = 0;
    SRect m_FadedArea = {0, 0, 0, 0};
};
