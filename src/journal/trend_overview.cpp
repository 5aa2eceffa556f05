// The trend's whole span from the days' summaries and the current day's file.
#include "journal/trend_overview.h"

#include <algorithm>

#include "journal/back_reader.h"
#include "journal/folder.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

namespace {

Clock::time_point minuteStart(Clock::time_point t) { return std::chrono::floor<std::chrono::minutes>(t); }

// An empty name matches every device; otherwise it may be either the port or the serial number.
bool isDevice(const DeviceSummary& d, const std::string& device) {
    return device.empty() || d.port == device || (d.serial && *d.serial == device);
}

}  // namespace

// Keeps the readings sorted by time and none earlier than `from`, which is always the start of a
// minute. The first reading added sets `from`, so a series has to be added oldest first.
void RecentReadings::add(Reading r) {
    if (from && r.time < *from) return;  // its minute stands for it
    if (readings.empty() || readings.back().time <= r.time) {
        readings.push_back(std::move(r));
    } else {
        // upper_bound places a late reading after those of the same time, so equal times stay in
        // order of arrival, as they do when appended.
        const auto at = std::upper_bound(readings.begin(), readings.end(), r.time,
                                         [](Clock::time_point t, const Reading& x) { return t < x.time; });
        readings.insert(at, std::move(r));
    }
    if (!from) from = minuteStart(readings.front().time);
    // With keep at 3 and readings at 10:00:10, 10:00:40, 10:01:05 and 10:01:30, `from` moves to
    // 10:01 and two readings remain. It moves forward only, so a late reading for 10:00 is then
    // refused above.
    if (readings.size() <= keep) return;
    // The oldest minute goes whole: the minutes hold it, the readings the rest.
    from = minuteStart(readings.front().time) + std::chrono::minutes(1);
    while (!readings.empty() && readings.front().time < *from) readings.pop_front();
}

namespace {

std::vector<std::string> daysIn(const fs::path& folder) {
    std::vector<std::string> days;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (const std::optional<std::string> day = dayOfFile(it->path().filename().string())) days.push_back(*day);
    std::sort(days.begin(), days.end());
    return days;
}

}  // namespace

void prepareSummaries(const fs::path& folder, const fs::path& cache, const std::string& today,
                      const std::function<void(const std::string&)>& report, const std::function<bool()>& stopped) {
    for (const std::string& day : daysIn(folder)) {
        if (stopped && stopped()) return;
        // Called for its effect of storing the summary; the result is not needed. Today's file is
        // left out because it may still grow.
        if (day != today) daySummary(folder, cache, day, report, stopped);
    }
    dropOrphanSummaries(folder, cache);
}

