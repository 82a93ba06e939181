// Engine-only access to the renderer texture behind a 2D node. Game code never includes this
// file (the boundary check of `make test` enforces it); it asks CNode2D::HasPicture.
#pragma once

#include "engine/video/Node2D.h"

struct CNode2DInternal {
    // The node's picture (null without one); the node releases it unless it is shared.
    static irr::video::ITexture* Texture(const CNode2D& node) { return node.texture; }
};
