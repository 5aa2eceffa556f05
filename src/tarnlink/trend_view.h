// The trend view of the panel's area: a chart of the temperature readings
// of the connected or last connected device, from the journal and from this
// run, with the moments that explain the curve (a reset or power test
// started, the link lost and back). It hears of the link as an observer.
// GUI thread only, but for the journal's read, which runs on a thread of its
// own and posts its result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journal/trend.h"
#include "link/link_events.h"
#include "tarnlink/trend_gaps.h"
#include "toolkit/chart.h"

namespace tarnlink {

class TrendView : public LinkObserver {
public:
    // `folder` is the journal's; empty: this run's readings alone.
    TrendView(tk::App& app, std::filesystem::path folder);
    // Waits for a journal read in progress.
    ~TrendView() override;
    TrendView(const TrendView&) = delete;
    TrendView& operator=(const TrendView&) = delete;

    const std::shared_ptr<tk::Chart>& chart() const { return chart_; }
    bool shown() const { return shown_; }
    // Shows the chart at `size`, the panel's area; the journal is read the
    // first time, and again once the device is another.
    void show(tk::Vec2 size);
    void hide() { shown_ = false; }
    // A journal read is in progress; the chart shows what it has meanwhile.
    bool loading() const { return loading_; }
    // The device whose readings are shown; none before any is known.
    const std::optional<journal::Device>& device() const { return device_; }

    // The readings of the span the chart shows, oldest first.
    std::vector<journal::Reading> shownReadings() const;

    // The sampling interval from `at` on (zero: off), so the line breaks
    // where readings it should have brought are missing.
    void sampling(std::chrono::seconds every, journal::Clock::time_point at = journal::Clock::now());

    void connected(const std::string& path, const std::string& serial) override;
    void reconnected(const std::string& path, const std::string& lostPath, const std::string& serial) override;
    void disconnected(const std::string& path, DownReason why, const std::string& cause) override;
    void sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) override;
    void reply(const Bytes& msg, const Bytes& frame, std::chrono::system_clock::time_point at) override;

private:
    struct Own {
        journal::Device device;
        std::optional<journal::Reading> reading;
        std::optional<journal::Marker> marker;
    };
    // The port now connected (or last connected) becomes the trend's device.
    void follow(const std::string& path, const std::string& serial);
    bool isShownDevice(const journal::Device& d) const;
    void load();
    void loaded(journal::Device device, journal::Trend trend);
    void add(Own own);
    void showAll();

    tk::App& app_;
    std::filesystem::path folder_;
    std::shared_ptr<tk::Chart> chart_ = std::make_shared<tk::Chart>();
    bool shown_ = false;
    std::optional<journal::Device> current_;  // the connected or last connected port
    std::optional<journal::Device> device_;   // whose readings the chart holds
    bool read_ = false;                        // the journal was read for device_
    bool loading_ = false;
    std::vector<journal::Reading> readings_;  // device_'s, oldest first
    std::vector<journal::Marker> markers_;
    std::vector<Own> own_;  // this run's readings and markers, every device
    std::vector<SamplingSince> sampling_;  // this run's choices, one per pick
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by the posted result
    std::jthread reader_;   // last: joined before the rest goes
};

// The chart's point and marker for a reading and a marker of the journal.
tk::ChartPoint chartPoint(const journal::Reading& r);
tk::ChartMarker chartMarker(const journal::Marker& m);

}  // namespace tarnlink
