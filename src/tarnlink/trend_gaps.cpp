#include "tarnlink/trend_gaps.h"

#include <algorithm>

#include "tarnlink/trend_view.h"

namespace tarnlink {

using journal::Clock;

bool breaksBetween(const journal::Reading& a, const journal::Reading& b, std::span<const journal::Marker> markers,
                   std::span<const SamplingSince> sampling) {
    const auto marker = std::upper_bound(markers.begin(), markers.end(), a.time,
                                         [](Clock::time_point t, const journal::Marker& m) { return t < m.time; });
    if (marker != markers.end() && marker->time < b.time) return true;
    // The choice in effect at a, and every one made before b.
    auto since = std::upper_bound(sampling.begin(), sampling.end(), a.time,
                                  [](Clock::time_point t, const SamplingSince& s) { return t < s.from; });
    if (since == sampling.begin()) return false;  // before this run's first choice: not known
    std::chrono::seconds longest{0};
    for (--since; since != sampling.end() && since->from < b.time; ++since) {
        if (since->every.count() <= 0) return false;  // off for a while: readings came when asked for
        longest = std::max(longest, since->every);
    }
    return b.time - a.time > 2 * longest;
}

std::vector<tk::ChartPoint> chartPoints(std::span<const journal::Reading> readings,
                                        std::span<const journal::Marker> markers,
                                        std::span<const SamplingSince> sampling) {
    std::vector<tk::ChartPoint> points;
    points.reserve(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const tk::ChartPoint p = chartPoint(readings[i]);
        // Next to a reading without a value the line is broken already.
        if (i > 0 && p.value && points.back().value && breaksBetween(readings[i - 1], readings[i], markers, sampling))
            points.push_back({(points.back().t + p.t) / 2, std::nullopt});
        points.push_back(p);
    }
    return points;
}

}  // namespace tarnlink
