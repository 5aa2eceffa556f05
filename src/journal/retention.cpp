#include "journal/retention.h"

#include <algorithm>
#include <system_error>

#include "journal/folder.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

std::vector<std::string> prune(const fs::path& folder, Clock::time_point now, const Retention& rule) {
    struct Day {
        std::string name, day;
        std::uintmax_t bytes;
    };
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

    const std::string today = localDay(now);
    std::vector<std::string> removed;
    auto remove = [&](const Day& d) {
        std::error_code rmEc;
        if (fs::remove(folder / d.name, rmEc)) removed.push_back(d.name);
    };
    // A day is too old once its last moment lies more than maxAge back.
    const std::string oldestKept = localDay(now - rule.maxAge);
    std::uintmax_t total = 0;
    std::vector<Day> kept;
    for (const Day& d : days) {
        if (d.day < oldestKept && d.day != today) {
            remove(d);
        } else {
            kept.push_back(d);
            total += d.bytes;
        }
    }
    for (const Day& d : kept) {
        if (total <= rule.maxBytes) break;
        if (d.day >= today) continue;
        remove(d);
        total -= d.bytes;
    }
    return removed;
}

}  // namespace tarnlink::journal
