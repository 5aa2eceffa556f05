// Values that are not valid UTF-8 (a port path may be any bytes) in a JSON
// file that holds only UTF-8: the text with U+FFFD for each byte that is not
// part of a valid character, and the exact bytes, as hex, under a sibling
// key, "Port" -> "PortBytes".
#pragma once

#include <string>

namespace tarnlink::prefs_detail {

// The sibling key that holds `key`'s exact bytes.
// (The text is base/utf8.h's validUtf8, the bytes base/hex.h's hexOf.)
std::string bytesKey(const std::string& key);

}  // namespace tarnlink::prefs_detail
