#include "tarnlink/trend_view.h"

#include <algorithm>
#include <chrono>

#include "slip/packet.h"
#include "utils/panel.h"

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

bool holds(const std::vector<journal::Reading>& sorted, const journal::Reading& r) {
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
    const auto at = std::upper_bound(v.begin(), v.end(), x.time, [](Clock::time_point t, const T& a) { return t < a.time; });
    v.insert(at, std::move(x));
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

TrendView::TrendView(tk::App& app, std::filesystem::path folder) : app_(app), folder_(std::move(folder)) {
    chart_->setUnit("\xC2\xB0" "C");
    chart_->setDecimals(1);  // the device reports tenths of a degree
    chart_->setAccessibleName("Temperature trend");
}

TrendView::~TrendView() = default;  // reader_ joins first

void TrendView::show(tk::Vec2 size) {
    chart_->setMinSize(size);
    shown_ = true;
    if (!read_ && !loading_) load();
}

std::vector<journal::Reading> TrendView::shownReadings() const {
    const tk::Chart::Span span = chart_->shownSpan();
    std::vector<journal::Reading> out;
    for (const journal::Reading& r : readings_) {
        const double t = secondsOf(r.time);
        if (t >= span.from && t <= span.to) out.push_back(r);
    }
    return out;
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
    readings_.clear();
    markers_.clear();
    for (const Own& o : own_) {
        if (!isShownDevice(o.device)) continue;
        if (o.reading) readings_.push_back(*o.reading);
        if (o.marker) markers_.push_back(*o.marker);
    }
    showAll();
    if (shown_ && !loading_) load();
}

bool TrendView::isShownDevice(const journal::Device& d) const { return device_ && sameDevice(*device_, d); }

void TrendView::add(Own own) {
    own_.push_back(own);
    if (!isShownDevice(own.device)) return;
    // A marker first: a reading after it is the line's new start.
    if (own.marker) {
        markers_.push_back(*own.marker);
        chart_->addMarker(chartMarker(*own.marker));
    }
    if (own.reading) {
        const tk::ChartPoint p = chartPoint(*own.reading);
        if (!readings_.empty() && p.value && readings_.back().celsius &&
            breaksBetween(readings_.back(), *own.reading, markers_, sampling_))
            chart_->append({(chartPoint(readings_.back()).t + p.t) / 2, std::nullopt});
        readings_.push_back(*own.reading);
        chart_->append(p);
    }
}

void TrendView::load() {
    loading_ = true;
    // A month of journal takes a good part of a second to read: never on
    // the GUI thread. The previous read has ended (loading_ was false).
    reader_ = std::jthread([this, want = device_, folder = folder_, alive = std::weak_ptr<int>(alive_)] {
        std::optional<journal::Device> device = want;
        journal::Trend trend;
        if (!folder.empty()) {
            if (!device) device = journal::lastDevice(folder);
            if (device) {
                journal::Filter f;
                f.device = device->serial ? *device->serial : device->port;
                trend = journal::readTrend(folder, f);
            }
        }
        app_.post([this, alive, device = std::move(device), trend = std::move(trend)]() mutable {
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
            loaded(device ? *device : journal::Device{}, std::move(trend));
        });
    });
}

void TrendView::loaded(journal::Device, journal::Trend trend) {
    read_ = true;
    readings_ = std::move(trend.readings);
    markers_ = std::move(trend.markers);
    // This run's readings the journal does not hold yet (its writer may not
    // have reached them), or at all (--no-journal).
    const std::vector<journal::Reading> fromJournal = readings_;
    const std::vector<journal::Marker> marksFromJournal = markers_;
    for (const Own& o : own_) {
        if (!isShownDevice(o.device)) continue;
        if (o.reading && !holds(fromJournal, *o.reading)) insertSorted(readings_, *o.reading);
        if (o.marker && !holds(marksFromJournal, *o.marker)) insertSorted(markers_, *o.marker);
    }
    showAll();
}

void TrendView::showAll() {
    chart_->setSeries(chartPoints(readings_, markers_, sampling_));
    std::vector<tk::ChartMarker> marks;
    for (const journal::Marker& m : markers_) marks.push_back(chartMarker(m));
    chart_->setMarkers(std::move(marks));
}

}  // namespace tarnlink
