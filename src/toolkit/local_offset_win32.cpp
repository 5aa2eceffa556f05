// The local zone's offset from UTC on Windows, whose struct tm has no
// tm_gmtoff: the local time read back as if it were UTC, less the time.
#include <ctime>

#include "toolkit/chart.h"

namespace tarnlink::tk {

long localUtcOffset(double t) {
    const auto at = static_cast<std::time_t>(t);
    std::tm tm{};
    if (localtime_s(&tm, &at) != 0) return 0;
    const std::time_t asUtc = _mkgmtime(&tm);
    return asUtc == -1 ? 0 : static_cast<long>(asUtc - at);
}

}  // namespace tarnlink::tk
