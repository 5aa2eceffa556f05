// The trend's buckets coarser with age, so what a series holds is bounded by
// spans, not by how long it runs: minutes for the newest span, hours before
// it, days before that, and nothing older than the days kept. Each level
// keeps a bucket's first, lowest, highest and last reading and its count,
// as a minute does, so the line's extremes stay those of the readings.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "journal/summary.h"

namespace tarnlink::journal {

struct Levels {
    std::chrono::seconds minutes = std::chrono::hours(48);      // back from the newest bucket's end
    std::chrono::seconds hours = std::chrono::hours(90 * 24);   // the journal's longest retention
    std::chrono::seconds days = std::chrono::hours(3660 * 24);  // further back; older goes
    // The most buckets a series holds: one per minute, hour and day of the
    // spans, and as the edges fall on whole hours and days, up to an hour
    // more of minutes, a day more of hours and one more day.
    std::size_t bound() const {
        return static_cast<std::size_t>(minutes / std::chrono::minutes(1) + hours / std::chrono::hours(1) +
                                        days / std::chrono::hours(24)) +
               60 + 24 + 1;
    }
};

// Folds the buckets (sorted by start) older than each level's span into the
// next level's and drops those past the last; minutes from `keepMinutesFrom`
// on (seconds since the epoch) stay minutes too, where readings held one by
// one stand beside them. When nothing is due it copies nothing: a look at the
// buckets older than the minutes' span. True when the buckets changed.
bool coarsen(std::vector<Minute>& buckets, const Levels& levels = {},
             std::optional<std::int64_t> keepMinutesFrom = std::nullopt);

}  // namespace tarnlink::journal
