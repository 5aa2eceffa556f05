// Record times: local time with milliseconds and the UTC offset, e.g.
// "2026-12-15T10:04:09.123+01:00", and the local day that names the file.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarnlink::journal {

using Clock = std::chrono::system_clock;

std::string recordTime(Clock::time_point t);

// "YYYY-MM-DD", the local date of t.
std::string localDay(Clock::time_point t);

// The instant a record's time stands for (any offset), or nothing for text
// that is not of recordTime's form (milliseconds may be left out) or lies
// beyond what the clock holds (before 1678 or after 2262).
std::optional<Clock::time_point> parseRecordTime(std::string_view text);

// The local midnight that begins a "YYYY-MM-DD" day, or nothing (also for a
// day beyond what the clock holds).
std::optional<Clock::time_point> dayStart(std::string_view day);

}  // namespace tarnlink::journal
