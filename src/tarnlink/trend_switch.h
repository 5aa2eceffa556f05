// The panel's area switched between the replies and the trend view, the
// trend's keys and its export. GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tarnlink/trend_view.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

class TrendPanel {
public:
    // The trend of the journal in `journalFolder` (empty: this run's alone).
    // `theme` is the window's, as the export draws the chart; `notify` tells
    // where an export went, or why not; `switched` lays the window out again
    // once the area changed hands.
    TrendPanel(tk::App& app, const std::filesystem::path& journalFolder, const tk::Theme& theme,
               std::function<void(std::string)> notify, std::function<void()> switched);
    TrendPanel(const TrendPanel&) = delete;
    TrendPanel& operator=(const TrendPanel&) = delete;

    // The view, which hears of the link and of the sampling interval.
    const std::shared_ptr<TrendView>& view() const { return view_; }
    // Starts reading what the journal holds of the trend.
    void prepare() { view_->prepare(); }
    bool shown() const { return view_->shown(); }
    // The chart in the panel's place, `area` large; or the replies back.
    void toggle(tk::Vec2 area);
    // Esc, Home, Ctrl+S while the trend is shown; true when it took the key.
    bool key(tk::Shortcut key);

private:
    // The chart as a PNG and the shown span's readings as CSV (Ctrl+S).
    void save();

    const tk::Theme& theme_;
    std::function<void(std::string)> notify_;
    std::function<void()> switched_;
    std::shared_ptr<TrendView> view_;
};

}  // namespace tarnlink
