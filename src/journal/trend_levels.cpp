// The trend's buckets folded into hours and days as they age.
#include "journal/trend_levels.h"

#include <algorithm>

namespace tarnlink::journal {

namespace {

constexpr std::int64_t HOUR = 3600, DAY = 86400;

std::int64_t floorTo(std::int64_t s, std::int64_t step) { return (s >= 0 ? s / step : (s - step + 1) / step) * step; }

// A time of the bucket, in milliseconds since the epoch.
std::int64_t absMs(const Minute& b, std::uint16_t at) { return b.start * 1000 + std::int64_t{at} * b.length / 60; }

std::uint16_t within(const Minute& into, std::int64_t ms) {
    const std::int64_t at = (ms - into.start * 1000) * 60 / into.length;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(at, 0, 59'999));
}

// `b` taken into `into`, a bucket of a coarser level holding b's span.
void foldInto(Minute& into, const Minute& b) {
    if (b.outOfRange > 0) {
        const std::uint16_t gap = within(into, absMs(b, b.gapAt));
        if (into.outOfRange == 0 || gap < into.gapAt) into.gapAt = gap;
        into.outOfRange += b.outOfRange;
    }
    if (b.count == 0) return;
    const std::uint16_t first = within(into, absMs(b, b.firstAt)), last = within(into, absMs(b, b.lastAt));
    const std::uint16_t lo = within(into, absMs(b, b.minAt)), hi = within(into, absMs(b, b.maxAt));
    if (into.count == 0) {
        into.first = b.first, into.firstAt = first;
        into.last = b.last, into.lastAt = last;
        into.min = b.min, into.minAt = lo;
        into.max = b.max, into.maxAt = hi;
    } else {
        if (first < into.firstAt) into.first = b.first, into.firstAt = first;
        if (last >= into.lastAt) into.last = b.last, into.lastAt = last;
        if (b.min < into.min || (b.min == into.min && lo < into.minAt)) into.min = b.min, into.minAt = lo;
        if (b.max > into.max || (b.max == into.max && hi < into.maxAt)) into.max = b.max, into.maxAt = hi;
    }
    into.count += b.count;
}

std::int64_t endOf(const Minute& b) { return b.start + b.length; }

// The length a bucket starting at `start` is held at.
std::int64_t lengthFor(std::int64_t start, std::int64_t minuteEdge, std::int64_t hourEdge) {
    if (start >= minuteEdge) return 60;
    if (start >= hourEdge) return HOUR;
    return DAY;
}

}  // namespace

bool coarsen(std::vector<Minute>& buckets, const Levels& levels, std::optional<std::int64_t> keepMinutesFrom) {
    if (buckets.empty()) return false;
    std::int64_t newest = buckets.back().start + buckets.back().length;
    for (auto it = buckets.rbegin(); it != buckets.rend() && it != buckets.rbegin() + 4; ++it)
        newest = std::max(newest, endOf(*it));
    // Edges on whole hours and days, so a coarser bucket never straddles one.
    std::int64_t minuteEdge = floorTo(newest - levels.minutes.count(), HOUR);
    if (keepMinutesFrom) minuteEdge = std::min(minuteEdge, floorTo(*keepMinutesFrom, HOUR));
    const std::int64_t hourEdge = floorTo(minuteEdge - levels.hours.count(), DAY);
    const std::int64_t dropEdge = hourEdge - levels.days.count();
    // Due: a bucket before an edge finer than its level wants, or one past the last.
    const auto before = [&](std::int64_t edge) {
        return std::partition_point(buckets.begin(), buckets.end(), [&](const Minute& b) { return b.start < edge; });
    };
    bool due = buckets.front().start < dropEdge;
    for (auto it = buckets.begin(), end = before(minuteEdge); !due && it != end; ++it)
        due = it->length < lengthFor(it->start, minuteEdge, hourEdge);
    if (!due) return false;
    std::vector<Minute> out;
    out.reserve(std::min(buckets.size(), levels.bound()));
    for (const Minute& b : buckets) {
        if (b.start < dropEdge) continue;
        const std::int64_t length = lengthFor(b.start, minuteEdge, hourEdge);
        if (b.length >= length) {
            out.push_back(b);
            continue;
        }
        const std::int64_t start = floorTo(b.start, length);
        if (out.empty() || out.back().start != start || out.back().length != length) {
            Minute into;
            into.start = start;
            into.length = static_cast<std::uint32_t>(length);
            out.push_back(into);
        }
        foldInto(out.back(), b);
    }
    out.shrink_to_fit();
    buckets = std::move(out);
    return true;
}

}  // namespace tarnlink::journal
