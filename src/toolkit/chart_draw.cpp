// The chart's look: gridlines and axis labels, the markers, the curve broken
// at gaps, the span's summary line and the pointer's reading. Straight lines
// are filled rectangles on whole pixels, so they stay crisp at every scale.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "toolkit/chart.h"
#include "toolkit/frame.h"

namespace tarnlink::tk {

namespace {

// One line width in pixels: whole, at least one.
float hairline() { return std::max(1.0f, std::round(px(1))); }

void hline(const Frame& f, float x0, float x1, float y, Color c) {
    const float t = hairline(), top = std::round(y - t / 2);
    f.dl->AddRectFilled(ImVec2(std::round(x0), top), ImVec2(std::round(x1), top + t), toImU32(c));
}

void vline(const Frame& f, float x, float y0, float y1, Color c) {
    const float t = hairline(), left = std::round(x - t / 2);
    f.dl->AddRectFilled(ImVec2(left, std::round(y0)), ImVec2(left + t, std::round(y1)), toImU32(c));
}

// A value with `decimals` decimals and its unit.
std::string reading(double v, int decimals, const std::string& unit) {
    std::string s = valueLabel(v, std::pow(10.0, -std::clamp(decimals, 0, 9)));
    if (!unit.empty()) s += " " + unit;
    return s;
}

// A reading's time on the local clock, "12:01:30", after its date where the
// span is days long: "Dec 14 12:01:30".
std::string clockTime(double t, long utcOffset, bool withDate) {
    const auto local = static_cast<std::time_t>(std::llround(t)) + utcOffset;
    std::tm tm{};
    gmtime_r(&local, &tm);
    char s[16];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return withDate ? timeLabel(t, 86400, utcOffset) + " " + s : s;
}

}  // namespace

std::string Chart::describe() const {
    const Span span = shownSpan();
    const long offset = localUtcOffset(span.to);
    const bool days = span.to - span.from >= 86400;
    std::string s = clockTime(span.from, offset, days) + " to " + clockTime(span.to, offset, days) + ": ";
    const Summary sum = summary();
    if (!sum.last) return s + "no readings";
    return s + "last " + reading(*sum.last, decimals_, unit_) + ", minimum " + reading(*sum.min, decimals_, unit_) +
           ", maximum " + reading(*sum.max, decimals_, unit_);
}

std::string Chart::legend() const {
    const Summary sum = summary();
    if (!sum.last) return "";
    return "Last " + reading(*sum.last, decimals_, unit_) + "    Min " + reading(*sum.min, decimals_, unit_) +
           "    Max " + reading(*sum.max, decimals_, unit_);
}

void Chart::draw(Frame& f) const {
    const Geometry g = geometry();
    const Vec2 pp = g.pos, ps = g.size;
    if (ps.x < 1 || ps.y < 1) return;
    const float pad = px(PADDING), lh = lineHeight();
    const Span span = g.span;
    const ValueAxis& axis = g.axis;
    const Color grid = f.pal->button, dim = f.pal->placeholder;
    const float right = pp.x + ps.x, bottom = pp.y + ps.y;

    // Value gridlines and labels, right-aligned left of the plot.
    for (double v : axis.ticks.at) {
        const float y = g.y(v);
        hline(f, pp.x, right, y, grid);
        const std::string label = valueLabel(v, axis.ticks.step);
        drawText(f, {pp.x - pad - textWidth(label), y - lh / 2}, dim, label);
    }
    // Time gridlines and labels, centred under their ticks.
    const long offset = localUtcOffset(span.to);
    // As many as their labels leave room for: short ones ("12:05") first,
    // and if the step comes out under a minute, long ones ("12:05:30").
    auto ticksFor = [&](const char* widest) {
        const int most = std::max(2, static_cast<int>(ps.x / (textWidth(widest) + 2 * pad)));
        return timeTicks(span.from, span.to, most, offset);
    };
    Ticks ticks = ticksFor("00:00");
    if (ticks.step < 60) ticks = ticksFor("00:00:00");
    for (double t : ticks.at) {
        const float x = g.x(t);
        vline(f, x, pp.y, bottom, grid);
        const std::string label = timeLabel(t, ticks.step, offset);
        drawText(f, {x - textWidth(label) / 2, bottom + pad}, dim, label);
    }
    // The axes.
    vline(f, pp.x, pp.y, bottom, dim);
    hline(f, pp.x, right, bottom, dim);

    f.dl->PushClipRect(iv(pp), ImVec2(right + hairline(), bottom), true);
    // Markers: a line at their time, under the curve.
    for (const ChartMarker& m : markers_)
        if (m.t >= span.from && m.t <= span.to) vline(f, g.x(m.t), pp.y, bottom, dim);
    // The curve: a line from each reading to the next, broken at gaps, and a
    // dot for a reading alone between gaps. Segments rather than one
    // polyline: a column's minimum and maximum make the line turn back on
    // itself, where a polyline's joins would fold into spikes and slivers.
    const ImU32 ink = toImU32(f.pal->text);
    const float thick = std::max(1.0f, std::round(px(1.5f)));
    std::optional<ImVec2> prev;
    bool alone = false;  // prev has no line to it yet
    auto lone = [&] {
        if (prev && alone) f.dl->AddCircleFilled(*prev, thick, ink, 8);
    };
    for (const ChartPoint& p : drawn()) {
        if (!p.value) {
            lone();
            prev.reset();
            continue;
        }
        const ImVec2 at(g.x(p.t), g.y(*p.value));
        if (prev) {
            f.dl->PathLineTo(*prev);
            f.dl->PathLineTo(at);
            f.dl->PathStroke(ink, ImDrawFlags_None, thick);
        }
        alone = !prev;
        prev = at;
    }
    lone();
    // The markers' labels beside their lines' tops, over the curve on a box
    // of the background's colour, so the curve never crosses one; on a
    // second row where one would cover the label before it, else none.
    float rowEnd[2] = {-1e9f, -1e9f};
    for (const ChartMarker& m : markers_) {
        if (m.t < span.from || m.t > span.to || m.label.empty()) continue;
        const float x = g.x(m.t);
        // Right of the line, or left of it where the plot ends first.
        const float w = textWidth(m.label);
        const float at = x + pad / 2 + w <= right ? x + pad / 2 : x - pad / 2 - w;
        for (int row = 0; row < 2; ++row)
            if (at >= rowEnd[row]) {
                const float top = pp.y + static_cast<float>(row) * lh;
                // Whole pixels, clear of the marker's line and the top axis.
                const float x0 = std::round(at - pad / 4), x1 = std::round(at + w + pad / 4);
                f.dl->AddRectFilled(ImVec2(x0, std::round(top)), ImVec2(x1, std::round(top + lh)),
                                    toImU32(f.pal->background));
                drawText(f, {at, top}, dim, m.label);
                rowEnd[row] = at + w + pad;
                break;
            }
    }
    f.dl->PopClipRect();

    // Above the plot: the span's last, minimum and maximum.
    if (const std::string line = legend(); !line.empty()) {
        drawText(f, {pp.x, pos_.y + pad}, f.pal->text, line);
    } else {
        const std::string none = "No readings";
        drawText(f, {pp.x + (ps.x - textWidth(none)) / 2, pp.y + (ps.y - lh) / 2}, dim, none);
    }

    // The pointer's nearest reading: a dot on it and its time and value.
    if (f.hovered != this && f.held != this) return;
    const std::optional<ChartPoint> near = nearest(f.pointer);
    if (!near) return;
    const ImVec2 dot(g.x(near->t), g.y(*near->value));
    f.dl->AddCircleFilled(dot, thick * 2, ink, 12);
    const std::string when = clockTime(near->t, offset, span.to - span.from >= 86400);
    const std::string text = when + "  " + reading(*near->value, decimals_, unit_);
    const Vec2 box{std::ceil(textWidth(text) + 2 * pad), std::ceil(lh + pad)};
    // Beside the dot, on the side with room, and inside the plot.
    float x = dot.x + 2 * pad;
    if (x + box.x > right) x = dot.x - 2 * pad - box.x;
    x = std::max(x, pp.x);
    float y = std::clamp(dot.y - box.y - pad, pp.y, bottom - box.y);
    x = std::round(x);
    y = std::round(y);
    drawShadow(f, {x, y}, box);
    f.dl->AddRectFilled(ImVec2(x, y), ImVec2(x + box.x, y + box.y), toImU32(f.pal->background));
    drawText(f, {x + pad, y + pad / 2}, f.pal->text, text);
}

}  // namespace tarnlink::tk
