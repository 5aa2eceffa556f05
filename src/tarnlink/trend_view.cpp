#include "tarnlink/trend_view.h"

#include <algorithm>
#include <chrono>

#include "journal/trend_levels.h"
#include "panel_text/panel.h"
#include "sink/line_sink.h"
#include "slip/packet.h"
#include "tarnlink/trend_series.h"

namespace tarnlink {
namespace {

using journal::Clock;

double secondsOf(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

std::optional<std::string> serialOrNone(const std::string& serial) {
    return serial.empty() ? std::nullopt : std::optional<std::string>(serial);
}

// A device is known by its USB serial number; one without, by its port.
bool sameDevice(const journal::Device& a, const journal::Device& b) {
    return a.serial == b.serial && (a.serial || a.port == b.port);
}

// This run's reading is in the journal already when one there has its value
// within a second of it (the journal takes its own time of the same reply).
constexpr std::chrono::seconds SAME_READING{1};

template <class Sorted>
bool holds(const Sorted& sorted, const journal::Reading& r) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), r.time - SAME_READING,
                               [](const journal::Reading& a, Clock::time_point t) { return a.time < t; });
    for (; it != sorted.end() && it->time <= r.time + SAME_READING; ++it)
        if (it->celsius == r.celsius) return true;
    return false;
}

bool holds(const std::vector<journal::Marker>& sorted, const journal::Marker& m) {
    for (const journal::Marker& x : sorted)
        if (x.kind == m.kind && x.time >= m.time - SAME_READING && x.time <= m.time + SAME_READING) return true;
    return false;
}

template <class T>
void insertSorted(std::vector<T>& v, T x) {
    const auto at =
        std::upper_bound(v.begin(), v.end(), x.time, [](Clock::time_point t, const T& a) { return t < a.time; });
    v.insert(at, std::move(x));
}

// A device as the journal's filter names it.
std::string keyOf(const journal::Device& d) { return d.serial ? *d.serial : d.port; }

bool hasMinute(const std::vector<journal::Minute>& minutes, std::int64_t start) {
    const auto it = std::lower_bound(minutes.begin(), minutes.end(), start,
                                     [](const journal::Minute& m, std::int64_t s) { return m.start < s; });
    return it != minutes.end() && it->start == start;
}

std::int64_t minuteOf(Clock::time_point t) {
    return std::chrono::floor<std::chrono::minutes>(t).time_since_epoch() / std::chrono::seconds(1);
}

Clock::time_point timeOf(double seconds) {
    return Clock::time_point{std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))};
}

// The buckets fold coarser from where the readings held one by one begin at
// the latest: before it, minutes are what draws the line.
void coarsen(std::vector<journal::Minute>& buckets, const journal::RecentReadings& recent) {
    std::optional<std::int64_t> keep;
    if (recent.from) keep = minuteOf(*recent.from);
    journal::coarsen(buckets, {}, keep);
}

}  // namespace

tk::ChartPoint chartPoint(const journal::Reading& r) { return {secondsOf(r.time), r.celsius}; }

tk::ChartMarker chartMarker(const journal::Marker& m) {
    const char* label = "";
    switch (m.kind) {
    case journal::MarkerKind::ResetTest: label = "Reset test"; break;
    case journal::MarkerKind::PowerTest: label = "Power test"; break;
    case journal::MarkerKind::Lost: label = "Lost"; break;
    case journal::MarkerKind::Returned: label = "Returned"; break;
    }
    return {secondsOf(m.time), label};
}

void TrendView::Series::add(const journal::Reading& r) {
    const std::size_t before = minutes.size();
    journal::fold(minutes, r.time, r.celsius);
    recent.add(r);
    // A new minute: an old one may be due to fold.
    if (minutes.size() != before) coarsen(minutes, recent);
}

bool TrendView::Series::mark(const journal::Marker& m) {
    markers.push_back(m);
    if (markers.size() <= MARKERS_KEPT) return false;
    markers.erase(markers.begin());
    return true;
}

void TrendView::Series::bound() {
    coarsen(minutes, recent);
    if (markers.size() > MARKERS_KEPT)
        markers.erase(markers.begin(), markers.end() - static_cast<std::ptrdiff_t>(MARKERS_KEPT));
}

