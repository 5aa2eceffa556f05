// A chart of one quantity over time (the device's temperature): a widget of
// the toolkit with a small data interface of its own, and the pure functions
// it draws with (decimation, axis ticks), which tests call alone.
//
// Times are seconds since the epoch (UTC); the axis labels them in local time.
// A point without a value is a gap (the device said its reading is out of
// range): the line breaks there and nothing is drawn as zero.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "img/img.h"
#include "toolkit/toolkit.h"

namespace tarnlink::tk {

struct ChartPoint {
    double t = 0;
    std::optional<double> value;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartMarker {
    double t = 0;
    std::string label;  // short: "Reset test", "Lost", "Returned"
    bool operator==(const ChartMarker&) const = default;
};

// ---------------------------------------------------------------- pure parts

// The points of `series` (sorted by time) that a plot of `columns` pixel
// columns across [t0, t1) needs: per column the minimum and the maximum in
// their own order, and where a column holds a gap, the values before it, one
// gap, then the values after it: at most 5 points a column, whatever the
// count of readings. The nearest point on either side of the span comes
// along, so the line leaves the plot towards it. Fewer points than columns
// come back as they are.
std::vector<ChartPoint> decimate(std::span<const ChartPoint> series, double t0, double t1, int columns);

// Axis ticks: the step and the ticks' positions inside [lo, hi].
struct Ticks {
    double step = 0;
    std::vector<double> at;
};

// Time ticks for [t0, t1] at most `most` of them, on a nice step (1, 2, 5,
// 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2, 3, 6, 12 h; 1, 2, 7 d) that
// falls on whole local units: `utcOffset` is the local zone's offset from
// UTC in seconds (east positive), so hours and days start where the clock
// on the wall says they do.
Ticks timeTicks(double t0, double t1, int most, long utcOffset);
// A tick's label for that step: "12:01:30" under a minute, "12:05" under a
// day, "Dec 14" for days and at local midnight.
std::string timeLabel(double t, double step, long utcOffset);

// The value axis: a range on nice steps (1, 2, 5 times a power of ten) that
// holds [lo, hi] with a little margin, with at most `most` ticks (3 at
// least: 2 multiples of a step cannot hold a range around zero). A constant
// series gets a range around its value; no values at all give 0..1.
struct ValueAxis {
    double lo = 0, hi = 1;
    Ticks ticks;
};
ValueAxis valueAxis(double lo, double hi, int most);
// A value tick's label, with as many decimals as the step needs.
std::string valueLabel(double v, double step);

// The local zone's offset from UTC at time t, in seconds.
long localUtcOffset(double t);

// ---------------------------------------------------------------- the widget

// The plot shows a span of time: everything, the readings and the markers
// (until the user zooms or pans), or a window of it. While it shows the
// latest end it follows new readings. The wheel over it zooms and a drag
// pans by themselves; Home is the program's (Shortcut::Home: showAll()).
// Nothing here redraws by itself: a change made in a posted handler is drawn
// by the frame that handler brings, and an idle chart costs no frames.
class Chart : public Widget {
public:
    Chart() = default;

    // Replaces the readings; they are sorted by time.
    void setSeries(std::vector<ChartPoint>);
    // One more reading: cheap at the end (later than the others), sorted in
    // otherwise.
    void append(ChartPoint);
    const std::vector<ChartPoint>& series() const { return series_; }
    void setMarkers(std::vector<ChartMarker>);
    void addMarker(ChartMarker);
    const std::vector<ChartMarker>& markers() const { return markers_; }
    // After the values, in the labels and the pointer's reading: "°C".
    void setUnit(std::string u) { unit_ = std::move(u); }
    const std::string& unit() const { return unit_; }
    // The readings' resolution: the legend, the pointer's reading and the
    // description show values with this many decimals, whatever the value
    // axis' step, so a zoom never turns "25.1" into "25.10".
    void setDecimals(int d) { decimals_ = d; }
    int decimals() const { return decimals_; }

    // Its size in window pixels (the window gives the area it takes).
    void setMinSize(Vec2 s) { min_ = s; }

    // The span shown: [from, to] in seconds since the epoch.
    struct Span {
        double from = 0, to = 0;
        bool operator==(const Span&) const = default;
    };
    Span shownSpan() const;
    // True while everything is shown (until a zoom or pan; Home).
    bool showsAll() const { return !view_; }
    // True while the view's right end is the latest reading: new readings
    // move it along.
    bool following() const;

