// Textured 2D quads for both renderers: a quad in a pixel-space orthographic projection, so
// that corner colours, alpha and rotation about a pivot work on OpenGL and on Burning's Video
// alike (the library's own 2D image draw can do neither on the software renderer).
#pragma once

#include "engine/video/IrrlichtInclude.h"

namespace quad2d {

struct Quad {
    float srcLeft, srcTop, srcRight, srcBottom;  // texels; swapped edges mirror the picture
    float left, top, right, bottom;              // display pixels before rotation
    float pivotX, pivotY;                        // rotation centre in display pixels
    float angle;                                 // degrees, clockwise on screen
    irr::video::SColor colour;                   // all four corners
};

// Draws one quad onto the driver's current render target.
void Draw(irr::video::IVideoDriver* driver, irr::video::ITexture* texture, const Quad& quad);

}  // namespace quad2d