TrendView::TrendView(tk::App& app, std::filesystem::path folder, std::filesystem::path summaries)
    : app_(app), folder_(std::move(folder)), summaries_(std::move(summaries)) {
    chart_->setUnit(
        "\xC2\xB0"
        "C");
    chart_->setDecimals(1);  // the device reports tenths of a degree
    chart_->setAccessibleName("Temperature trend");
    chart_->onViewChange([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) viewChanged();
    });
}

TrendView::~TrendView() = default;  // the readers and preparer_ join first

void TrendView::prepare() {
    if (folder_.empty() || summaries_.empty()) return;
    preparer_ = std::jthread([folder = folder_, summaries = summaries_](std::stop_token stop) {
        journal::prepareSummaries(
            folder, summaries, journal::localDay(Clock::now()), [](const std::string& line) { outLine(line); },
            [&stop] { return stop.stop_requested(); });
    });
}

void TrendView::show(tk::Vec2 size) {
    chart_->setMinSize(size);
    shown_ = true;
    if (!read_ && !loading_) load();
}

std::vector<journal::Reading> TrendView::shownReadings() const {
    const tk::Chart::Span span = chart_->shownSpan();
    std::vector<journal::Reading> out;
    auto take = [&](const journal::Reading& r) {
        const double t = secondsOf(r.time);
        if (t >= span.from && t <= span.to) out.push_back(r);
    };
    const Clock::time_point recentFrom = data_.recent.from.value_or(Clock::time_point::max());
    for (const journal::Reading& r : close_)
        if (r.time < recentFrom) take(r);
    for (const journal::Reading& r : data_.recent.readings) take(r);
    return out;
}

std::function<std::string()> TrendView::shownCsv() const {
    const tk::Chart::Span span = chart_->shownSpan();
    const Clock::time_point from = std::chrono::floor<std::chrono::milliseconds>(timeOf(span.from));
    const Clock::time_point to =
        std::chrono::floor<std::chrono::milliseconds>(timeOf(span.to)) + std::chrono::milliseconds(1);
    return [folder = device_ ? folder_ : std::filesystem::path(), key = device_ ? keyOf(*device_) : std::string(), from,
            to, held = shownReadings()] {
        std::string csv = journal::trendCsvHeader();
        // The journal's readings as they are read, and in time order among
        // them those of this run it does not hold.
        std::vector<bool> found(held.size(), false);
        std::size_t next = 0;
        auto before = [&](Clock::time_point t) {
            for (; next < held.size() && held[next].time + SAME_READING < t; ++next)
                if (!found[next]) csv += journal::trendCsvRow(held[next]);
        };
        if (!folder.empty()) {
            journal::Filter f;
            f.since = from;
            f.until = to;
            f.device = key;
            journal::readTrend(
                folder, f,
                [&](journal::Reading&& r) {
                    before(r.time);
                    for (std::size_t i = next; i < held.size() && held[i].time <= r.time + SAME_READING; ++i)
                        if (!found[i] && held[i].celsius == r.celsius) {
                            found[i] = true;
                            break;
                        }
                    csv += journal::trendCsvRow(r);
                },
                [](const journal::Marker&) {});
        }
        before(Clock::time_point::max());
        return csv;
    };
}

void TrendView::sampling(std::chrono::seconds every, journal::Clock::time_point at) {
    sampling_.push_back({at, every});
}

void TrendView::connected(const std::string& path, const std::string& serial) { follow(path, serial); }

void TrendView::reconnected(const std::string& path, const std::string&, const std::string& serial) {
    follow(path, serial);
    add({*current_, std::nullopt, journal::Marker{Clock::now(), journal::MarkerKind::Returned}});
}

void TrendView::disconnected(const std::string& path, DownReason why, const std::string&) {
    if (why != DownReason::Lost) return;
    const journal::Device d = current_ ? *current_ : journal::Device{path, std::nullopt};
    add({d, std::nullopt, journal::Marker{Clock::now(), journal::MarkerKind::Lost}});
}

void TrendView::sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) {
    if (!current_ || addr != ADDR_CMD || msg.empty() || !r.ok()) return;
    if (msg[0] == CMD_RESET_TEST)
        add({*current_, std::nullopt, journal::Marker{Clock::now(), journal::MarkerKind::ResetTest}});
    else if (msg[0] == CMD_POWER_TEST)
        add({*current_, std::nullopt, journal::Marker{Clock::now(), journal::MarkerKind::PowerTest}});
}

