// `journal`: the records of the journal, filtered, as text, JSON or CSV.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "journal/local_time.h"
#include "journal/reader.h"
#include "tarnlink-cli/args.h"

namespace tarnlink::cli {

// WHEN: a local date ("2026-12-15", its midnight), a local date and time
// ("2026-12-15T10:04", ":09" optional, a blank for the T) or an age counted
// back from now ("45s", "30m", "2h", "3d"). Nothing for anything else.
std::optional<journal::Clock::time_point> parseWhen(const std::string& text, journal::Clock::time_point now);

// The span and device --since, --until and --device give, WHENs resolved
// against `now`.
journal::Filter filterOf(const Options& o, journal::Clock::time_point now);

// One line on standard error for damaged lines skipped in `folder`; none for none.
void reportDamaged(std::size_t damaged, const std::filesystem::path& folder);

// A record as text: its local time, port and what the panel would show
// (continuation rows aligned under the first); one line per row.
std::vector<std::string> recordText(const nlohmann::json& record, journal::Clock::time_point at);

// The CSV header and one record's row (RFC 4180: quoted where needed, CRLF).
std::string csvHeader();
std::string csvRow(const nlohmann::json& record);

// Runs `journal` over `folder`: 0 with records, 1 with none. A count of
// damaged lines skipped goes to standard error.
int journalCommand(const Options& o, const std::filesystem::path& folder, std::FILE* out);

}  // namespace tarnlink::cli
