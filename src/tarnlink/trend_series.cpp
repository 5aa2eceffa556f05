/*
 * Builds one time-ordered line from two sources: buckets, reduced to a few real readings each, and
 * single readings where they are held. Both become Items in one list, buckets first, then each
 * held span merged in by time. A last pass turns the Items into chart points and asks
 * breaksBetween about neighbours of different groups. Minutes have to arrive sorted by time, as
 * the merging relies on it.
 */
#include "tarnlink/trend_series.h"

#include <algorithm>

#include "tarnlink/trend_view.h"

namespace tarnlink {

using journal::Clock;

namespace {

struct Item {
    Clock::time_point time;
    std::optional<double> celsius;
    // Items of one bucket share a number, which keeps the line whole inside it; each single
    // reading gets its own.
    std::size_t group;  // the minute or the reading it comes from
};

// One span has to cover the whole bucket. A bucket that only overlaps a span is still drawn, with
// the span's readings merged among its points.
bool isHeld(std::span<const HeldReadings> held, Clock::time_point from, Clock::time_point to) {
    for (const HeldReadings& h : held)
        if (from >= h.from && to <= h.to) return true;
    return false;
}

}  // namespace

std::vector<tk::ChartPoint> trendPoints(std::span<const journal::Minute> minutes, std::span<const HeldReadings> held,
                                        std::span<const journal::Marker> markers,
                                        std::span<const SamplingSince> sampling) {
    std::vector<Item> items;
    std::size_t heldCount = 0;
    for (const HeldReadings& h : held) heldCount += h.readings.size();
    items.reserve(4 * minutes.size() + heldCount);
    std::size_t group = 0;
    for (const journal::Minute& m : minutes) {
        const Clock::time_point from{std::chrono::seconds(m.start)};
        if (isHeld(held, from, from + std::chrono::seconds(m.length))) continue;
        ++group;
        // As readingsOf(m) has them, without a Reading's strings for each.
        std::pair<std::uint16_t, std::optional<double>> points[5];
        std::size_t n = 0;
        if (m.count > 0) {
            points[n++] = {m.firstAt, m.first};
            points[n++] = {m.minAt, m.min};
            points[n++] = {m.maxAt, m.max};
            points[n++] = {m.lastAt, m.last};
        }
        if (m.outOfRange > 0) points[n++] = {m.gapAt, std::nullopt};
        // Stable, so points at the same offset keep the order first, lowest, highest, last.
        std::stable_sort(points, points + n, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < n; ++i) {
            // One reading often fills several roles: a bucket with a single reading has four equal
            // entries and yields one point.
            if (i > 0 && points[i] == points[i - 1]) continue;
            // Offsets are stored as milliseconds of a 60-second minute and stretched to the
            // bucket's length: 30000 in an hour of 3600 s becomes 1800000 ms, half an hour. The
            // product is 64-bit because a late offset times a day's 86400 s exceeds 32 bits.
            const auto ms = std::chrono::milliseconds(std::int64_t{points[i].first} * m.length / 60);
            items.push_back({from + ms, points[i].second, group});
        }
    }
    for (const HeldReadings& h : held) {
        const auto middle = static_cast<std::ptrdiff_t>(items.size());
        for (const journal::Reading& r : h.readings)
            if (r.time >= h.from && r.time < h.to) items.push_back({r.time, r.celsius, ++group});
        // Both halves are sorted already, so merging is enough, and the list is in order again for
        // the next span.
        std::inplace_merge(items.begin(), items.begin() + middle, items.end(),
                           [](const Item& a, const Item& b) { return a.time < b.time; });
    }
    std::vector<tk::ChartPoint> points;
    points.reserve(items.size() + items.size() / 8);
    const auto seconds = [](Clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        // With sampling every 10 s, neighbours 10 s apart stay joined, while 25 s exceeds twice
        // the interval and puts an empty point 12.5 s after the first.
        const tk::ChartPoint p{seconds(items[i].time), items[i].celsius};
        // Next to a reading without a value the line is broken already.
        if (i > 0 && p.value && points.back().value && items[i - 1].group != items[i].group &&
            breaksBetween({items[i - 1].time, items[i - 1].celsius, {}, {}}, {items[i].time, items[i].celsius, {}, {}},
                          markers, sampling))
            points.push_back({(points.back().t + p.t) / 2, std::nullopt});
        points.push_back(p);
    }
    return points;
}

}  // namespace tarnlink
