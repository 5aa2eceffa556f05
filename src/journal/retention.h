// Old days removed while a journal is written, at start and at each change of
// day: days older than maxAge, then the oldest until all take at most
// maxBytes. Age is measured from the journal itself, from its newest record,
// never from the wall clock alone: a clock set ahead, at start or while
// running, makes nothing older, and one set behind finds nothing old. A
// file dated by a clock that was behind is as old as its records say once
// the clock is right again. The current day's file, which this and other
// processes append to, and the newest day's are never removed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/local_time.h"

namespace tarnlink::journal {

struct Retention {
    std::chrono::days maxAge{90};
    std::uintmax_t maxBytes = 256ull << 20;
};

// Removes what `rule` says from `folder`, measuring age back from `anchor`
// and keeping the file of `today` ("YYYY-MM-DD"); returns the names of the
// removed files. A removed day's summary (summary.h) goes with it. Files not
// named like a day's journal are left alone.
std::vector<std::string> prune(const std::filesystem::path& folder, Clock::time_point anchor, const std::string& today,
                               const Retention& rule = {});

// The time of the newest record in `folder`: the latest in the end of the
// newest day file that holds one (at most 64 KiB read per file).
std::optional<Clock::time_point> newestRecord(const std::filesystem::path& folder);

// Retention over one writer's life. The anchor is the newest record, never
// later than the time this process has seen pass (on the steady clock,
// which setting the wall clock does not move) since its start, counted from
// the earlier of the wall clock and the newest record then.
class Retainer {
public:
    using Steady = std::chrono::steady_clock;
    Retainer(std::filesystem::path folder, Retention rule) : folder_(std::move(folder)), rule_(rule) {}

    // One pass as of the wall clock's `wall` and the steady clock's `steady`;
    // the names removed.
    std::vector<std::string> run(Clock::time_point wall, Steady::time_point steady);
    // Whether the wall clock's day differs from the last pass's.
    bool due(Clock::time_point wall) const { return localDay(wall) != day_; }

private:
    std::filesystem::path folder_;
    Retention rule_;
    std::optional<Clock::time_point> base_;  // the trusted time at startSteady_
    Steady::time_point startSteady_{};
    std::string day_;  // of the last pass
};

}  // namespace tarnlink::journal
