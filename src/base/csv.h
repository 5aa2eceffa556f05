// CSV fields as the journal's and the trend's CSV write them (RFC 4180).
#pragma once

#include <string>
#include <string_view>

namespace tarnlink {

// One field: as it is, or in double quotes (inner quotes doubled) when it
// holds a comma, a quote or a line break (CR or LF).
std::string csvField(std::string_view text);

}  // namespace tarnlink
