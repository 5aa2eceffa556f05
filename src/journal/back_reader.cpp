#include "journal/back_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "base/fd.h"
#include "journal/folder.h"
#include "journal/reader.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

namespace {

// The end of the file's last whole line: a line still being written is left
// for a later read.
std::uint64_t wholeLinesEnd(int fd, std::uint64_t size) {
    std::string block;
    for (std::uint64_t pos = size; pos > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(BACK_BLOCK, pos));
        pos -= n;
        block.resize(n);
        if (!readAt(fd, pos, n, block.data())) return 0;
        const std::size_t nl = block.rfind('\n');
        if (nl != std::string::npos) return pos + nl + 1;
    }
    return 0;
}

// A device name the journal stores as it is: one whose absence from a line
// means the line is not about it, without parsing the line.
bool storedVerbatim(const std::string& device) {
    return std::none_of(device.begin(), device.end(),
                        [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

class Scan {
public:
    Scan(const BackFilter& f, std::size_t count, BackPage& page)
        : f_(f), count_(count), page_(page), skimDevice_(!f.device.empty() && storedVerbatim(f.device)) {}

    // The lines of [0, end) of one day's file, last first. True when the
    // page is full or the read was stopped; a file cut shorter under the
    // read lets its older days go on.
    bool day(const std::string& day, int fd, std::uint64_t end) {
        if (stopped()) return true;
        return linesBackwards(fd, end, [&](std::string_view text, std::uint64_t start) {
            return line(text, Cursor{day, start}) || stopped();
        });
    }

private:
    bool stopped() {
        if (f_.stopped && f_.stopped()) page_.stopped = true;
        return page_.stopped;
    }

    bool mentionsKind(std::string_view line) const {
        if (f_.kinds.empty()) return true;
        for (const std::string& k : f_.kinds)
            if (line.find(k) != std::string_view::npos) return true;
        return false;
    }

    // True once the page is full.
    bool line(std::string_view text, const Cursor& at) {
        if (text.empty()) return false;
        // Skimmed: most records are of other kinds or devices.
        if (!mentionsKind(text)) return false;
        if (skimDevice_ && text.find(f_.device) == std::string_view::npos) return false;
        nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
        const std::optional<Clock::time_point> time = recordTimeOf(record);
        if (!time) {
            ++page_.damaged;
            return false;
        }
        if (f_.until && *time >= *f_.until) return false;
        if (!f_.kinds.empty() &&
            std::find(f_.kinds.begin(), f_.kinds.end(), record.at("kind").get<std::string>()) == f_.kinds.end())
            return false;
        if (!matchesDevice(record, f_.device)) return false;
        if (f_.keep && !f_.keep(record)) return false;
        if (!f_.ownRun.empty() && record.value("run", "") == f_.ownRun) {
            if (*time > f_.ownFrom) return false;
            if (*time == f_.ownFrom && ownAtFromSeen_ < f_.ownAtFrom) {
                ++ownAtFromSeen_;
                return false;
            }
        }
        page_.records.push_back({at, std::move(record), *time});
        if (page_.records.size() < count_) return false;
        page_.next = at;
        return true;
    }

    const BackFilter& f_;
    std::size_t count_;
    BackPage& page_;
    bool skimDevice_;
    std::size_t ownAtFromSeen_ = 0;
};

}  // namespace

bool linesBackwards(int fd, std::uint64_t end, const BackLineVisit& visit) {
    std::string text;  // [pos, the end of the newest line not handed over yet)
    std::string block;
    for (std::uint64_t pos = end; pos > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(BACK_BLOCK, pos));
        const bool last = pos == end;
        pos -= n;
        block.resize(n);
        if (!readAt(fd, pos, n, block.data())) return false;
        text.insert(0, block);
        if (last && !text.empty() && text.back() == '\n') text.pop_back();
        // Every line after a '\n' is whole; the first one only at the file's start.
        for (;;) {
            const std::size_t nl = text.rfind('\n');
            if (nl == std::string::npos && pos > 0) break;
            const std::size_t start = nl == std::string::npos ? 0 : nl + 1;
            if (start < text.size() && visit(std::string_view(text).substr(start), pos + start)) return true;
            if (nl == std::string::npos) break;
            text.resize(nl);
        }
    }
    return false;
}

void linesBackwards(const fs::path& file, const BackLineVisit& visit) {
    const Fd fd(file, O_RDONLY);
    std::uint64_t size = 0;
    if (fd.get() < 0 || fileSize(fd.get(), size) != 0) return;
    linesBackwards(fd.get(), size, visit);
}

BackPage readBackward(const fs::path& folder, const BackFilter& filter, const std::optional<Cursor>& before,
                      std::size_t count) {
    BackPage page;
    std::vector<std::pair<std::string, fs::path>> days;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<std::string> day = dayOfFile(it->path().filename().string());
        if (!day || (before && *day > before->day)) continue;
        // A day that begins after `until` holds no record before it (a
        // writer's local day may differ from ours by up to 26 hours).
        const std::optional<Clock::time_point> start = dayStart(*day);
        if (filter.until && start && *start - std::chrono::hours(26) >= *filter.until) continue;
        days.emplace_back(*day, it->path());
    }
    std::sort(days.begin(), days.end(), std::greater<>());
    if (count == 0) {
        page.from = before;
        page.next = before;
        return page;
    }

    Scan scan(filter, count, page);
    for (const auto& [day, path] : days) {
        const Fd fd(path, O_RDONLY);
        if (fd.get() < 0) continue;
        std::uint64_t end = 0;
        if (before && day == before->day) {
            end = before->offset;
        } else {
            std::uint64_t size = 0;
            if (fileSize(fd.get(), size) != 0) continue;
            end = wholeLinesEnd(fd.get(), size);
        }
        if (!page.from) page.from = before ? *before : Cursor{day, end};
        if (scan.day(day, fd.get(), end)) return page;
    }
    if (!page.from) page.from = before;
    return page;
}

}  // namespace tarnlink::journal
