// Text that goes into a record: JSON strings must be valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tarnlink::journal {

// s with every byte that does not belong to a valid UTF-8 sequence replaced
// by U+FFFD (one per bad byte, as the panel draws them); valid text is
// returned unchanged.
std::string validUtf8(std::string_view s);

// One CSV field (RFC 4180): as it is, or in double quotes (inner quotes
// doubled) when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

// Bytes as lower-case hex, two digits each, no separators.
std::string hexOf(const unsigned char* data, std::size_t size);

}  // namespace tarnlink::journal