void TrendView::reply(const Bytes& msg, const Bytes&, std::chrono::system_clock::time_point at) {
    if (!current_ || msg.empty() || msg[0] != CMD_TEMPERATURE) return;
    const std::span<const std::uint8_t> payload(msg.data() + 1, msg.size() - 1);
    // The journal records the same reply at the same time.
    add({*current_, journal::Reading{at, celsiusOf(payload), current_->port, current_->serial}, std::nullopt});
}

void TrendView::follow(const std::string& path, const std::string& serial) {
    current_ = journal::Device{path, serialOrNone(serial)};
    if (device_ && sameDevice(*device_, *current_)) return;
    // Another device: its readings from this run at once, the journal's
    // once it is read.
    device_ = current_;
    read_ = false;
    const Series* mine = own(*device_);
    data_ = mine ? *mine : Series{};
    close_.clear();
    closeFrom_ = closeTo_ = {};
    closeMinutes_.clear();
    minutesFrom_ = minutesTo_ = {};
    showAll();
    if (shown_ && !loading_) load();
}

bool TrendView::isShownDevice(const journal::Device& d) const { return device_ && sameDevice(*device_, d); }

TrendView::Series* TrendView::own(const journal::Device& d) {
    for (OwnSeries& o : own_)
        if (sameDevice(o.device, d)) return &o.series;
    return nullptr;
}

void TrendView::add(Own o) {
    Series* mine = own(o.device);
    if (!mine) mine = &own_.emplace_back(OwnSeries{o.device, {}}).series;
    if (o.marker) mine->mark(*o.marker);
    // With a journal, this run's older readings are read back from it: its
    // own minutes are kept only without one.
    if (o.reading && folder_.empty()) mine->add(*o.reading);
    if (o.reading && !folder_.empty()) mine->recent.add(*o.reading);
    if (!isShownDevice(o.device)) return;
    // A marker first: a reading after it is the line's new start.
    if (o.marker) {
        if (data_.mark(*o.marker)) {
            showAll();  // the chart lets the oldest go too
        } else {
            chart_->addMarker(chartMarker(*o.marker));
        }
    }
    if (!o.reading) return;
    const std::optional<journal::Reading> last =
        data_.recent.readings.empty() ? std::nullopt : std::optional(data_.recent.readings.back());
    const std::size_t before = data_.recent.readings.size();
    data_.add(*o.reading);
    dropped_ += before + 1 - std::min(before + 1, data_.recent.readings.size());
    // The chart's points are made again from the minutes once a good part
    // of the readings it holds went: its points stay bounded too.
    if (dropped_ >= RECENT_KEPT / 4) {
        showAll();
        return;
    }
    const tk::ChartPoint p = chartPoint(*o.reading);
    if (last && p.value && last->celsius && breaksBetween(*last, *o.reading, data_.markers, sampling_))
        chart_->append({(chartPoint(*last).t + p.t) / 2, std::nullopt});
    chart_->append(p);
}

void TrendView::load() {
    loading_ = true;
    // Even from the days' summaries a month takes a while: never on the GUI
    // thread. The previous read has ended (loading_ was false).
    reader_ = std::jthread([this, want = device_, folder = folder_, summaries = summaries_,
                            alive = std::weak_ptr<int>(alive_)](std::stop_token stop) {
        std::optional<journal::Device> device = want;
        journal::TrendOverview overview;
        if (!folder.empty()) {
            if (!device) device = journal::lastDevice(folder);
            if (device)
                overview = journal::readOverview(
                    folder, summaries, keyOf(*device), journal::localDay(Clock::now()), RECENT_KEPT,
                    [](const std::string& line) { outLine(line); }, [&stop] { return stop.stop_requested(); });
            // Weeks of minutes handed over as hours and days.
            coarsen(overview.minutes, overview.recent);
        }
        app_.post([this, alive, device = std::move(device), overview = std::move(overview)]() mutable {
            if (!alive.lock()) return;
            loading_ = false;
            if (device_ && (!device || !sameDevice(*device, *device_))) {
                // The device changed during the read: read for the new one.
                if (shown_) load();
                return;
            }
            if (!device_) {
                device_ = device;
                current_ = current_ ? current_ : device;
            }
            loaded(std::move(overview));
        });
    });
}

