// Dear ImGui's draw data drawn on the CPU into a 32-bit image, pixel for
// pixel as the OpenGL 3 renderer draws it: textured, vertex-coloured
// triangles inside each command's clip rectangle, blended as source alpha
// over the image (no sRGB), the alpha-only font atlas sampled bilinearly and
// repeating at its borders. Internal to the toolkit; needs no display.
#pragma once

#include <cstddef>
#include <cstdint>

#include <imgui.h>

#include "toolkit/toolkit.h"

namespace tarnlink::tk {

// An alpha-only texture such as the font atlas; colour is white.
struct AlphaTexture {
    const unsigned char* alpha = nullptr;
    int width = 0, height = 0;
};

// Where each 8-bit channel sits in a pixel; `opaque` holds the bits set in
// every pixel (an alpha channel of the visual, shown opaque).
struct PixelFormat {
    int redShift = 16, greenShift = 8, blueShift = 0;
    uint32_t opaque = 0;
};

// An image to draw into: rows of `stride` pixels, top row first.
struct Canvas {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t stride = 0;
    PixelFormat format;
};

uint32_t packPixel(const PixelFormat& f, Color c);
Color unpackPixel(const PixelFormat& f, uint32_t p);

// Fills the whole canvas with an opaque colour.
void clearCanvas(Canvas& c, Color colour);

// Draws every command of the draw data over the canvas. A command's texture
// id is an AlphaTexture*; null draws its vertex colours alone. Positions are
// in display units, scaled by the draw data's framebuffer scale. Triangles of
// either winding are drawn; those of no area are not. Pixels whose centres
// lie on an edge shared by two triangles belong to exactly one of them.
void rasterise(const ImDrawData& data, Canvas& c);

}  // namespace tarnlink::tk
