/*
 * Has stb_image decode a PNG in memory and copies the pixels into an Rgba that owns them.
 */
#include "img/img.h"

#include <climits>
#include <cstddef>

#include <stb/stb_image.h>

namespace tarnlink {

Rgba decodePng(std::span<const unsigned char> bytes) {
    // stb takes the length as an int; a larger size would be cut by the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
    int width = 0, height = 0, channels = 0;
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (data == nullptr || width <= 0 || height <= 0) {
        // Freeing null does nothing, so both failures may end here.
        stbi_image_free(data);
        return {};
    }
    Rgba out;
    out.width = width;
    out.height = height;
    out.pixels.assign(data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(data);
    return out;
}

}  // namespace tarnlink