void TrendView::loaded(journal::TrendOverview overview) {
    read_ = true;
    Series s;
    s.minutes = std::move(overview.minutes);
    s.recent = std::move(overview.recent);
    s.markers = std::move(overview.markers);
    // This run's readings the journal does not hold yet (its writer may not
    // have reached them), or at all (--no-journal).
    if (const Series* mine = device_ ? own(*device_) : nullptr) {
        const journal::RecentReadings fromJournal = s.recent;
        const std::vector<journal::Minute> minutesFromJournal = s.minutes;
        for (const journal::Reading& r : mine->recent.readings) {
            if (holds(fromJournal.readings, r)) continue;
            // Older than the journal's readings held one by one: its minute holds it.
            if (fromJournal.from && r.time < *fromJournal.from && hasMinute(minutesFromJournal, minuteOf(r.time)))
                continue;
            s.add(r);
        }
        // Minutes of this run no longer held one by one, where the journal has none.
        std::vector<journal::Minute> missing;
        for (const journal::Minute& m : mine->minutes) {
            if (mine->recent.from && Clock::time_point(std::chrono::seconds(m.start)) >= *mine->recent.from) break;
            if (!hasMinute(minutesFromJournal, m.start)) missing.push_back(m);
        }
        journal::merge(s.minutes, missing);
        const std::vector<journal::Marker> marksFromJournal = s.markers;
        for (const journal::Marker& m : mine->markers)
            if (!holds(marksFromJournal, m)) insertSorted(s.markers, m);
    }
    s.bound();
    data_ = std::move(s);
    close_.clear();
    closeFrom_ = closeTo_ = {};
    closeMinutes_.clear();
    minutesFrom_ = minutesTo_ = {};
    showAll();
    viewChanged();
}

void TrendView::showAll() {
    dropped_ = 0;
    const std::vector<journal::Reading> recent(data_.recent.readings.begin(), data_.recent.readings.end());
    const Clock::time_point recentFrom = data_.recent.from.value_or(Clock::time_point::max());
    std::vector<HeldReadings> held;
    if (closeTo_ > closeFrom_) held.push_back({close_, closeFrom_, std::min(closeTo_, recentFrom)});
    if (data_.recent.from) held.push_back({recent, recentFrom, Clock::time_point::max()});
    // Copied only while minutes read back stand in for some of them.
    const bool merged = minutesTo_ > minutesFrom_;
    const std::vector<journal::Minute> withMinutes = merged ? buckets() : std::vector<journal::Minute>{};
    chart_->setSeries(trendPoints(merged ? withMinutes : data_.minutes, held, data_.markers, sampling_));
    std::vector<tk::ChartMarker> marks;
    for (const journal::Marker& m : data_.markers) marks.push_back(chartMarker(m));
    chart_->setMarkers(std::move(marks));
}

void TrendView::viewChanged() {
    if (folder_.empty() || !device_ || !read_) return;
    minutesChanged();
    const tk::Chart::Span span = chart_->shownSpan();
    const double width = span.to - span.from;
    if (chart_->showsAll() || width > std::chrono::duration<double>(CLOSE_SPAN).count()) {
        // Far out again: the minutes show it; the readings go.
        if (closeTo_ > closeFrom_ && !closeLoading_) {
            close_ = {};
            closeFrom_ = closeTo_ = {};
            showAll();
        }
        return;
    }
    const Clock::time_point from = timeOf(span.from), to = timeOf(span.to);
    const Clock::time_point recentFrom = data_.recent.from.value_or(Clock::time_point::max());
    if (from >= recentFrom) return;  // the newest readings show it
    if (from >= closeFrom_ && std::min(to, recentFrom) <= closeTo_) return;
    if (closeLoading_) return;  // its end looks again
    // Half a width either side, so a pan reads again only now and then.
    const auto margin = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(width / 2));
    const Clock::time_point closeFrom = std::chrono::floor<std::chrono::minutes>(from - margin);
    const Clock::time_point closeTo = std::chrono::ceil<std::chrono::minutes>(to + margin);
    readClose(closeFrom, std::min(closeTo, recentFrom));
}

