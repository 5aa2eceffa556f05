// The chart's points of one device's trend from what the view holds: its
// minutes (hours and days further back) where no single readings are held, the readings themselves where
// they are (the newest, and a span read back for a close look). A minute
// is drawn as its first, lowest, highest and last reading, each a real one
// at its own time, so the line's extremes are those of the readings.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "journal/summary.h"
#include "tarnlink/trend_gaps.h"
#include "toolkit/chart.h"

namespace tarnlink {

// Readings held as they are over [from, to); held spans do not overlap.
struct HeldReadings {
    std::span<const journal::Reading> readings;  // sorted by time
    journal::Clock::time_point from, to;
};

// The points: a bucket wholly inside a held span is drawn from its
// readings; the line breaks between two minutes, two readings, or a minute
// and a reading as chartPoints() breaks it between readings; inside a
// minute only at a reading out of range.
std::vector<tk::ChartPoint> trendPoints(std::span<const journal::Minute> minutes, std::span<const HeldReadings> held,
                                        std::span<const journal::Marker> markers,
                                        std::span<const SamplingSince> sampling);

}  // namespace tarnlink
