// The chart's data and view: the readings, the span shown, zoom, pan, the
// view that follows new readings, and what the pointer points at.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "toolkit/chart.h"
#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {

// The narrowest span a zoom reaches, and the span around a lone reading.
constexpr double MIN_SPAN = 10;
// Each wheel step away from the user shows this much of the span.
constexpr double ZOOM_PER_STEP = 0.8;

bool earlier(const ChartPoint& p, double t) { return p.t < t; }
bool byTime(const ChartPoint& a, const ChartPoint& b) { return a.t < b.t; }

}  // namespace

void Chart::setSeries(std::vector<ChartPoint> s) {
    // A journal's readings come sorted: no need to sort a million of them again.
    if (!std::is_sorted(s.begin(), s.end(), byTime)) std::stable_sort(s.begin(), s.end(), byTime);
    series_ = std::move(s);
    levels_.clear();
    // A view outside the new readings would show nothing.
    if (view_) {
        const Span a = all();
        if (view_->to < a.from || view_->from > a.to) view_.reset();
    }
    changed();
}

void Chart::append(ChartPoint p) {
    const bool follow = view_ && following();
    const double lastBefore = series_.empty() ? p.t : series_.back().t;
    if (series_.empty() || p.t >= series_.back().t) series_.push_back(p);
    else {
        series_.insert(std::upper_bound(series_.begin(), series_.end(), p, byTime), p);
        levels_.clear();  // rare: a reading from the past
    }
    if (follow && p.t > lastBefore) {
        // The view keeps its width and moves with the latest reading.
        const double by = series_.back().t - view_->to;
        if (by > 0) {
            view_->from += by;
            view_->to += by;
        }
    }
    changed();
}

void Chart::setMarkers(std::vector<ChartMarker> m) {
    std::stable_sort(m.begin(), m.end(), [](const ChartMarker& a, const ChartMarker& b) { return a.t < b.t; });
    markers_ = std::move(m);  // drawn as they are: the decimated points stay
}

void Chart::addMarker(ChartMarker m) {
    markers_.insert(std::upper_bound(markers_.begin(), markers_.end(), m,
                                     [](const ChartMarker& a, const ChartMarker& b) { return a.t < b.t; }),
                    std::move(m));
}

Chart::Span Chart::all() const {
    // The readings and the markers: a test started just before sampling, or
    // the link lost after the last reading, still shows.
    double first = std::numeric_limits<double>::infinity(), last = -first;
    if (!series_.empty()) first = series_.front().t, last = series_.back().t;
    if (!markers_.empty()) {
        first = std::min(first, markers_.front().t);
        last = std::max(last, markers_.back().t);
    }
    if (!(first <= last)) return {0, MIN_SPAN};
    if (last - first >= MIN_SPAN) return {first, last};
    // Too short to scale a time axis on: the latest end stays at the right.
    return {last - MIN_SPAN, last};
}

Chart::Span Chart::shownSpan() const { return view_ ? *view_ : all(); }

bool Chart::following() const {
    if (!view_) return true;
    const Span a = all();
    return view_->to >= a.to - 1e-6 * std::max(1.0, a.to - a.from);
}

float Chart::xOf(double t) const { return geometry().x(t); }

float Chart::yOf(double v) const { return geometry().y(v); }

Chart::Geometry Chart::geometry() const { return {plotPosition(), plotSize(), shownSpan(), shownAxis()}; }

void Chart::zoom(float x, float steps) {
    if (steps == 0 || series_.empty()) return;
    const Span s = shownSpan(), a = all();
    const double width = s.to - s.from;
    double next = width * std::pow(ZOOM_PER_STEP, static_cast<double>(steps));
    if (next >= a.to - a.from || a.to - a.from <= MIN_SPAN) {
        view_.reset();
        changed();
        viewChanged();
        return;
    }
    next = std::max(next, MIN_SPAN);
    // The time under the pointer stays under it.
    const float w = plotSize().x;
    const double along = w > 0 ? std::clamp(static_cast<double>((x - plotPosition().x) / w), 0.0, 1.0) : 1.0;
    const double at = s.from + along * width;
    Span v{at - along * next, at - along * next + next};
    // Inside the readings: past either end there is nothing to see.
    if (v.from < a.from) v = {a.from, a.from + next};
    if (v.to > a.to) v = {a.to - next, a.to};
    view_ = v;
    changed();
    viewChanged();
}

void Chart::pan(float dx) {
    if (!view_ || dx == 0 || plotSize().x <= 0) return;
    const Span a = all();
    const double width = view_->to - view_->from;
    double by = -static_cast<double>(dx) / plotSize().x * width;
    by = std::clamp(by, a.from - view_->from, a.to - view_->to);
    view_->from += by;
    view_->to += by;
    changed();
    viewChanged();
}

bool Chart::drag(Vec2 from, Vec2 to) {
    const Span before = shownSpan();
    pan(to.x - from.x);
    return !(shownSpan() == before);
}

bool Chart::scroll(Vec2 at, float steps) {
    zoom(at.x, steps);
    return true;  // over the chart the wheel is the chart's
}

