// The two fixed palettes.
#include "toolkit/toolkit.h"

namespace tarnlink::tk {

namespace {
// Each cast keeps the low eight bits: 0xB34700 >> 8 is 0xB347, cut to green 0x47.
constexpr Color rgb(uint32_t v, uint8_t a = 0xFF) { return Color{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), a}; }

// Colours are matched by position, so both palettes must keep one order.
constexpr Palette LIGHT{rgb(0xF5F5F5), rgb(0xD9D9D9),       rgb(0x212121), rgb(0x888888),
                        rgb(0xE7E7E7), rgb(0x000000, 0x33), rgb(0xB34700)};
constexpr Palette DARK{rgb(0x424242), rgb(0x212121),       rgb(0xFFFFFF), rgb(0xB2B2B2),
                       rgb(0x313131), rgb(0x000000, 0x66), rgb(0xFFB74D)};
}  // namespace

// Refers to a constant of static lifetime, so a Frame may keep its address.
const Palette& palette(Theme t) { return t == Theme::Dark ? DARK : LIGHT; }

}  // namespace tarnlink::tk
