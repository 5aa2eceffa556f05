// Reading the journal backwards: from the newest day's file towards older
// ones, in blocks from each file's end, until enough records were found. What
// it costs follows what it returns, not how much the journal holds. A line
// that is not whole yet (being written) is left for later, a damaged one is
// skipped and counted; files are only ever read.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "journal/local_time.h"

namespace tarnlink::journal {

// A place in the journal: the start of a line of a day's file. A read before
// it gives the records of the lines before it, then of older days.
struct Cursor {
    std::string day;  // "YYYY-MM-DD"
    std::uint64_t offset = 0;
    bool operator==(const Cursor&) const = default;
};

struct BackFilter {
    std::string device;                      // a USB serial number or a port path; "" for all
    std::vector<std::string> kinds;          // "reply", ...; empty for all
    std::optional<Clock::time_point> until;  // records before this only
    // Records of this run id (run_id.h) after `ownFrom`, and the newest
    // `ownAtFrom` of those exactly at it, are left out: what the caller holds
    // of its own run already, counted from where the read starts (the
    // journal's end, or the `from` of such a read). "" leaves none out.
    std::string ownRun;
    Clock::time_point ownFrom{};
    std::size_t ownAtFrom = 0;
    // When set, only records it keeps count (replies that show text, say).
    std::function<bool(const nlohmann::json&)> keep;
    // Asked between blocks and lines: true ends the read there.
    std::function<bool()> stopped;
};

struct BackRecord {
    Cursor at;  // where its line starts
    nlohmann::json record;
    Clock::time_point time;
};

struct BackPage {
    std::vector<BackRecord> records;  // newest first
    // Where the read started: `before`, or the journal's end as it was.
    std::optional<Cursor> from;
    // Where a further read goes on; none once the oldest day was read.
    std::optional<Cursor> next;
    std::size_t damaged = 0;  // lines skipped as damaged
    bool stopped = false;     // the filter's `stopped` ended it
};

// Up to `count` records that pass the filter, before `before` (none: from
// the journal's end, the newest day's last whole line), newest first.
BackPage readBackward(const std::filesystem::path& folder, const BackFilter& filter,
                      const std::optional<Cursor>& before, std::size_t count);

// The size of the blocks read from a file's end.
inline constexpr std::size_t BACK_BLOCK = 64 * 1024;

// Hands the lines of [0, end) of the open file `fd` to `visit`, from the last
// to the first, each with the offset where it starts, until it returns true;
// empty lines are passed over, and a last line without its line break counts.
// Read from `end` in BACK_BLOCK blocks, so it costs what it hands over. True
// when `visit` ended it; false at the file's start or when the file was cut
// shorter under the read.
using BackLineVisit = std::function<bool(std::string_view line, std::uint64_t start)>;
bool linesBackwards(int fd, std::uint64_t end, const BackLineVisit& visit);
// The same for a whole file, by its path: nothing when it cannot be opened.
void linesBackwards(const std::filesystem::path& file, const BackLineVisit& visit);

}  // namespace tarnlink::journal
