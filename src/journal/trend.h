// The temperature trend of the journal: one device's temperature readings
// over a span and the moments that explain its curve (tests started, the
// link lost and back), plus the readings' CSV and JSON forms, which the
// window's export and tarnlink-cli share.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/local_time.h"
#include "journal/reader.h"
#include "journal/record.h"

namespace tarnlink::journal {

struct Reading {
    Clock::time_point time;
    std::optional<double> celsius;  // none where the panel showed "--" (out of range)
    std::string port;
    std::optional<std::string> serial;
};

enum class MarkerKind {
    ResetTest,  // a reset test went out to the device
    PowerTest,  // a power test went out to the device
    Lost,       // the link was lost
    Returned,   // the link was back after a loss
};

struct Marker {
    Clock::time_point time;
    MarkerKind kind;
};

struct Trend {
    std::vector<Reading> readings;  // oldest first, as the journal holds them
    std::vector<Marker> markers;    // oldest first
    std::size_t damaged = 0;        // journal lines skipped as damaged
};

// The temperature replies and markers that pass the filter's span and device
// (its kinds and skim are the trend's own).
Trend readTrend(const std::filesystem::path& folder, const Filter&);

// The device of the newest reply or link record, nothing in an empty journal.
// Looks back a day first and further only when that finds nothing.
std::optional<Device> lastDevice(const std::filesystem::path& folder);

// CSV (RFC 4180, CRLF): the header "time,celsius,port,serial" and one row per
// reading: the time as records carry it, degrees with one decimal (empty
// when out of range), the serial number empty when there is none.
std::string trendCsvHeader();
std::string trendCsvRow(const Reading&);

// One JSON object and "\n": {"time", "celsius" (or null), "port", "serial" (or null)}.
std::string trendJsonLine(const Reading&);

}  // namespace tarnlink::journal
