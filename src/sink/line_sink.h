// Diagnostic lines on standard output and standard error.
//
// Several threads print; each line goes out in one write() so that lines never
// interleave and none is held in a buffer when the process ends at once. An
// output that has gone away (a closed pipe) or stopped taking lines (a full
// pipe nobody reads) costs a line, never the program or a thread's progress.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tarnlink {

void outLine(std::string_view line);  // standard output
void errLine(std::string_view line);  // standard error

// Ignores SIGPIPE, so that a write to a closed pipe fails instead of ending
// the process (`tarnlink | head -1`, a tee that died).
void ignoreBrokenPipes();

// "year/month/day hour:minute:second" in local time, as the fatal line uses.
std::string logStamp(std::time_t t = std::time(nullptr));

}  // namespace tarnlink
