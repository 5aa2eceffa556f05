// Bytes as lower-case hex, two digits a byte, no separators: the journal's
// frames, the run id and the preferences' exact bytes ("PortBytes").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnlink {

std::string hexOf(std::span<const std::uint8_t> bytes);
std::string hexOf(std::string_view bytes);

// The bytes hexOf gave (either case of a..f is taken); none for an odd
// length or anything that is not a hex digit.
std::optional<std::string> bytesOfHex(std::string_view hex);

}  // namespace tarnlink
