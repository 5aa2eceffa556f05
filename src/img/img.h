// Images compiled into the program: the window icon, and the decoder that
// turns such PNG bytes into pixels for the windowing layer; the encoder that
// turns pixels drawn by the program (a chart's export) into PNG bytes.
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

// The application's icon "husky-dog.png": a husky's head, 512x512 RGBA.
const Resource& resourceHuskyDogPng();

// The same head drawn for each size a desktop shows a window's icon at
// (16, 32, 48, 64, 128 and 256 pixels square, "husky-dog-N.png"), smallest
// first: scaled down from 512 pixels, the head would blur in a title bar.
std::span<const Resource> windowIconPngs();

// Decoded pixels, row by row from the top, 4 bytes (R, G, B, A) per pixel.
struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return pixels.empty(); }
};

// Decodes PNG bytes to RGBA whatever the file's own colour type;
// an empty Rgba when the bytes are not a readable image.
Rgba decodePng(std::span<const unsigned char> bytes);

// The PNG file's bytes of an image; empty when its size does not match its
// pixels or encoding fails.
std::vector<std::uint8_t> encodePng(const Rgba& image);

}  // namespace tarnlink
