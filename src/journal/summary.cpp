// Per-day summaries: made from a day file, written as text, read back and
// checked, kept in the cache folder.
#include "journal/summary.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "journal/folder.h"

namespace tarnlink::journal {

namespace fs = std::filesystem;

namespace {

constexpr const char* SUMMARY_NAME = "tarnlink-trend";
constexpr const char* SUFFIX = ".summary";
constexpr std::int64_t MINUTE_MS = 60'000;

std::int64_t msOf(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

Clock::time_point timeOfMs(std::int64_t ms) {
    return Clock::time_point{std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms))};
}

// The minute a millisecond lies in, and the milliseconds into it (floor,
// also before the epoch).
std::int64_t minuteOf(std::int64_t ms) { return (ms >= 0 ? ms / MINUTE_MS : (ms - MINUTE_MS + 1) / MINUTE_MS) * 60; }

// Adds one reading, `at` milliseconds into the minute. An absent value only counts as out of range
// and may move gapAt to an earlier offset; it leaves the temperatures alone. Readings of 20.0 at
// 5000, 22.5 at 10000 and 19.0 at 30000 give first 20.0, max 22.5, and 19.0 at 30000 as both min
// and last.
void take(Minute& m, std::uint16_t at, std::optional<double> celsius) {
    if (!celsius) {
        if (m.outOfRange == 0 || at < m.gapAt) m.gapAt = at;
        ++m.outOfRange;
        return;
    }
    const double c = *celsius;
    // The first temperature sets all four points, so whatever they held while count was 0 never
    // takes part in a comparison.
    if (m.count == 0) {
        m.first = m.min = m.max = m.last = c;
        m.firstAt = m.minAt = m.maxAt = m.lastAt = at;
    } else {
        // Readings may come out of time order, so each point is decided by offset. At equal
        // offsets the earlier call stays first and the later call becomes last; an extreme reached
        // twice keeps its earliest offset.
        if (at < m.firstAt) m.first = c, m.firstAt = at;
        if (at >= m.lastAt) m.last = c, m.lastAt = at;
        if (c < m.min || (c == m.min && at < m.minAt)) m.min = c, m.minAt = at;
        if (c > m.max || (c == m.max && at < m.maxAt)) m.max = c, m.maxAt = at;
    }
    ++m.count;
}

// Two summaries of the same minute as one.
void combine(Minute& into, const Minute& m) {
    // Done before the return below, because a minute with no temperatures can still bring
    // out-of-range readings.
    if (m.outOfRange > 0) {
        if (into.outOfRange == 0 || m.gapAt < into.gapAt) into.gapAt = m.gapAt;
        into.outOfRange += m.outOfRange;
    }
    if (m.count == 0) return;
    // `into` has only out-of-range readings so far: the other minute is copied whole, then the two
    // fields already combined above are put back over the copy.
    if (into.count == 0) {
        const std::uint32_t out = into.outOfRange;
        const std::uint16_t gap = into.gapAt;
        into = m;
        into.outOfRange = out;
        into.gapAt = gap;
        return;
    }
    // The same tie rules as in take, with `into` counting as the earlier of the two.
    if (m.firstAt < into.firstAt) into.first = m.first, into.firstAt = m.firstAt;
    if (m.lastAt >= into.lastAt) into.last = m.last, into.lastAt = m.lastAt;
    if (m.min < into.min || (m.min == into.min && m.minAt < into.minAt)) into.min = m.min, into.minAt = m.minAt;
    if (m.max > into.max || (m.max == into.max && m.maxAt < into.maxAt)) into.max = m.max, into.maxAt = m.maxAt;
    into.count += m.count;
}

bool beforeStart(const Minute& m, std::int64_t start) { return m.start < start; }

// The positions are the stored format: minuteFrom reads them by index, so both must change
// together, along with SUMMARY_VERSION. The length is not written; minuteFrom sets it to 60.
Json minuteJson(const Minute& m) {
    return Json::array({m.start, m.count, m.outOfRange, m.first, m.firstAt, m.min, m.minAt, m.max, m.maxAt, m.last,
                        m.lastAt, m.gapAt});
}

// A number of the kind and range wanted, or nothing.
template <class T>
std::optional<T> integer(const nlohmann::json& j, std::int64_t lo, std::int64_t hi) {
    // A number with a fraction part, even 5.0, is refused. An unsigned value above INT64_MAX turns
    // negative in the conversion, so a lower bound of 0 refuses it too. The bounds given by
    // callers fit T, which keeps the final cast exact.
    if (!j.is_number_integer()) return std::nullopt;
    const std::int64_t v = j.get<std::int64_t>();
    if (v < lo || v > hi) return std::nullopt;
    return static_cast<T>(v);
}

// Whole numbers are accepted as well. A NaN or infinity is dumped as null, which is not a number
// and so is refused here.
std::optional<double> real(const nlohmann::json& j) {
    if (!j.is_number()) return std::nullopt;
    const double v = j.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<Minute> minuteFrom(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 12) return std::nullopt;
    constexpr std::int64_t SPAN = 9'000'000'000;  // seconds either side of the epoch a clock holds
    const auto start = integer<std::int64_t>(j[0], -SPAN, SPAN);
    const auto count = integer<std::uint32_t>(j[1], 0, UINT32_MAX);
    const auto out = integer<std::uint32_t>(j[2], 0, UINT32_MAX);
    std::optional<double> values[4];
    std::optional<std::uint16_t> ats[5];
    // Values and offsets alternate from index 3: i = 0 reads 3 and 4, i = 3 reads 9 and 10. Index
    // 11 is gapAt, which has no value beside it.
    for (int i = 0; i < 4; ++i) {
        values[i] = real(j[3 + 2 * i]);
        ats[i] = integer<std::uint16_t>(j[4 + 2 * i], 0, MINUTE_MS - 1);
    }
    ats[4] = integer<std::uint16_t>(j[11], 0, MINUTE_MS - 1);
    // fold creates a minute only to put a reading in it, so one with both counts at 0 was not
    // written by this code.
    if (!start || *start % 60 != 0 || !count || !out || (*count == 0 && *out == 0)) return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (!values[i] || !ats[i]) return std::nullopt;
    if (!ats[4]) return std::nullopt;
    Minute m{*start,  *count,  *out,    *values[0], *values[1], *values[2], *values[3],
             *ats[0], *ats[1], *ats[2], *ats[3],    *ats[4],    60};
    // With no temperatures the four values mean nothing and are not compared.
    if (m.count > 0 && !(m.min <= m.max && m.min <= m.first && m.first <= m.max && m.min <= m.last && m.last <= m.max &&
                         m.firstAt <= m.lastAt))
        return std::nullopt;
    return m;
}

// Strict on purpose: one bad minute or marker refuses the device, and parseSummary then refuses
// the whole text, so a summary is never used in part.
std::optional<DeviceSummary> deviceFrom(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto port = j.find("port");
    const auto serial = j.find("serial");
    const auto minutes = j.find("minutes");
    const auto markers = j.find("markers");
    if (port == j.end() || !port->is_string() || serial == j.end() || !(serial->is_string() || serial->is_null()) ||
        minutes == j.end() || !minutes->is_array() || markers == j.end() || !markers->is_array())
        return std::nullopt;
    DeviceSummary d{port->get<std::string>(), std::nullopt, {}, {}};
    if (serial->is_string()) d.serial = serial->get<std::string>();
    for (const nlohmann::json& m : *minutes) {
        // Starts must strictly increase, since fold and merge rely on that order.
        std::optional<Minute> minute = minuteFrom(m);
        // Sorted and once each, as made.
        if (!minute || (!d.minutes.empty() && d.minutes.back().start >= minute->start)) return std::nullopt;
        d.minutes.push_back(*minute);
    }
    // The limit of minuteFrom in milliseconds. On a clock counting nanoseconds in 64 bits, 9e12 ms
    // is 9e18 ns, just below the maximum of about 9.22e18, so timeOfMs does not overflow.
    constexpr std::int64_t SPAN_MS = 9'000'000'000'000;
    for (const nlohmann::json& m : *markers) {
        if (!m.is_array() || m.size() != 2 || !m[1].is_string()) return std::nullopt;
        const auto at = integer<std::int64_t>(m[0], -SPAN_MS, SPAN_MS);
        const std::optional<MarkerKind> kind = markerFrom(m[1].get_ref<const std::string&>());
        if (!at || !kind) return std::nullopt;
        d.markers.push_back({timeOfMs(*at), *kind});
    }
    return d;
}

// Port and serial must both match, so a device seen on two ports has two entries. The reference is
// into s.devices and may dangle once another device is added: use it at once.
DeviceSummary& deviceIn(DaySummary& s, const Reading& r) {
    for (DeviceSummary& d : s.devices)
        if (d.port == r.port && d.serial == r.serial) return d;
    s.devices.push_back({r.port, r.serial, {}, {}});
    return s.devices.back();
}

// A missing or null port or serial leaves that part of the key empty, so markers of such records
// share one entry.
DeviceSummary& deviceIn(DaySummary& s, const nlohmann::json& record) {
    Reading key{{}, std::nullopt, "", std::nullopt};
    if (const auto p = record.find("port"); p != record.end() && p->is_string()) key.port = p->get<std::string>();
    if (const auto p = record.find("serial"); p != record.end() && p->is_string()) key.serial = p->get<std::string>();
    return deviceIn(s, key);
}

// The 64-bit FNV-1a hash. It names a folder on disk, so its result must stay the same from run to
// run, which std::hash does not promise. The bytes are taken as unsigned, so that those above 127
// are not sign-extended.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

// Keeps `minutes` sorted by start with one entry per minute. A reading at 125,250 ms belongs to
// start 120 at offset 5,250; one at -1 ms to start -60 at offset 59,999. Readings in time order
// touch only the last entry.
void fold(std::vector<Minute>& minutes, Clock::time_point at, std::optional<double> celsius) {
    const std::int64_t ms = msOf(at);
    const std::int64_t start = minuteOf(ms);
    const auto into = static_cast<std::uint16_t>(ms - start * 1000);
    if (minutes.empty() || minutes.back().start < start) {
        minutes.push_back(Minute{start});
    } else if (minutes.back().start != start) {
        // A reading from an earlier minute: rare (a clock set back).
        const auto it = std::lower_bound(minutes.begin(), minutes.end(), start, beforeStart);
        // lower_bound gives the first minute not before `start`: either the minute itself or the
        // place where inserting a new one keeps the order.
        if (it == minutes.end() || it->start != start) {
            take(*minutes.insert(it, Minute{start}), into, celsius);
            return;
        }
        take(*it, into, celsius);
        return;
    }
    take(minutes.back(), into, celsius);
}

// Both lists must be sorted by start, and the result is too. Starts 0, 60 merged with 60, 120 give
// 0, 60, 120, with the two minutes at 60 combined.
void merge(std::vector<Minute>& into, std::span<const Minute> more) {
    if (more.empty()) return;
    // Everything in `more` is later, so appending is enough.
    if (into.empty() || into.back().start < more.front().start) {
        into.insert(into.end(), more.begin(), more.end());
        return;
    }
    std::vector<Minute> out;
    out.reserve(into.size() + more.size());
    auto a = into.begin();
    auto b = more.begin();
    while (a != into.end() || b != more.end()) {
        // On equal starts the minute from `into` comes first, which makes it the earlier one in
        // combine's tie rules.
        const Minute& next = b == more.end() || (a != into.end() && a->start <= b->start) ? *a++ : *b++;
        // Entries of different length cover different spans, so they stay apart even with the same
        // start.
        if (!out.empty() && out.back().start == next.start && out.back().length == next.length)
            combine(out.back(), next);
        else out.push_back(next);
    }
    into = std::move(out);
}

// Turns a minute back into at most five readings: first, min, max, last and one gap. Offsets are
// stretched by length / 60, so 5,250 in an entry of length 60 stays 5,250 ms, and in one of length
// 3600 becomes 315,000 ms.
std::vector<Reading> readingsOf(const Minute& m) {
    const auto at = [&](std::uint16_t ms) { return timeOfMs(m.start * 1000 + std::int64_t{ms} * m.length / 60); };
    std::vector<Reading> out;
    if (m.count > 0) {
        const std::pair<std::uint16_t, double> points[] = {
            {m.firstAt, m.first}, {m.minAt, m.min}, {m.maxAt, m.max}, {m.lastAt, m.last}};
        for (const auto& [ms, c] : points) out.push_back({at(ms), c, "", std::nullopt});
    }
    if (m.outOfRange > 0) out.push_back({at(m.gapAt), std::nullopt, "", std::nullopt});
    // Sorting puts equal readings side by side, which the removal of duplicates below needs as it
    // compares neighbours only. A minute with a single temperature comes down from four equal
    // points to one.
    std::stable_sort(out.begin(), out.end(), [](const Reading& a, const Reading& b) { return a.time < b.time; });
    // The same reading may be first and an extreme: once.
    out.erase(
        std::unique(out.begin(), out.end(),
                    [](const Reading& a, const Reading& b) { return a.time == b.time && a.celsius == b.celsius; }),
        out.end());
    return out;
}

// The size and change time that tie a summary to the state of its day file. The time counts from
// the file clock's own epoch and is only good for comparing with another stamp.
std::optional<FileStamp> stampOf(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type mtime = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return FileStamp{size, std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count()};
}

std::optional<DaySummary> summarizeDay(const fs::path& dayFile, const std::string& day, const FileStamp& stamp,
                                       const std::function<bool()>& stopped) {
    // ReadCount has no field for a file that cannot be opened, so that is tried first; otherwise
    // such a file could pass for a day without records.
    std::ifstream probe(dayFile, std::ios::binary);
    if (!probe) return std::nullopt;
    probe.close();
    DaySummary s{day, stamp, 0, {}};
    Filter f = trendFilter({});
    f.stopped = stopped;
    // Reading ends at the stamped size, so that the summary covers what its stamp describes even
    // while a writer appends. Records that are neither a reading nor a marker add nothing.
    s.damaged = readFile(
                    dayFile, f,
                    [&](const Entry& e) {
                        if (std::optional<Reading> r = readingOf(e.record, e.time)) {
                            fold(deviceIn(s, *r).minutes, r->time, r->celsius);
                        } else if (const std::optional<MarkerKind> m = markerOf(e.record)) {
                            deviceIn(s, e.record).markers.push_back({e.time, *m});
                        }
                    },
                    stamp.size)
                    .damaged;
    // A stopped read has covered only part of the day. Returned as a result, it would be cached by
    // daySummary under a stamp that claims the whole file.
    if (stopped && stopped()) return std::nullopt;
    // Markers were added in file order, which a clock set back can make differ from time order.
    // The minutes need no such step, as fold keeps them sorted.
    for (DeviceSummary& d : s.devices)
        std::stable_sort(d.markers.begin(), d.markers.end(),
                         [](const Marker& a, const Marker& b) { return a.time < b.time; });
    return s;
}

// One head line, one line per device, one end line. The device count stands in both the head and
// the end, which lets parseSummary notice missing or extra lines.
std::string summaryText(const DaySummary& s) {
    Json head = Json::object();
    head["summary"] = SUMMARY_NAME;
    head["version"] = SUMMARY_VERSION;
    head["day"] = s.day;
    head["size"] = s.stamp.size;
    head["mtime_ns"] = s.stamp.mtimeNs;
    head["damaged"] = s.damaged;
    head["devices"] = s.devices.size();
    std::string text = lineOf(head);
    for (const DeviceSummary& d : s.devices) {
        Json j = Json::object();
        j["port"] = d.port;
        j["serial"] = d.serial ? Json(*d.serial) : Json(nullptr);
        Json minutes = Json::array();
        for (const Minute& m : d.minutes) minutes.push_back(minuteJson(m));
        j["minutes"] = std::move(minutes);
        Json markers = Json::array();
        for (const Marker& m : d.markers) markers.push_back(Json::array({msOf(m.time), markerName(m.kind)}));
        j["markers"] = std::move(markers);
        text += lineOf(j);
    }
    Json end = Json::object();
    end["end"] = s.devices.size();
    return text + lineOf(end);
}

// The order of the checks decides the answer: the name and version first, then the remaining
// structure and the day, and the stamp last. Stale therefore means a well-formed summary of an
// earlier or otherwise different state of the day file.
ParsedSummary parseSummary(std::string_view text, const std::string& day, const FileStamp& stamp) {
    const ParsedSummary damaged{SummaryCheck::Damaged, std::nullopt};
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        // Every line ends with its break: one without was cut short.
        if (nl == std::string_view::npos) return damaged;
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    if (lines.empty()) return damaged;
    const nlohmann::json head = nlohmann::json::parse(lines.front(), nullptr, false);
    if (!head.is_object() || head.value("summary", nlohmann::json()) != SUMMARY_NAME) return damaged;
    const auto version = head.find("version");
    if (version == head.end() || !version->is_number_integer()) return damaged;
    // Decided before any other field is looked at, since another version may have different ones.
    if (version->get<std::int64_t>() != SUMMARY_VERSION) return {SummaryCheck::Foreign, std::nullopt};
    const auto size = integer<std::uintmax_t>(head.value("size", nlohmann::json()), 0, INT64_MAX);
    const auto mtime = integer<std::int64_t>(head.value("mtime_ns", nlohmann::json()), INT64_MIN, INT64_MAX);
    const auto damagedLines = integer<std::size_t>(head.value("damaged", nlohmann::json()), 0, INT64_MAX);
    const auto devices = integer<std::size_t>(head.value("devices", nlohmann::json()), 0, 1'000'000);
    const nlohmann::json dayOf = head.value("day", nlohmann::json());
    // The two extra lines are the head and the end: 3 devices need 5 lines.
    if (!size || !mtime || !damagedLines || !devices || !dayOf.is_string() || lines.size() != *devices + 2)
        return damaged;
    const nlohmann::json end = nlohmann::json::parse(lines.back(), nullptr, false);
    // `devices` holds a value here, so an "end" that integer refuses compares as different and
    // counts as damaged.
    if (!end.is_object() || end.size() != 1 ||
        integer<std::size_t>(end.value("end", nlohmann::json()), 0, 1'000'000) != devices)
        return damaged;
    if (dayOf.get<std::string>() != day) return damaged;
    DaySummary s{day, FileStamp{*size, *mtime}, *damagedLines, {}};
    // Skips the head at 0 and stops before the end line: of 5 lines, 1 to 3 are devices.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::optional<DeviceSummary> d = deviceFrom(nlohmann::json::parse(lines[i], nullptr, false));
        if (!d) return damaged;
        s.devices.push_back(std::move(*d));
    }
    if (!(s.stamp == stamp)) return {SummaryCheck::Stale, std::move(s)};
    return {SummaryCheck::Good, std::move(s)};
}

