// The trend view of the panel's area: a chart of the temperature readings
// of the connected or last connected device, from the journal and from this
// run, with the moments that explain the curve (a reset or power test
// started, the link lost and back). It hears of the link as an observer.
// What it holds is bounded by spans, never by readings or how long it runs:
// the whole span as buckets of the same shape (the days' summaries of the
// journal and this run's readings folded per minute, minutes older than two
// days folded into hours, hours older than 90 days into days), the newest
// readings as they are, and for a span zoomed in close its minutes or its
// readings, read back from the journal.
// GUI thread only, but for the journal's reads, which run on threads of
// their own and post their results.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journal/trend.h"
#include "journal/trend_overview.h"
#include "link/link_events.h"
#include "tarnlink/trend_gaps.h"
#include "toolkit/chart.h"

namespace tarnlink {

class TrendView : public LinkObserver {
public:
    // The newest readings held as they are, per device.
    static constexpr std::size_t RECENT_KEPT = 4096;
    // A span this narrow or narrower is drawn from its readings.
    static constexpr std::chrono::hours CLOSE_SPAN{2};
    // A span this narrow or narrower is drawn from minutes, read back where
    // hours or days are held.
    static constexpr std::chrono::hours MINUTES_SPAN{24};
    // The markers held per device: the oldest go first.
    static constexpr std::size_t MARKERS_KEPT = 4096;

    // `folder` is the journal's; empty: this run's readings alone.
    // `summaries` is where the days' summaries are kept (summary.h);
    // empty: made for each read and kept nowhere.
    TrendView(tk::App& app, std::filesystem::path folder, std::filesystem::path summaries = {});
    // Waits for the journal's reads in progress.
    ~TrendView() override;
    TrendView(const TrendView&) = delete;
    TrendView& operator=(const TrendView&) = delete;

    // Makes the summaries of the days that are over which the cache lacks,
    // on a thread of its own, so the trend's first showing finds them.
    void prepare();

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

    // The readings of the span the chart shows that are held, oldest first.
    std::vector<journal::Reading> shownReadings() const;
    // The CSV of every reading of the span shown (trendCsvRow), made when
    // called: from the journal, on the caller's thread, and from this run's
    // readings the journal does not hold. Never to be called on the GUI thread.
    std::function<std::string()> shownCsv() const;
    // A read of readings for a close look is in progress.
    bool readingClose() const { return closeLoading_; }
    // A read of the minutes of a span held as hours or days is in progress.
    bool readingMinutes() const { return minutesLoading_; }
    // The buckets the shown device's trend holds (minutes, hours, days).
    std::size_t heldBuckets() const { return data_.minutes.size(); }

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
    // One device's readings, bounded by the buckets' levels.
    struct Series {
        std::vector<journal::Minute> minutes;  // minutes, hours and days (trend_levels.h)
        journal::RecentReadings recent{RECENT_KEPT, {}, {}};
        std::vector<journal::Marker> markers;
        void add(const journal::Reading& r);
        // True when the oldest marker went.
        bool mark(const journal::Marker& m);
        // Folds what aged into coarser buckets and lets the oldest markers go.
        void bound();
    };
    struct OwnSeries {
        journal::Device device;
        Series series;
    };
    // The port now connected (or last connected) becomes the trend's device.
    void follow(const std::string& path, const std::string& serial);
    bool isShownDevice(const journal::Device& d) const;
    Series* own(const journal::Device& d);
    void load();
    void loaded(journal::TrendOverview overview);
    void add(Own own);
    void showAll();
    // After a zoom or pan: the readings of a span too narrow for minutes.
    void viewChanged();
    void readClose(journal::Clock::time_point from, journal::Clock::time_point to);
    // After a zoom or pan: the minutes of a span held as hours or days.
    void minutesChanged();
    void readMinutes(journal::Clock::time_point from, journal::Clock::time_point to);
    // The buckets drawn: the series', with the minutes read back in their span.
    std::vector<journal::Minute> buckets() const;

    tk::App& app_;
    std::filesystem::path folder_;
    std::shared_ptr<tk::Chart> chart_ = std::make_shared<tk::Chart>();
    bool shown_ = false;
    std::optional<journal::Device> current_;  // the connected or last connected port
    std::optional<journal::Device> device_;   // whose readings the chart holds
    std::filesystem::path summaries_;
    bool read_ = false;  // the journal was read for device_
    bool loading_ = false;
    Series data_;                                         // device_'s, the journal's and this run's
    std::size_t dropped_ = 0;                             // readings left to minutes since the chart's points were made
    std::vector<journal::Reading> close_;                 // a span's readings read back for a close look
    journal::Clock::time_point closeFrom_{}, closeTo_{};  // that span; empty: none
    bool closeLoading_ = false;
    std::vector<journal::Minute> closeMinutes_;  // a span's minutes read back where coarser buckets are held
    journal::Clock::time_point minutesFrom_{}, minutesTo_{};  // that span; empty: none
    bool minutesLoading_ = false;
    std::vector<OwnSeries> own_;                             // this run's readings and markers, per device
    std::vector<SamplingSince> sampling_;                    // this run's choices, one per pick
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by the posted results
    std::jthread preparer_;
    std::jthread closeReader_;
    std::jthread minutesReader_;
    std::jthread reader_;  // last: joined before the rest goes
};

// The chart's point and marker for a reading and a marker of the journal.
tk::ChartPoint chartPoint(const journal::Reading& r);
tk::ChartMarker chartMarker(const journal::Marker& m);

}  // namespace tarnlink
