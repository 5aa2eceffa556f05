/*
 * The lead byte fixes the length, the payload bits and the smallest value that length may carry;
 * continuation bytes then add six bits each. A sequence is judged whole before i moves past it,
 * and codePointCount() relies on i moving at every call to end its loop.
 */
#include "toolkit/utf8.h"

namespace tarnlink::tk {

// Needs i < s.size(). E2 82 AC goes 0x2, 0x82, 0x20AC, and i moves by 3.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return REPLACEMENT_CHAR;
    }
    if (i + len > s.size()) {
        ++i;
        return REPLACEMENT_CHAR;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence gets its own
            // decoding.
            ++i;
            return REPLACEMENT_CHAR;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return REPLACEMENT_CHAR;
    }
    i += len;
    return cp;
}

std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) nextCodePoint(s, i);
    return n;
}

}  // namespace tarnlink::tk
