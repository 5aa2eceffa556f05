// Local time on Windows, from the C runtime's zone (the system's, or TZ when
// it is set in the environment the program started with).
#include "base/local_clock.h"

namespace tarnlink {

bool localTime(std::time_t t, std::tm& out) {
    std::tm tm{};
    if (localtime_s(&tm, &t) != 0) return false;
    out = tm;
    return true;
}

long utcOffsetOf(std::time_t t, const std::tm& local) {
    // The same fields read as UTC are ahead of t by the offset in force at t,
    // daylight saving included.
    std::tm asUtc = local;
    const std::time_t shifted = _mkgmtime(&asUtc);
    return shifted == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(shifted - t);
}

}  // namespace tarnlink
