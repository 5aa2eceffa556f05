// Text that goes into a record: JSON strings must be valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tarnlink::journal {

// s with every byte that does not belong to a valid UTF-8 sequence replaced
// by U+FFFD (one per bad byte, as the panel draws them); valid text is
// returned unchanged.
std::string validUtf8(std::string_view s);

// Bytes as lower-case hex, two digits each, no separators.
std::string hexOf(const unsigned char* data, std::size_t size);

}  // namespace tarnlink::journal
