// UTF-8 decoding that never fails: every byte that does not start a valid
// sequence stands for one U+FFFD, so untrusted text still lays out.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnlink::tk {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Decodes the code point at s[i] and advances i past it.
char32_t nextCodePoint(std::string_view s, std::size_t& i);

// Number of code points in s.
std::size_t codePointCount(std::string_view s);

}  // namespace tarnlink::tk