void TrendView::readClose(Clock::time_point from, Clock::time_point to) {
    closeLoading_ = true;
    closeReader_ = std::jthread([this, folder = folder_, want = *device_, from, to,
                                 alive = std::weak_ptr<int>(alive_)](std::stop_token stop) {
        journal::Filter f;
        f.since = from;
        f.until = to;
        f.device = keyOf(want);
        f.stopped = [&stop] { return stop.stop_requested(); };
        std::vector<journal::Reading> readings;
        journal::readTrend(
            folder, f, [&](journal::Reading&& r) { readings.push_back(std::move(r)); }, [](const journal::Marker&) {});
        app_.post([this, alive, want, from, to, readings = std::move(readings)]() mutable {
            if (!alive.lock()) return;
            closeLoading_ = false;
            if (!device_ || !sameDevice(*device_, want) || !read_) return;
            close_ = std::move(readings);
            closeFrom_ = from;
            closeTo_ = to;
            showAll();
            viewChanged();  // the view may have moved on meanwhile
        });
    });
}

std::vector<journal::Minute> TrendView::buckets() const {
    if (minutesTo_ <= minutesFrom_) return data_.minutes;
    const std::int64_t from = minuteOf(minutesFrom_), to = minuteOf(minutesTo_);
    std::vector<journal::Minute> out;
    out.reserve(data_.minutes.size() + closeMinutes_.size());
    for (const journal::Minute& b : data_.minutes)
        if (b.start + b.length <= from || b.start >= to) out.push_back(b);
    journal::merge(out, closeMinutes_);
    return out;
}

void TrendView::minutesChanged() {
    const tk::Chart::Span span = chart_->shownSpan();
    if (chart_->showsAll() || span.to - span.from > std::chrono::duration<double>(MINUTES_SPAN).count()) {
        // Far out again: the hours show it; the minutes go.
        if (minutesTo_ > minutesFrom_ && !minutesLoading_) {
            closeMinutes_ = {};
            minutesFrom_ = minutesTo_ = {};
            showAll();
        }
        return;
    }
    // Half a width either side, widened to the coarser buckets it cuts.
    const double margin = (span.to - span.from) / 2;
    const auto lo = static_cast<std::int64_t>(span.from - margin), hi = static_cast<std::int64_t>(span.to + margin) + 1;
    std::optional<std::int64_t> from, to;
    for (const journal::Minute& b : data_.minutes) {
        if (b.length <= 60 || b.start + b.length <= lo || b.start >= hi) continue;
        from = std::min(from.value_or(b.start), b.start);
        to = std::max(to.value_or(b.start + b.length), b.start + b.length);
    }
    if (!from) return;  // minutes show it already
    const Clock::time_point readFrom{std::chrono::seconds(*from)}, readTo{std::chrono::seconds(*to)};
    const Clock::time_point shownFrom = timeOf(span.from), shownTo = timeOf(span.to);
    if (minutesTo_ > minutesFrom_ && std::max(shownFrom, readFrom) >= minutesFrom_ &&
        std::min(shownTo, readTo) <= minutesTo_)
        return;
    if (minutesLoading_) return;  // its end looks again
    readMinutes(readFrom, readTo);
}

void TrendView::readMinutes(Clock::time_point from, Clock::time_point to) {
    minutesLoading_ = true;
    minutesReader_ = std::jthread([this, folder = folder_, summaries = summaries_, want = *device_, from, to,
                                   alive = std::weak_ptr<int>(alive_)](std::stop_token stop) {
        std::vector<journal::Minute> minutes = journal::readMinutes(
            folder, summaries, keyOf(want), journal::localDay(Clock::now()), from, to,
            [](const std::string& line) { outLine(line); }, [&stop] { return stop.stop_requested(); });
        app_.post([this, alive, want, from, to, minutes = std::move(minutes)]() mutable {
            if (!alive.lock()) return;
            minutesLoading_ = false;
            if (!device_ || !sameDevice(*device_, want) || !read_) return;
            closeMinutes_ = std::move(minutes);
            minutesFrom_ = from;
            minutesTo_ = to;
            showAll();
            viewChanged();  // the view may have moved on meanwhile
        });
    });
}

}  // namespace tarnlink
