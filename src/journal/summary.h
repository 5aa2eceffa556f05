// Per-day summaries of the journal's temperature readings: for a day file
// that is over, per device and per minute the count, extremes, first and
// last reading, and the day's markers. Made once from the day file and kept
// in the cache folder, so that the trend's whole span costs days × minutes
// to read, not readings. A summary names the size and modification time of
// the file it was made from; one that is missing, stale, damaged or of
// another version is made again.
//
// The file, "YYYY-MM-DD.summary", is JSON Lines:
//   {"summary":"tarnlink-trend","version":1,"day","size","mtime_ns","damaged","devices":N}
//   N lines {"port","serial" (or null),"minutes":[[start,count,out_of_range,
//            first,first_ms,min,min_ms,max,max_ms,last,last_ms,gap_ms],...],
//            "markers":[[time_ms,"reset"|"power"|"lost"|"returned"],...]}
//   {"end":N}
// `start` is the minute's first second since the epoch (UTC), the *_ms are
// milliseconds into the minute, `time_ms` milliseconds since the epoch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/trend.h"

namespace tarnlink::journal {

inline constexpr int SUMMARY_VERSION = 1;

// One minute of one device's readings: those with a value by their
// extremes, first and last, each with its time; those out of range by
// their count and the first one's time. The trend view folds old minutes
// into hours and days of the same shape (trend_levels.h): a bucket's
// times are in 60,000ths of its length, milliseconds for a minute.
struct Minute {
    std::int64_t start = 0;        // seconds since the epoch, a multiple of 60 (of `length`)
    std::uint32_t count = 0;       // readings with a value
    std::uint32_t outOfRange = 0;  // readings without
    double first = 0, min = 0, max = 0, last = 0;
    std::uint16_t firstAt = 0, minAt = 0, maxAt = 0, lastAt = 0, gapAt = 0;  // in 60,000ths of `length`
    // Seconds: 60 (what summaries hold), 3600 or 86400.
    std::uint32_t length = 60;
    bool operator==(const Minute&) const = default;
};

// Takes one reading into minutes sorted by start: cheap for the latest
// minute, sorted in for an earlier one.
void fold(std::vector<Minute>& minutes, Clock::time_point at, std::optional<double> celsius);
// Takes another series' minutes into `into`, both sorted.
void merge(std::vector<Minute>& into, std::span<const Minute> more);
// The minute's readings as the trend draws them: first, extremes and last
// with a value, in time order and once each, and the first out of range.
std::vector<Reading> readingsOf(const Minute&);

struct DeviceSummary {
    std::string port;
    std::optional<std::string> serial;
    std::vector<Minute> minutes;  // sorted by start
    std::vector<Marker> markers;  // oldest first
};

// What a day file was when it was summarised: a summary is good for that
// file only while both are the same.
struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const std::filesystem::path& file);

struct DaySummary {
    std::string day;  // "YYYY-MM-DD"
    FileStamp stamp;
    std::size_t damaged = 0;  // lines of the day file skipped as damaged
    std::vector<DeviceSummary> devices;
};

// The summary of a day file, read up to `stamp.size` bytes and to the last
// whole line there (a writer may be appending; the file may change while it
// is read). Nothing when the file cannot be read; `stopped` ends the read.
std::optional<DaySummary> summarizeDay(const std::filesystem::path& dayFile, const std::string& day,
                                       const FileStamp& stamp, const std::function<bool()>& stopped = {});

std::string summaryText(const DaySummary&);

enum class SummaryCheck {
    Good,
    Missing,
    Stale,    // made from another state of the day file
    Damaged,  // not a summary, or cut short
    Foreign,  // another version's
};
struct ParsedSummary {
    SummaryCheck check = SummaryCheck::Missing;
    std::optional<DaySummary> summary;  // when Good or Stale
};
// A summary's text checked against the day it must be of and the day file's
// present stamp.
ParsedSummary parseSummary(std::string_view text, const std::string& day, const FileStamp& stamp);

// Where the summaries of the journal in `journalFolder` are kept:
// $XDG_CACHE_HOME/tarnlink/summaries/<hash of the journal folder's path>
// (~/.cache without XDG_CACHE_HOME), so journals of other folders never
// share one.
std::filesystem::path summaryFolder(const std::filesystem::path& journalFolder);
// "2026-12-15.summary" for "2026-12-15".
std::string summaryFileName(const std::string& day);

// The day's summary: the cached one when it is good, else made from the
// day file and stored (written whole or not at all; a cache that cannot be
// written only costs the next read the same work). `cache` empty: nothing
// is kept. A damaged or foreign summary is reported with one line through
// `report`. Nothing when the day file cannot be read or the read stopped.
std::optional<DaySummary> daySummary(const std::filesystem::path& journalFolder, const std::filesystem::path& cache,
                                     const std::string& day, const std::function<void(const std::string&)>& report,
                                     const std::function<bool()>& stopped = {});

// Removes summaries in `cache` whose day file is no longer in `journalFolder`.
void dropOrphanSummaries(const std::filesystem::path& journalFolder, const std::filesystem::path& cache);

}  // namespace tarnlink::journal
