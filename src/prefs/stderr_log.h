// Time-stamped failure lines on standard error, the store's only diagnostics.
#pragma once

#include <string_view>

namespace tarnlink::prefs_detail {

// Writes "YYYY/MM/DD hh:mm:ss <text>\n" (local time) as one write, flushed,
// so lines from several threads never interleave.
void logError(std::string_view text);

}  // namespace tarnlink::prefs_detail
