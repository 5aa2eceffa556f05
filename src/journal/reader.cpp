/*
 * Reads the journal forwards, oldest day first, and hands each record that passes the filter to a
 * visitor. readJournal picks the day files that could matter and adds up the counts readFile gives
 * for each. readFile puts the cheap text test before the JSON parse and the exact tests after it.
 * recordTimeOf decides what counts as a damaged line.
 */
#include "journal/reader.h"

#include <algorithm>
#include <fstream>

#include "journal/folder.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

namespace {

// An empty list lets every kind pass.
bool matchesKind(const std::string& kind, const std::vector<std::string>& kinds) {
    return kinds.empty() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool mentionsKind(const std::string& line, const std::vector<std::string>& words) {
    for (const std::string& w : words)
        if (line.find(w) != std::string::npos) return true;
    return false;
}

// The days whose files may hold records of the filter's span: a record's
// file is its writer's local day, which may differ from ours by a day.
bool dayMayMatch(const std::string& day, const Filter& f) {
    const std::optional<Clock::time_point> start = dayStart(day);
    if (!start) return false;
    // A day's 24 hours and the 26 between the farthest time zones. With since at midnight of the
    // 15th, the 13th plus 50 hours ends at 02:00 on the 15th and is read; the 12th is passed over.
    constexpr auto SLACK = std::chrono::hours(24 + 26);
    if (f.since && *start + SLACK < *f.since) return false;
    if (f.until && *start - std::chrono::hours(26) >= *f.until) return false;
    return true;
}

}  // namespace

bool matchesDevice(const nlohmann::json& record, const std::string& device) {
    if (device.empty()) return true;
    // A device may be given by either key; a value that is not a string does not match.
    for (const char* key : {"serial", "port"}) {
        const auto it = record.find(key);
        if (it != record.end() && it->is_string() && it->get_ref<const std::string&>() == device) return true;
    }
    return false;
}

std::optional<Clock::time_point> recordTimeOf(const nlohmann::json& record) {
    // A failed parse gives a discarded value, which is no object and so ends here as well.
    if (!record.is_object()) return std::nullopt;
    const auto kind = record.find("kind");
    const auto time = record.find("time");
    if (kind == record.end() || !kind->is_string() || time == record.end() || !time->is_string()) return std::nullopt;
    return parseRecordTime(time->get_ref<const std::string&>());
}

ReadCount readJournal(const fs::path& folder, const Filter& filter, const std::function<void(const Entry&)>& visit) {
    std::vector<std::pair<std::string, fs::path>> days;
    std::error_code ec;
    // With the error code, a missing or unreadable folder gives no days instead of an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<std::string> day = dayOfFile(it->path().filename().string());
        if (day && dayMayMatch(*day, filter)) days.emplace_back(*day, it->path());
    }
    // Year, month and day have fixed widths, so text order is time order.
    std::sort(days.begin(), days.end());

    ReadCount count;
    for (const auto& [day, path] : days) {
        const ReadCount n = readFile(path, filter, visit);
        count.records += n.records;
        count.damaged += n.damaged;
        // A stop inside readFile ends only that file, so it is asked again here.
        if (filter.stopped && filter.stopped()) break;
    }
    return count;
}

ReadCount readFile(const fs::path& file, const Filter& filter, const std::function<void(const Entry&)>& visit,
                   std::optional<std::uintmax_t> upTo) {
    ReadCount count;
    std::string line;
    // Binary keeps line ends untranslated, so the lengths added up below are true file offsets.
    std::ifstream in(file, std::ios::binary);
    std::uintmax_t read = 0;
    while (std::getline(in, line)) {
        if (upTo) {
            // A line is whole when its line break lies inside the first upTo bytes.
            read += line.size() + 1;
            // With upTo 10, lines of 4 and 5 characters end at 5 and 11, so only the first is
            // read. At eof the last line had no line break.
            if (read > *upTo || in.eof()) break;
        }
        if (filter.stopped && filter.stopped()) return count;
        if (line.empty()) continue;
        // A word may occur anywhere in the line, so a hit proves nothing and the kind is compared
        // again after parsing. A damaged line dropped here is not counted.
        if (filter.skim && !mentionsKind(line, filter.skimFor.empty() ? filter.kinds : filter.skimFor)) continue;
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        const std::optional<Clock::time_point> at = recordTimeOf(record);
        if (!at) {
            ++count.damaged;
            continue;
        }
        if (filter.since && *at < *filter.since) continue;
        if (filter.until && *at >= *filter.until) continue;
        // Cannot throw: recordTimeOf gave a time only because "kind" is there and a string.
        if (!matchesKind(record.at("kind").get<std::string>(), filter.kinds)) continue;
        if (!matchesDevice(record, filter.device)) continue;
        ++count.records;
        visit(Entry{line, record, *at});
    }
    return count;
}

}  // namespace tarnlink::journal
