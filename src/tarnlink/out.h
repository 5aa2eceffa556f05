// Diagnostic lines on standard output and standard error.
//
// Several threads print; each line goes out in one write() so that lines never
// interleave and none is held in a buffer when the process ends at once.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tarnlink {

void outLine(std::string_view line);  // standard output
void errLine(std::string_view line);  // standard error

// "year/month/day hour:minute:second" in local time, as the fatal line uses.
std::string logStamp(std::time_t t = std::time(nullptr));

}  // namespace tarnlink
