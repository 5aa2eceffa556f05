#include "journal/retention.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "journal/folder.h"
#include "journal/reader.h"
#include "journal/summary.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

namespace {

struct Day {
    std::string name, day;
    std::uintmax_t bytes;
};

// The folder's day files, oldest first.
std::vector<Day> dayFiles(const fs::path& folder) {
    std::vector<Day> days;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::optional<std::string> day = dayOfFile(name);
        std::error_code sizeEc;
        if (!day || !it->is_regular_file(sizeEc)) continue;
        const std::uintmax_t bytes = it->file_size(sizeEc);
        days.push_back({name, *day, sizeEc ? 0 : bytes});
    }
    std::sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.day < b.day; });
    return days;
}

constexpr std::uintmax_t TAIL = 64 << 10;

// The latest record time among the whole lines of the file's last TAIL bytes.
std::optional<Clock::time_point> newestIn(const fs::path& file, std::uintmax_t size) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::uintmax_t from = size > TAIL ? size - TAIL : 0;
    in.seekg(static_cast<std::streamoff>(from));
    std::string line;
    // A read that starts mid-file starts mid-line: that part is not a record.
    if (from > 0) std::getline(in, line);
    std::optional<Clock::time_point> newest;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::optional<Clock::time_point> at = recordTimeOf(nlohmann::json::parse(line, nullptr, false));
        if (at && (!newest || *at > *newest)) newest = at;
    }
    return newest;
}

}  // namespace

std::vector<std::string> prune(const fs::path& folder, Clock::time_point anchor, const std::string& today,
                               const Retention& rule) {
    const std::vector<Day> days = dayFiles(folder);
    // The newest day's file holds the anchor, and another process whose
    // clock runs ahead of ours may be appending to it.
    const std::string newest = days.empty() ? std::string() : days.back().day;
    const auto kept = [&](const Day& d) { return d.day == today || d.day == newest; };
    std::vector<std::string> removed;
    const fs::path summaries = summaryFolder(folder);
    auto remove = [&](const Day& d) {
        std::error_code rmEc;
        if (fs::remove(folder / d.name, rmEc)) removed.push_back(d.name);
        // Its summary goes with it.
        fs::remove(summaries / summaryFileName(d.day), rmEc);
    };
    // A day is too old once its last moment lies more than maxAge back.
    const std::string oldestKept = localDay(anchor - rule.maxAge);
    std::uintmax_t total = 0;
    std::vector<Day> left;
    for (const Day& d : days) {
        if (d.day < oldestKept && !kept(d)) {
            remove(d);
        } else {
            left.push_back(d);
            total += d.bytes;
        }
    }
    for (const Day& d : left) {
        if (total <= rule.maxBytes) break;
        if (kept(d)) continue;
        remove(d);
        total -= d.bytes;
    }
    return removed;
}

std::optional<Clock::time_point> newestRecord(const fs::path& folder) {
    const std::vector<Day> days = dayFiles(folder);
    for (auto it = days.rbegin(); it != days.rend(); ++it)
        if (const std::optional<Clock::time_point> at = newestIn(folder / it->name, it->bytes)) return at;
    return std::nullopt;
}

std::vector<std::string> Retainer::run(Clock::time_point wall, Steady::time_point steady) {
    const std::optional<Clock::time_point> newest = newestRecord(folder_);
    if (!base_) {
        // A clock ahead at start is not trusted past the journal's newest record.
        base_ = newest ? std::min(wall, *newest) : wall;
        startSteady_ = steady;
    }
    const Clock::time_point trusted = *base_ + std::chrono::duration_cast<Clock::duration>(steady - startSteady_);
    const Clock::time_point anchor = newest ? std::min(*newest, trusted) : trusted;
    day_ = localDay(wall);
    return prune(folder_, anchor, day_, rule_);
}

}  // namespace tarnlink::journal
