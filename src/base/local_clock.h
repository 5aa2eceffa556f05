// Local time from the C library of each system: the broken-down local time of
// an instant and its offset from UTC, for every stamp the programs write.
#pragma once

#include <ctime>

namespace tarnlink {

// The local time at t (localtime_r; localtime_s on Windows); false when the
// library cannot say, and `out` is then left as it was.
bool localTime(std::time_t t, std::tm& out);

// Seconds east of UTC of `local`, the local time localTime gave for t
// (tm_gmtoff; on Windows the local fields read as UTC, less t).
long utcOffsetOf(std::time_t t, const std::tm& local);

}  // namespace tarnlink
