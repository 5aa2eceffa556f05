// Text chunks in a PNG file, so an exported chart names its device and time
// to a file manager or an image viewer as well as in its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnlink {

// keyword ("Title", "Description", "Creation Time", "Software": PNG's own
// keywords) and its text.
using PngText = std::vector<std::pair<std::string, std::string>>;

// `png` with a chunk for each text right after its header: tEXt where the
// text is ASCII, else iTXt (UTF-8). Bytes that are not a PNG file with a
// header come back as they are.
std::vector<std::uint8_t> withPngText(std::vector<std::uint8_t> png, const PngText& text);

}  // namespace tarnlink