// Gives each journal folder its own cache folder, named by a hash of its path. The path is made
// canonical first, so that relative, symlinked and absolute spellings of one folder share their
// summaries; if that fails, the plain absolute path is used.
fs::path summaryFolder(const fs::path& journalFolder) {
    std::error_code ec;
    fs::path absolute = fs::weakly_canonical(journalFolder, ec);
    if (ec) absolute = fs::absolute(journalFolder, ec);
    // Sixteen hex digits and the terminating zero.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(absolute.string())));
    return cacheFolder() / "summaries" / name;
}

std::string summaryFileName(const std::string& day) { return day + SUFFIX; }

// Returns the cached summary if it is good, else makes one and tries to store it. Nothing comes
// back when the day file cannot be stamped or opened, or when the read was stopped. Failing to
// store is not an error: the summary made is still returned.
std::optional<DaySummary> daySummary(const fs::path& journalFolder, const fs::path& cache, const std::string& day,
                                     const std::function<void(const std::string&)>& report,
                                     const std::function<bool()>& stopped) {
    const fs::path dayFile = journalFolder / dayFileName(day);
    // Taken before the file is read: if it grows meanwhile, the stored stamp no longer matches and
    // the next call makes the summary again.
    const std::optional<FileStamp> stamp = stampOf(dayFile);
    if (!stamp) return std::nullopt;
    // An empty `cache` turns caching off, for reading and writing.
    const fs::path file = cache.empty() ? fs::path() : cache / summaryFileName(day);
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            ParsedSummary parsed = parseSummary(text.str(), day, *stamp);
            // A stale summary falls through to being remade without a report, as a day still being
            // written changes all the time.
            if (parsed.check == SummaryCheck::Good) return std::move(parsed.summary);
            if (parsed.check == SummaryCheck::Damaged && report)
                report("Trend summary " + file.string() + " is damaged; made again from the journal");
            if (parsed.check == SummaryCheck::Foreign && report)
                report("Trend summary " + file.string() + " is of another version; made again from the journal");
        }
    }
    std::optional<DaySummary> made = summarizeDay(dayFile, day, *stamp, stopped);
    if (!made || file.empty()) return made;
    // Whole or not at all: written beside and renamed over.
    std::error_code ec;
    // An error here needs no check: without the folder, opening the part file fails, which is
    // caught after the close.
    fs::create_directories(cache, ec);
    // The process id keeps two processes that store the same day from writing into one part file.
    const fs::path part = cache / (summaryFileName(day) + ".part-" + std::to_string(::getpid()));
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        const std::string text = summaryText(*made);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed before the check, because buffered data may fail to reach the disk only now.
        out.close();
        if (!out) {
            fs::remove(part, ec);
            return made;
        }
    }
    // The rename replaces an existing summary in one step, so a reader opening the file gets the
    // old one or the new one, never a half-written one.
    fs::rename(part, file, ec);
    if (ec) fs::remove(part, ec);
    return made;
}

// Removes summaries whose day file is gone. A cache folder that cannot be opened sets `ec`, and
// the loop does not run.
void dropOrphanSummaries(const fs::path& journalFolder, const fs::path& cache) {
    std::error_code ec;
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string suffix = SUFFIX;
        // Only names of ten characters plus the suffix, as in YYYY-MM-DD.summary, are considered.
        // Part files have a longer name and are passed over, so a write in progress in another
        // process is not disturbed.
        if (name.size() != 10 + suffix.size() || name.compare(10, suffix.size(), suffix) != 0) continue;
        std::error_code existsEc;
        // If the existence check itself fails, the summary stays: only a day file known to be
        // absent makes it an orphan.
        if (!fs::exists(journalFolder / dayFileName(name.substr(0, 10)), existsEc) && !existsEc) {
            std::error_code rmEc;
            fs::remove(it->path(), rmEc);
        }
    }
}

}  // namespace tarnlink::journal
