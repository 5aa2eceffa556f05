// Time-stamped failure lines on standard error, the store's only diagnostics.
#pragma once

#include <string_view>

namespace tarnlink::prefs_detail {

// Writes "YYYY/MM/DD hh:mm:ss <text>" (local time) on standard error through
// the line sink: never waits on the output, never interleaved.
void logError(std::string_view text);

}  // namespace tarnlink::prefs_detail
