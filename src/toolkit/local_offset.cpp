// The local zone's offset from UTC, as the C library's local time gives it.
#include <ctime>

#include "toolkit/chart.h"

namespace tarnlink::tk {

long localUtcOffset(double t) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&at, &tm)) return 0;
    return tm.tm_gmtoff;
}

}  // namespace tarnlink::tk
