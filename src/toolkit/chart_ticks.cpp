// Axis ticks: nice steps, on whole units of the local clock, and their labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "toolkit/chart.h"

namespace tarnlink::tk {

namespace {

constexpr double MINUTE = 60, HOUR = 3600, DAY = 86400, WEEK = 7 * DAY;
constexpr double TIME_STEPS[] = {1,          2,          5,           10,          15,          30,   MINUTE,
                                 2 * MINUTE, 5 * MINUTE, 10 * MINUTE, 15 * MINUTE, 30 * MINUTE, HOUR, 2 * HOUR,
                                 3 * HOUR,   6 * HOUR,   12 * HOUR,   DAY,         2 * DAY,     WEEK};
// The epoch began on a Thursday; weeks on the axis start on Mondays.
constexpr double MONDAY = 4 * DAY;

// Ticks at whole multiples of `step` counted from `origin` (local seconds).
Ticks ticksEvery(double step, double origin, double t0, double t1, long utcOffset) {
    Ticks t{step, {}};
    const double off = static_cast<double>(utcOffset);
    for (double k = std::ceil((t0 + off - origin) / step);; ++k) {
        const double at = origin + k * step - off;
        if (at > t1) break;
        t.at.push_back(at);
    }
    return t;
}

// How many ticks a step puts in [t0, t1] at most.
double countAt(double step, double t0, double t1) { return std::floor((t1 - t0) / step) + 1; }

// 1, 2 or 5 times a power of ten, the first at least `raw`.
double niceAtLeast(double raw) {
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw * (1 - 1e-9)) return m * p;
    return 10 * p;
}

const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

Ticks timeTicks(double t0, double t1, int most, long utcOffset) {
    if (!(t1 >= t0) || most <= 0) return {};
    most = std::max(most, 2);
    for (double step : TIME_STEPS)
        if (countAt(step, t0, t1) <= most) return ticksEvery(step, step == WEEK ? MONDAY : 0, t0, t1, utcOffset);
    // Beyond weeks: nice multiples of a week.
    const double weeks = niceAtLeast((t1 - t0) / WEEK / (most - 1));
    return ticksEvery(weeks * WEEK, MONDAY, t0, t1, utcOffset);
}

std::string timeLabel(double t, double step, long utcOffset) {
    const auto local = static_cast<std::time_t>(std::llround(t)) + utcOffset;
    std::tm tm{};
    gmtime_r(&local, &tm);
    char s[16];
    const bool midnight = tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0;
    if (step >= DAY || midnight) std::snprintf(s, sizeof s, "%s %d", MONTHS[tm.tm_mon], tm.tm_mday);
    else if (step < MINUTE) std::snprintf(s, sizeof s, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    else std::snprintf(s, sizeof s, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return s;
}

ValueAxis valueAxis(double lo, double hi, int most) {
    // Two multiples of a step cannot hold a range around zero.
    most = std::max(most, 3);
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) lo = 0, hi = 1;
    if (hi - lo < 1e-9 * std::max(1.0, std::fabs(lo))) {
        // A constant reading still needs a scale to stand on.
        const double half = std::max(0.5, std::fabs(lo) * 1e-3);
        lo -= half;
        hi += half;
    } else {
        // A margin keeps the extremes off the plot's edges.
        const double margin = (hi - lo) * 0.05;
        lo -= margin;
        hi += margin;
    }
    for (double step = niceAtLeast((hi - lo) / (most - 1));; step = niceAtLeast(step * 1.5)) {
        const double first = std::floor(lo / step + 1e-9), last = std::ceil(hi / step - 1e-9);
        if (last - first + 1 > most) continue;
        ValueAxis a{first * step, last * step, {step, {}}};
        for (double k = first; k <= last; ++k) a.ticks.at.push_back(k * step);
        return a;
    }
}

std::string valueLabel(double v, double step) {
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 9);
    if (std::fabs(v) < step * 1e-6) v = 0;  // no "-0.0"
    char s[32];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    return s;
}

}  // namespace tarnlink::tk
