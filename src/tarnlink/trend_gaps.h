// Where the trend's line breaks besides an out-of-range reading: where
// readings are missing for more than twice the sampling interval, and
// across every marker (a test restarts the device; a loss and a return
// bound a time it was away), so a time without readings never looks like
// a steady one. The interval is known only for this run, and only while
// sampling ran: readings of earlier runs, or asked for from the menu with
// sampling off, break at markers alone.
#pragma once

#include <chrono>
#include <span>
#include <vector>

#include "journal/trend.h"
#include "toolkit/chart.h"

namespace tarnlink {

// The sampling interval chosen at `from`, in effect until the next choice;
// zero: off.
struct SamplingSince {
    journal::Clock::time_point from;
    std::chrono::seconds every{0};
};

// True when the line from reading a to the next reading b must break:
// a marker lies between them, or sampling ran throughout and they are more
// than twice the longest interval in effect between them apart. `markers`
// and `sampling` are sorted by time.
bool breaksBetween(const journal::Reading& a, const journal::Reading& b, std::span<const journal::Marker> markers,
                   std::span<const SamplingSince> sampling);

// The chart's points for readings sorted by time: one per reading, and a
// gap halfway between two readings with values where the line breaks.
std::vector<tk::ChartPoint> chartPoints(std::span<const journal::Reading> readings,
                                        std::span<const journal::Marker> markers,
                                        std::span<const SamplingSince> sampling);

}  // namespace tarnlink
