// The temperature trend of the journal: one device's temperature readings
// over a span and the moments that explain its curve (tests started, the
// link lost and back), plus the readings' CSV and JSON forms, which the
// window's export and tarnlink-cli share.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// "reset", "power", "lost", "returned", as summaries store them.
const char* markerName(MarkerKind);
std::optional<MarkerKind> markerFrom(std::string_view name);

// A record's reading (a temperature reply) or marker; nothing for others.
std::optional<Reading> readingOf(const nlohmann::json& record, Clock::time_point at);
std::optional<MarkerKind> markerOf(const nlohmann::json& record);

// The filter with the trend's kinds and skim: only lines that name a
// temperature or a marker's command or event are parsed.
Filter trendFilter(Filter);

// The temperature replies and markers that pass the filter's span and device
// (its kinds and skim are the trend's own).
Trend readTrend(const std::filesystem::path& folder, const Filter&);
// The same handed over one by one as they are read, in the journal's order:
// memory does not grow with the span.
ReadCount readTrend(const std::filesystem::path& folder, const Filter&, const std::function<void(Reading&&)>& reading,
                    const std::function<void(const Marker&)>& marker);

// The device of the newest reply or link record, nothing in an empty journal.
// Reads back from the end of the newest day's file, further only while that
// finds nothing.
std::optional<Device> lastDevice(const std::filesystem::path& folder);

// CSV (RFC 4180, CRLF): the header "time,celsius,port,serial" and one row per
// reading: the time as records carry it, degrees with one decimal (empty
// when out of range), the serial number empty when there is none.
std::string trendCsvHeader();
std::string trendCsvRow(const Reading&);

// One JSON object and "\n": {"time", "celsius" (or null), "port", "serial" (or null)}.
std::string trendJsonLine(const Reading&);

}  // namespace tarnlink::journal
