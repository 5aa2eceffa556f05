// Local time on POSIX systems.
#include "base/local_clock.h"

namespace tarnlink {

bool localTime(std::time_t t, std::tm& out) {
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return false;
    out = tm;
    return true;
}

long utcOffsetOf(std::time_t, const std::tm& local) { return local.tm_gmtoff; }

}  // namespace tarnlink
