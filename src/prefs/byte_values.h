// Values that are not valid UTF-8 (a port path may be any bytes) in a JSON
// file that holds only UTF-8: the text with U+FFFD for each byte that is not
// part of a valid character, and the exact bytes, as hex, under a sibling
// key, "Port" -> "PortBytes".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnlink::prefs_detail {

// The sibling key that holds `key`'s exact bytes.
std::string bytesKey(const std::string& key);

bool validUtf8(std::string_view s);
// `s` with each byte that is not part of a valid UTF-8 character as U+FFFD.
std::string replacedUtf8(std::string_view s);

// Lower-case hex, two digits a byte; and back, none when not such hex.
std::string hexOf(std::string_view bytes);
std::optional<std::string> bytesOfHex(std::string_view hex);

}  // namespace tarnlink::prefs_detail
