// The trend's whole span of one device, read at the cost of days × minutes:
// every day that is over from its summary, the current day's file itself,
// folded into minutes the same way, with the newest readings (the current
// day's, and the last hour of the day before) kept as they are for a close
// look at the latest end.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journal/summary.h"

namespace tarnlink::journal {

// The newest readings, at most `keep`, oldest first; they stand for every
// reading from `from` on (a minute's start), the minutes for those before.
struct RecentReadings {
    std::size_t keep = 4096;
    std::deque<Reading> readings;
    std::optional<Clock::time_point> from;  // none before the first reading

    // Adds a reading in time order (one out of order is sorted in); the
    // oldest go, and with them the rest of their minute, once more than
    // `keep` are held.
    void add(Reading r);
};

struct TrendOverview {
    std::vector<Minute> minutes;  // every reading's, sorted by start
    RecentReadings recent;        // the newest
    std::vector<Marker> markers;  // oldest first
    std::size_t damaged = 0;      // journal lines skipped as damaged
};

// `device` as a Filter's (a serial number or a port); `today` the day whose
// file is read itself ("YYYY-MM-DD"); `cache` where summaries are kept
// (empty: made and not kept); `keep` the recent readings held.
TrendOverview readOverview(const std::filesystem::path& folder, const std::filesystem::path& cache,
                           const std::string& device, const std::string& today, std::size_t keep,
                           const std::function<void(const std::string&)>& report,
                           const std::function<bool()>& stopped = {});

// The minutes of one device over [from, to), as readOverview has them: for
// a close look at a span whose minutes a long-held trend folded into hours.
std::vector<Minute> readMinutes(const std::filesystem::path& folder, const std::filesystem::path& cache,
                                const std::string& device, const std::string& today, Clock::time_point from,
                                Clock::time_point to, const std::function<void(const std::string&)>& report,
                                const std::function<bool()>& stopped = {});

// Makes the summaries of every day but `today` that `cache` lacks, or holds
// stale, damaged or foreign; `report` as for daySummary.
void prepareSummaries(const std::filesystem::path& folder, const std::filesystem::path& cache, const std::string& today,
                      const std::function<void(const std::string&)>& report, const std::function<bool()>& stopped = {});

}  // namespace tarnlink::journal