    // The wheel: steps > 0 (away from the user) zoom in around the time under
    // window x, steps < 0 zoom out; out past everything shows it all.
    void zoom(float x, float steps);
    // Dragging: the time under the pointer moves `dx` pixels along.
    void pan(float dx);
    // Home: everything.
    void showAll() {
        view_.reset();
        viewChanged();
    }
    // Called after a zoom, a pan or Home moved the shown span (its owner
    // may fetch what a closer look needs).
    void onViewChange(std::function<void()> f) { onView_ = std::move(f); }

    // What the pointer at window point p shows: the nearest reading (with a
    // value) in time, if p lies over the plot.
    std::optional<ChartPoint> nearest(Vec2 p) const;
    // The last, minimum and maximum values of the shown span.
    struct Summary {
        std::optional<double> last, min, max;
    };
    Summary summary() const;
    // The shown span and its summary in words, for screen readers:
    // "12:00:00 to 12:05:00: last 23.4 °C, minimum 21.0 °C, maximum 23.9 °C".
    std::string describe() const;
    // The line above the plot: "Last 23.4 °C    Min 21.0 °C    Max 23.9 °C",
    // "" when the span holds no reading.
    std::string legend() const;

    // The plot's rectangle inside the widget (window pixels), and the window
    // x of a time and y of a value in it for the shown span and value axis.
    Vec2 plotPosition() const;
    Vec2 plotSize() const;
    float xOf(double t) const;
    float yOf(double v) const;
    ValueAxis shownAxis() const;

    Vec2 minSize() const override { return min_; }
    Widget* hit(Vec2 p) override { return contains(p) ? this : nullptr; }
    void draw(Frame&) const override;
    bool drag(Vec2 from, Vec2 to) override;
    bool scroll(Vec2 at, float steps) override;

private:
    // What maps times and values to window pixels at one moment: the plot's
    // rectangle, the shown span and the value axis. Drawing takes it once.
    struct Geometry {
        Vec2 pos, size;
        Span span;
        ValueAxis axis;
        float x(double t) const { return pos.x + static_cast<float>((t - span.from) / (span.to - span.from)) * size.x; }
        float y(double v) const { return pos.y + static_cast<float>((axis.hi - v) / (axis.hi - axis.lo)) * size.y; }
    };
    Geometry geometry() const;
    // The series' time range; [t, t] for one reading.
    Span all() const;
    // The points drawn for the shown span, kept while nothing changed.
    const std::vector<ChartPoint>& drawn() const;
    void changed() { ++version_; }
    void viewChanged() const {
        if (onView_) onView_();
    }
    // The whole series decimated on buckets 2^k seconds wide, aligned to the
    // epoch, brought up to date with the readings appended since: only the
    // last bucket is done again, so a new reading costs what that bucket
    // holds, not what the span holds.
    struct Level {
        std::vector<ChartPoint> points;
        std::size_t done = 0;        // readings taken in
        std::size_t tailFrom = 0;    // the last bucket's first reading
        std::size_t tailPoints = 0;  // and its first point
        std::uint64_t used = 0;      // when last asked for
    };
    const std::vector<ChartPoint>& level(int k) const;

    std::vector<ChartPoint> series_;
    std::vector<ChartMarker> markers_;
    std::string unit_;
    int decimals_ = 1;
    Vec2 min_{100, 60};
    std::optional<Span> view_;  // none: everything
    std::function<void()> onView_;
    std::uint64_t version_ = 0;
    struct Cache {
        std::uint64_t version = ~std::uint64_t{0};
        Span span;
        int columns = 0;
        std::vector<ChartPoint> points;
        Summary summary;
    };
    mutable Cache cache_;
    mutable std::map<int, Level> levels_;  // a few, the least used go
    mutable std::uint64_t uses_ = 0;
};

// ---------------------------------------------------------------- export

// The widget drawn alone into an image of `size` pixels at the program's
// factor times `contentScale`, in the theme's colours on its background, with
// the toolkit's software rasteriser: no window or display needed. GUI thread.
// A `caption` (what the image shows, whose and when) stands on a line of its
// own above the widget, in the text colour, shortened in the middle where it
// is wider than the image: the image is captionHeight() taller then.
Rgba renderImage(Widget& w, Vec2 size, float contentScale, Theme theme, const std::string& caption = {});
// The height of that line at `contentScale`, in pixels.
int captionHeight(float contentScale);

}  // namespace tarnlink::tk
