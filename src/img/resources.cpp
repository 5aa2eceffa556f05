#include "img/img.h"

#include <cstddef>

// Linked in from assets/ by the build (tl_embed).
extern "C" const unsigned char tl_husky_dog_png[];
extern "C" const std::size_t tl_husky_dog_png_size;

namespace tarnlink {

const Resource& resourceHuskyDogPng() {
    static const Resource resource{"husky-dog.png", {tl_husky_dog_png, tl_husky_dog_png_size}};
    return resource;
}

}  // namespace tarnlink