const std::vector<ChartPoint>& Chart::level(int k) const {
    Level& l = levels_[k];
    l.used = ++uses_;
    if (l.done != series_.size() && !series_.empty()) {
        const double w = std::ldexp(1.0, k);
        l.points.resize(l.tailPoints);
        const std::span<const ChartPoint> rest(series_.begin() + static_cast<std::ptrdiff_t>(l.tailFrom),
                                               series_.end());
        const double b0 = std::floor(rest.front().t / w) * w;
        const double lastBucket = std::floor(series_.back().t / w) * w;
        const auto buckets = static_cast<int>(std::llround((lastBucket - b0) / w)) + 1;
        const std::vector<ChartPoint> more = decimate(rest, b0, lastBucket + w, buckets);
        l.points.insert(l.points.end(), more.begin(), more.end());
        l.done = series_.size();
        l.tailFrom = static_cast<std::size_t>(std::lower_bound(series_.begin(), series_.end(), lastBucket, earlier) -
                                              series_.begin());
        l.tailPoints = static_cast<std::size_t>(
            std::lower_bound(l.points.begin(), l.points.end(), lastBucket, earlier) - l.points.begin());
    }
    constexpr std::size_t KEPT = 4;
    while (levels_.size() > KEPT) {
        auto oldest = std::min_element(levels_.begin(), levels_.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        levels_.erase(oldest);
    }
    return levels_.at(k).points;
}

const std::vector<ChartPoint>& Chart::drawn() const {
    const Span s = shownSpan();
    // As many columns as the widget is wide: no fewer than the plot's.
    const int columns = std::max(1, static_cast<int>(std::ceil(size_.x)));
    if (cache_.version == version_ && cache_.span == s && cache_.columns == columns) return cache_.points;
    cache_.version = version_;
    cache_.span = s;
    cache_.columns = columns;

    const auto from = std::lower_bound(series_.begin(), series_.end(), s.from, earlier);
    const auto to = std::lower_bound(from, series_.end(), s.to, earlier);
    const double perColumn = (s.to - s.from) / columns;
    const int k = static_cast<int>(std::ceil(std::log2(perColumn)));
    const double buckets = series_.empty() ? 0 : (series_.back().t - series_.front().t) / std::ldexp(1.0, k);
    if (to - from <= 4L * columns || !(buckets < 1e8)) {
        // Few readings (or absurdly spread ones): straight from the series.
        cache_.points = decimate(series_, s.from, s.to, columns);
    } else {
        // Many: from the level whose buckets are at most a column wide, with
        // a point on either side so the line leaves the plot towards it.
        const std::vector<ChartPoint>& l = level(k);
        auto a = std::lower_bound(l.begin(), l.end(), s.from, earlier);
        auto b = std::lower_bound(a, l.end(), s.to, earlier);
        if (a != l.begin()) --a;
        if (b != l.end()) ++b;
        cache_.points.assign(a, b);
    }

    // Every column's extremes are among the points, so theirs are the span's.
    Summary& sum = cache_.summary;
    sum = {};
    for (const ChartPoint& p : cache_.points) {
        if (!p.value || p.t < s.from || p.t > s.to) continue;
        if (!sum.min || *p.value < *sum.min) sum.min = p.value;
        if (!sum.max || *p.value > *sum.max) sum.max = p.value;
    }
    // The last is the latest reading itself, which a bucket's extremes may not be.
    for (auto it = std::upper_bound(from, series_.end(), s.to, [](double t, const ChartPoint&p) { return t < p.t; });
         it != from;) {
        --it;
        if (it->value) {
            sum.last = it->value;
            break;
        }
    }
    return cache_.points;
}

Chart::Summary Chart::summary() const {
    drawn();
    return cache_.summary;
}

ValueAxis Chart::shownAxis() const {
    const Summary s = summary();
    const int most = std::max(3, static_cast<int>(plotSize().y / (1.6f * lineHeight())) + 1);
    return s.min ? valueAxis(*s.min, *s.max, most) : valueAxis(0, 1, most);
}

Vec2 Chart::plotPosition() const {
    // Left: room for the value labels; top: the summary line.
    const float pad = px(PADDING);
    return {std::round(pos_.x + textWidth("-000.00") + 2 * pad), std::round(pos_.y + lineHeight() + 2 * pad)};
}

Vec2 Chart::plotSize() const {
    const Vec2 p = plotPosition();
    // Right: half a time label past the last tick; bottom: the time labels.
    const float pad = px(PADDING);
    const float right = std::ceil(textWidth("00:00:00") / 2), bottom = std::ceil(lineHeight() + 2 * pad);
    return {std::max(0.0f, std::round(pos_.x + size_.x - right) - p.x),
            std::max(0.0f, std::round(pos_.y + size_.y - bottom) - p.y)};
}

std::optional<ChartPoint> Chart::nearest(Vec2 p) const {
    const Vec2 pp = plotPosition(), ps = plotSize();
    if (series_.empty() || ps.x <= 0 || p.x < pp.x || p.y < pp.y || p.x > pp.x + ps.x || p.y > pp.y + ps.y)
        return std::nullopt;
    const Span s = shownSpan();
    const double t = s.from + static_cast<double>((p.x - pp.x) / ps.x) * (s.to - s.from);
    const auto at = std::lower_bound(series_.begin(), series_.end(), t, earlier);
    // The nearest reading with a value on either side, inside the span.
    auto after = at;
    while (after != series_.end() && !after->value) ++after;
    auto before = at;
    while (before != series_.begin()) {
        --before;
        if (before->value) break;
    }
    std::optional<ChartPoint> best;
    auto consider = [&](const ChartPoint& c) {
        if (!c.value || c.t < s.from || c.t > s.to) return;
        if (!best || std::fabs(c.t - t) < std::fabs(best->t - t)) best = c;
    };
    if (after != series_.end()) consider(*after);
    if (before != at) consider(*before);
    return best;
}

}  // namespace tarnlink::tk
