// Text that may hold any bytes (port paths, device bytes) made valid UTF-8,
// so a JSON writer never refuses it.
#pragma once

#include <string>
#include <string_view>

namespace tarnlink {

// Well-formed UTF-8 sequences (no overlong forms, no surrogates, nothing
// past U+10FFFF) are kept; every other byte becomes U+FFFD, one for each
// bad byte, so the length of the damage stays visible.
std::string validUtf8(std::string_view text);

}  // namespace tarnlink
