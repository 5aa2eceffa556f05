/*
 * Gives the linked-in icon bytes names and sizes as Resource values. The tables are static and
 * hold only views of the linked arrays, so what both functions return stays valid while the
 * program runs and nothing is copied or freed.
 */
#include "img/img.h"

#include <array>
#include <cstddef>

// Linked in from assets/ by the build (tl_embed).
#define TL_EMBEDDED(symbol)                  \
    extern "C" const unsigned char symbol[]; \
    extern "C" const std::size_t symbol##_size;
// Declares the array tl_husky_dog_png and its length tl_husky_dog_png_size; the build must define
// both names.
TL_EMBEDDED(tl_husky_dog_png)
TL_EMBEDDED(tl_husky_dog_16_png)
TL_EMBEDDED(tl_husky_dog_32_png)
TL_EMBEDDED(tl_husky_dog_48_png)
TL_EMBEDDED(tl_husky_dog_64_png)
TL_EMBEDDED(tl_husky_dog_128_png)
TL_EMBEDDED(tl_husky_dog_256_png)
#undef TL_EMBEDDED

namespace tarnlink {

const Resource& resourceHuskyDogPng() {
    static const Resource resource{"husky-dog.png", {tl_husky_dog_png, tl_husky_dog_png_size}};
    return resource;
}

std::span<const Resource> windowIconPngs() {
    // Static because the returned span points into it; a local array would be gone after the
    // return.
    static const std::array<Resource, 6> icons{{
        {"husky-dog-16.png", {tl_husky_dog_16_png, tl_husky_dog_16_png_size}},
        {"husky-dog-32.png", {tl_husky_dog_32_png, tl_husky_dog_32_png_size}},
        {"husky-dog-48.png", {tl_husky_dog_48_png, tl_husky_dog_48_png_size}},
        {"husky-dog-64.png", {tl_husky_dog_64_png, tl_husky_dog_64_png_size}},
        {"husky-dog-128.png", {tl_husky_dog_128_png, tl_husky_dog_128_png_size}},
        {"husky-dog-256.png", {tl_husky_dog_256_png, tl_husky_dog_256_png_size}},
    }};
    return icons;
}

}  // namespace tarnlink
