/*
 * Puts the stamp and text into one string first, so errLine gets each failure whole.
 */
#include "prefs/stderr_log.h"

#include <string>

#include "sink/line_sink.h"

namespace tarnlink::prefs_detail {

void logError(std::string_view text) {
    std::string line = logStamp();
    line += ' ';
    line += text;
    errLine(line);
}

}  // namespace tarnlink::prefs_detail
