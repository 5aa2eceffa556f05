/*
 * Checks an image's measures, then has stb_image_write make the PNG and collects its bytes through
 * a callback.
 */
#include <climits>
#include <cstddef>

#include <stb/stb_image_write.h>

#include "img/img.h"

namespace tarnlink {

namespace {
// The context is encodePng's output vector; bytes go at its end.
void appendTo(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

std::vector<unsigned char> encodePng(const Rgba& image) {
    const auto w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
    // The signs are tested before the product counts. The row stride, 2048 for 512 pixels, must
    // fit an int.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != w * h * 4 || w * 4 > INT_MAX) return {};
    std::vector<unsigned char> out;
    if (!stbi_write_png_to_func(appendTo, &out, image.width, image.height, 4, image.pixels.data(),
                                static_cast<int>(w * 4)))
        return {};
    return out;
}

}  // namespace tarnlink