// Builds the overview in three steps: minutes and markers from the summaries of the other days,
// the tail of the day before for the recent readings, then today's file for all three. A stop
// between days returns the minutes merged so far, without markers, which are handed over only at
// the end.
TrendOverview readOverview(const fs::path& folder, const fs::path& cache, const std::string& device,
                           const std::string& today, std::size_t keep,
                           const std::function<void(const std::string&)>& report,
                           const std::function<bool()>& stopped) {
    TrendOverview o;
    o.recent.keep = keep;
    std::vector<Marker> markers;
    for (const std::string& day : daysIn(folder)) {
        if (stopped && stopped()) return o;
        if (day == today) continue;
        const std::optional<DaySummary> s = daySummary(folder, cache, day, report, stopped);
        // A day that cannot be summarised leaves a gap; the others still count.
        if (!s) continue;
        o.damaged += s->damaged;
        for (const DeviceSummary& d : s->devices) {
            if (!isDevice(d, device)) continue;
            // With no device named, the minutes of all devices run together into one series.
            merge(o.minutes, d.minutes);
            markers.insert(markers.end(), d.markers.begin(), d.markers.end());
        }
    }
    if (!cache.empty()) dropOrphanSummaries(folder, cache);
    // The last hour of the newest day before, as it is: early in a day the
    // newest readings are still in yesterday's file.
    std::string before;
    // The days come in ascending order, so the last one to pass is the newest before today.
    for (const std::string& day : daysIn(folder))
        if (day < today) before = day;
    if (!before.empty()) {
        std::vector<Reading> tail;
        std::optional<Clock::time_point> last;
        // Runs from the newest line to the oldest; returning true ends it.
        linesBackwards(folder / dayFileName(before), [&](std::string_view line, std::uint64_t) {
            if (stopped && stopped()) return true;
            if (line.find("\"celsius\"") == std::string::npos) return false;
            const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
            const std::optional<Clock::time_point> at = recordTimeOf(record);
            if (!at) return false;
            std::optional<Reading> r = readingOf(record, *at);
            if (!r || !(device.empty() || r->port == device || r->serial == device)) return false;
            // The hour is measured from the newest matching reading, not from midnight: with the
            // last at 23:50, one at 22:49 ends the walk.
            if (!last) last = r->time;
            if (r->time < *last - std::chrono::hours(1) || tail.size() >= keep) return true;
            tail.push_back(std::move(*r));
            return false;
        });
        // The tail was gathered newest first and is added in reverse. Added as gathered, its
        // newest reading would set `from` and the readings of earlier minutes would be refused.
        // They are not folded into minutes, since the day's summary brings those.
        for (auto it = tail.rbegin(); it != tail.rend(); ++it) o.recent.add(std::move(*it));
    }
    // The current day's file, as it is now: a writer may be appending.
    const fs::path todayFile = folder / dayFileName(today);
    // The size taken here bounds the read below, so lines appended meanwhile wait for the next
    // call.
    if (const std::optional<FileStamp> stamp = stampOf(todayFile)) {
        std::vector<Minute> minutes;
        Filter f = trendFilter({});
        f.device = device;
        f.stopped = stopped;
        o.damaged += readFile(
                         todayFile, f,
                         [&](const Entry& e) {
                             if (std::optional<Reading> r = readingOf(e.record, e.time)) {
                                 // Each reading goes both into its minute and into the recent
                                 // ones; the fold comes first because add takes the reading by
                                 // move.
                                 fold(minutes, r->time, r->celsius);
                                 o.recent.add(std::move(*r));
                             } else if (const std::optional<MarkerKind> m = markerOf(e.record)) {
                                 markers.push_back({e.time, *m});
                             }
                         },
                         stamp->size)
                         .damaged;
        merge(o.minutes, minutes);
    }
    // Markers were gathered day by day and device by device, so those of several devices may be
    // out of order. The stable sort leaves markers of the same time as they were gathered.
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
    o.markers = std::move(markers);
    return o;
}

// Gathers the minutes that overlap the span, from summaries for past days and from the file itself
// for today. A stop between days returns what has been merged so far.
std::vector<Minute> readMinutes(const fs::path& folder, const fs::path& cache, const std::string& device,
                                const std::string& today, Clock::time_point from, Clock::time_point to,
                                const std::function<void(const std::string&)>& report,
                                const std::function<bool()>& stopped) {
    const auto seconds = [](Clock::time_point t) {
        return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch() / std::chrono::seconds(1);
    };
    const std::int64_t lo = seconds(from), hi = seconds(to);
    const std::string first = localDay(from), last = localDay(to);
    std::vector<Minute> out;
    auto take = [&](std::span<const Minute> minutes) {
        std::vector<Minute> in;
        // A minute that overlaps the span is kept whole: for 10:00:30 to 10:02:00, the minute
        // 10:00 stays because it ends after the start, and 10:02 goes because it begins at the
        // end.
        for (const Minute& m : minutes)
            if (m.start + 60 > lo && m.start < hi) in.push_back(m);
        merge(out, in);
    };
    for (const std::string& day : daysIn(folder)) {
        if (stopped && stopped()) return out;
        // The names are local days in YYYY-MM-DD form, so comparing text skips the files outside
        // the span without opening them.
        if (day < first || day > last) continue;
        if (day != today) {
            const std::optional<DaySummary> s = daySummary(folder, cache, day, report, stopped);
            if (!s) continue;
            for (const DeviceSummary& d : s->devices)
                if (isDevice(d, device)) take(d.minutes);
            continue;
        }
        const fs::path file = folder / dayFileName(day);
        const std::optional<FileStamp> stamp = stampOf(file);
        if (!stamp) continue;
        std::vector<Minute> minutes;
        Filter f = trendFilter({});
        f.device = device;
        // Today's readings are filtered by time one by one, so a minute at either edge holds only
        // those within the span, unlike one from a summary.
        f.since = from;
        f.until = to;
        f.stopped = stopped;
        readFile(
            file, f,
            [&](const Entry& e) {
                if (std::optional<Reading> r = readingOf(e.record, e.time)) fold(minutes, r->time, r->celsius);
            },
            stamp->size);
        take(minutes);
    }
    return out;
}

}  // namespace tarnlink::journal
