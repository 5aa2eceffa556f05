// Decimation: however many readings a span holds, a plot draws a few points
// per pixel column, so a day of readings draws as fast as a minute of them.
#include <algorithm>
#include <cmath>

#include "toolkit/chart.h"

namespace tarnlink::tk {

namespace {

// The values of one run between gaps inside a column: its extremes.
struct Run {
    const ChartPoint* min = nullptr;
    const ChartPoint* max = nullptr;

    void add(const ChartPoint& p) {
        if (!min || *p.value < *min->value) min = &p;
        if (!max || *p.value > *max->value) max = &p;
    }
    void flush(std::vector<ChartPoint>& out) {
        if (!min) return;
        // In their own order, one point when both are the same reading.
        const ChartPoint* first = min->t <= max->t ? min : max;
        const ChartPoint* second = first == min ? max : min;
        out.push_back(*first);
        if (second != first) out.push_back(*second);
        min = max = nullptr;
    }
};

bool earlier(const ChartPoint& p, double t) { return p.t < t; }

}  // namespace

std::vector<ChartPoint> decimate(std::span<const ChartPoint> series, double t0, double t1, int columns) {
    std::vector<ChartPoint> out;
    if (series.empty() || !(t1 > t0) || columns <= 0) return out;
    // The span and one neighbour on either side.
    auto from = std::lower_bound(series.begin(), series.end(), t0, earlier);
    auto to = std::lower_bound(from, series.end(), t1, earlier);
    if (from != series.begin()) --from;
    if (to != series.end()) ++to;
    const auto n = static_cast<std::size_t>(to - from);
    if (n <= static_cast<std::size_t>(columns)) {
        out.assign(from, to);
        return out;
    }
    out.reserve(std::min(n, static_cast<std::size_t>(columns) * 4 + 2));
    const double perColumn = (t1 - t0) / columns;
    auto columnOf = [&](double t) {
        // Points beyond the span are columns of their own at either end.
        if (t < t0) return -1L;
        if (t >= t1) return static_cast<long>(columns);
        return std::min(static_cast<long>((t - t0) / perColumn), static_cast<long>(columns) - 1);
    };
    Run before, after;  // a column's values before its first gap, and after it
    std::optional<double> gapAt;
    long column = columnOf(from->t);
    auto flushColumn = [&] {
        before.flush(out);
        if (gapAt) out.push_back(ChartPoint{*gapAt, std::nullopt});
        after.flush(out);
        gapAt.reset();
    };
    for (auto it = from; it != to; ++it) {
        const long c = columnOf(it->t);
        if (c != column) {
            flushColumn();
            column = c;
        }
        if (!it->value) {
            // One break a column: values between two gaps of one column join
            // the run after them, one pixel apart nobody sees the difference.
            if (!gapAt) gapAt = it->t;
            continue;
        }
        (gapAt ? after : before).add(*it);
    }
    flushColumn();
    return out;
}

}  // namespace tarnlink::tk
