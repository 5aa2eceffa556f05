// Reading the journal back: every day's file in date order, each line one
// record. A damaged line (cut by a crash or a full disk, foreign text) is
// skipped and counted; files are only ever read.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "journal/local_time.h"

namespace tarnlink::journal {

struct Filter {
    std::optional<Clock::time_point> since;  // records at or after
    std::optional<Clock::time_point> until;  // records before
    std::string device;                      // a USB serial number or a port path; "" for all
    std::vector<std::string> kinds;          // "sent", "reply", "link", "journal"; empty for all
    // Parse only lines that mention one of `kinds`, or of `skimFor` when it
    // is not empty (much faster when most records are of other kinds);
    // damaged lines that do not are not counted.
    bool skim = false;
    std::vector<std::string> skimFor;
    // Asked before every line when set: true ends the read there (a reader
    // whose result is no longer wanted, or whose owner is going away).
    std::function<bool()> stopped;
};

struct Entry {
    const std::string& line;  // as stored, without the line break
    const nlohmann::json& record;
    Clock::time_point time;
};

struct ReadCount {
    std::size_t records = 0;  // handed to the visitor
    std::size_t damaged = 0;  // lines skipped as damaged
};

// Calls visit for every record that passes the filter, oldest day first and
// within a day in the file's order, until the filter's `stopped` says so.
ReadCount readJournal(const std::filesystem::path& folder, const Filter&,
                      const std::function<void(const Entry&)>& visit);

// The same over one day's file. With `upTo`, only its first `upTo` bytes
// and of those the whole lines: a file that a writer is appending to, or
// that changes while it is read, is read as it was, to its last whole line.
ReadCount readFile(const std::filesystem::path& file, const Filter&, const std::function<void(const Entry&)>& visit,
                   std::optional<std::uintmax_t> upTo = std::nullopt);

// Whether a parsed line is a record: an object with a valid "time" and a
// "kind" string. Its time when it is.
std::optional<Clock::time_point> recordTimeOf(const nlohmann::json& record);

// Whether a record is of `device` (its USB serial number or its port path);
// every record is of "".
bool matchesDevice(const nlohmann::json& record, const std::string& device);

}  // namespace tarnlink::journal
