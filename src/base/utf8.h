// UTF-8 for text that may hold any bytes (port paths, device bytes, file
// names): one rule for what is well formed, so the journal, the preferences
// file, the JSON output and the GUI's text layout all agree on it.
//
// Well formed follows the Unicode standard's table: no overlong forms, no
// surrogates, nothing past U+10FFFF. Every byte that does not start a well
// formed sequence stands for one U+FFFD, so the length of the damage stays
// visible and the replacement is the same everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnlink {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// The length (1..4) of the well-formed sequence at s[i], 0 when none starts
// there (i < s.size()).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

// True when all of s is well formed.
bool isValidUtf8(std::string_view s);

// s with every byte that does not start a well-formed sequence replaced by
// U+FFFD; valid text comes back unchanged.
std::string validUtf8(std::string_view s);

// Decodes the code point at s[i] (i < s.size()) and advances i past it; a
// byte that starts no well-formed sequence gives U+FFFD and advances i by one.
char32_t nextCodePoint(std::string_view s, std::size_t& i);

// Number of code points in s, each bad byte counted as one.
std::size_t codePointCount(std::string_view s);

}  // namespace tarnlink
