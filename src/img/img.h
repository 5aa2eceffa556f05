// Images compiled into the program: the window icon, and the decoder that
// turns such PNG bytes into pixels for the windowing layer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarnlink {

// A file's bytes linked into the program, under the file's name.
struct Resource {
    std::string_view name;
    std::span<const unsigned char> bytes;
};

// The window icon "husky-dog.png": a husky's head, 512x512 RGBA.
const Resource& resourceHuskyDogPng();

// Decoded pixels, row by row from the top, 4 bytes (R, G, B, A) per pixel.
struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return pixels.empty(); }
};

// Decodes PNG bytes to RGBA whatever the file's own colour type;
// an empty Rgba when the bytes are not a readable image.
Rgba decodePng(std::span<const unsigned char> bytes);

}  // namespace tarnlink
