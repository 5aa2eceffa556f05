// The chart's pure parts alone: decimation of long, gappy and out-of-range
// series, the time axis' steps and labels from seconds to a month, and the
// value axis for constant, rising, tiny and negative readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "toolkit/chart.h"

namespace tk = tarnlink::tk;

namespace {

using Series = std::vector<tk::ChartPoint>;

Series make(int n, const std::function<std::optional<double>(int)>& value, double start = 1'700'000'000) {
    Series s;
    s.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) s.push_back({start + i, value(i)});
    return s;
}

struct DecimationCase {
    const char* name;
    Series series;
    double from, to;  // offsets from the first reading
    int columns;
};

// Whatever the series: points in time order, each one a reading of the
// input, at most 5 per column and the neighbours, every column's extremes
// kept, a gap wherever a column held one, and no value where none was.
TEST(DecimateTest, KeepsEveryColumnsExtremesAndGapsInOrder) {
    const double t0 = 1'700'000'000;
    const std::vector<DecimationCase> cases = {
        {"rising 100k", make(100'000, [](int i) { return 20 + i * 1e-4; }), 0, 100'000, 300},
        {"noise 100k", make(100'000, [](int i) { return std::sin(i * 0.7) * 5 + (i % 13) * 0.1; }), 0, 100'000, 250},
        {"constant", make(50'000, [](int) { return 23.5; }), 0, 50'000, 200},
        {"gappy",
         make(100'000,
              [](int i) -> std::optional<double> {
                  if (i % 997 < 3) return std::nullopt;
                  return 20 + std::cos(i * 0.01);
              }),
         0, 100'000, 300},
        {"gap between two gaps",
         make(10'000,
              [](int i) -> std::optional<double> {
                  if (i % 50 == 10 || i % 50 == 30) return std::nullopt;
                  return i % 50 == 20 ? 99.0 : 1.0;
              }),
         0, 10'000, 100},
        {"out of range throughout", make(20'000, [](int) { return std::nullopt; }), 0, 20'000, 100},
        {"a window inside", make(100'000, [](int i) { return (i % 100) * 1.0; }), 40'000.5, 45'000.5, 120},
        {"few points stay as they are",
         make(50,
              [](int i) -> std::optional<double> {
                  if (i == 20) return std::nullopt;
                  return i;
              }),
         0, 50, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double from = t0 + c.from, to = t0 + c.to;
        const Series out = tk::decimate(c.series, from, to, c.columns);
        ASSERT_FALSE(out.empty());
        EXPECT_LE(out.size(), static_cast<std::size_t>(5 * c.columns + 2));
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](auto& a, auto& b) { return a.t < b.t; }));

        // Every point is a reading of the input (a gap at a gap's time).
        std::map<double, std::optional<double>> input;
        for (const auto& p : c.series) input[p.t] = p.value;
        for (const auto& p : out) {
            ASSERT_TRUE(input.count(p.t)) << p.t;
            EXPECT_EQ(input[p.t], p.value) << "at " << p.t;
        }

        // Per column: the input's extremes and gaps are there.
        const double per = (to - from) / c.columns;
        auto columnOf = [&](double t) {
            return std::clamp(static_cast<int>(std::floor((t - from) / per)), -1, c.columns);
        };
        struct Col {
            double min = std::numeric_limits<double>::infinity(), max = -std::numeric_limits<double>::infinity();
            bool gap = false;
        };
        std::map<int, Col> want, got;
        for (const auto& p : c.series) {
            if (p.t < from || p.t >= to) continue;
            Col& w = want[columnOf(p.t)];
            if (!p.value) w.gap = true;
            else w.min = std::min(w.min, *p.value), w.max = std::max(w.max, *p.value);
        }
        for (const auto& p : out) {
            Col& g = got[columnOf(p.t)];
            if (!p.value) g.gap = true;
            else g.min = std::min(g.min, *p.value), g.max = std::max(g.max, *p.value);
        }
        for (const auto& [col, w] : want) {
            EXPECT_EQ(got[col].min, w.min) << "column " << col;
            EXPECT_EQ(got[col].max, w.max) << "column " << col;
            EXPECT_EQ(got[col].gap, w.gap) << "column " << col;
        }
    }
}

// A column whose readings are broken by a gap draws the line up to the gap
// and on from it: the values on both sides are kept, the gap between them.
TEST(DecimateTest, AGapInsideAColumnSplitsItsValues) {
    Series s =
        make(1000, [](int i) -> std::optional<double> { return i % 10 == 5 ? std::nullopt : std::optional(i * 1.0); });
    const Series out = tk::decimate(s, s.front().t, s.back().t + 1, 100);  // 10 readings a column
    ASSERT_GE(out.size(), 3u);
    // Column 0: 0..4, the gap at 5, then 6..9.
    EXPECT_EQ(out[0], s[0]);
    EXPECT_EQ(out[1], s[4]);
    EXPECT_EQ(out[2], s[5]);
    EXPECT_FALSE(out[2].value);
    EXPECT_EQ(out[3], s[6]);
    EXPECT_EQ(out[4], s[9]);
}

TEST(DecimateTest, OneNeighbourOnEitherSideOfTheSpanAndNothingForNoSpan) {
    const Series s = make(10'000, [](int i) { return i * 1.0; });
    const double t0 = s.front().t;
    const Series out = tk::decimate(s, t0 + 5000, t0 + 6000, 50);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.front(), s[4999]);
    EXPECT_EQ(out.back(), s[6000]);
    EXPECT_TRUE(tk::decimate(s, t0 + 10, t0 + 10, 50).empty());
    EXPECT_TRUE(tk::decimate(s, t0, t0 + 10, 0).empty());
    EXPECT_TRUE(tk::decimate({}, t0, t0 + 10, 50).empty());
}

// Spans from 10 s to 30 days: a nice step, on whole local units, evenly, no
// more ticks than asked and all inside the span.
TEST(TimeTicksTest, NiceStepsOnWholeLocalUnits) {
    const double t0 = 1'702'555'217.25;  // 2023-12-14 12:00:17.25 UTC
    struct Case {
        double span, step;
    };
    const Case cases[] = {{10, 2},
                          {60, 10},
                          {600, 120},
                          {3600, 600},
                          {6 * 3600, 3600},
                          {86400, 21600},
                          {3 * 86400, 43200},
                          {7 * 86400, 86400},
                          {30 * 86400, 7 * 86400},
                          {400 * 86400, 70 * 86400}};
    for (long offset : {0L, 3600L, -5 * 3600L, 19800L /* +5:30 */}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("span " + std::to_string(c.span) + " offset " + std::to_string(offset));
            const tk::Ticks t = tk::timeTicks(t0, t0 + c.span, 8, offset);
            EXPECT_EQ(t.step, c.step);
            ASSERT_GE(t.at.size(), 2u);
            EXPECT_LE(t.at.size(), 8u);
            EXPECT_GE(t.at.front(), t0);
            EXPECT_LE(t.at.back(), t0 + c.span);
            EXPECT_LT(t.at.front() - t0, c.step);
            for (std::size_t i = 1; i < t.at.size(); ++i) EXPECT_DOUBLE_EQ(t.at[i] - t.at[i - 1], c.step);
            // On the local clock's units: hours at :00, days at midnight, weeks on Mondays.
            const double local = t.at.front() + static_cast<double>(offset);
            if (c.step <= 86400) {
                EXPECT_EQ(std::fmod(local, c.step), 0);
            } else {
                EXPECT_EQ(std::fmod(local - 4 * 86400, 7 * 86400), 0) << "a Monday";
            }
        }
    }
}

TEST(TimeTicksTest, LabelsForTheStep) {
    const double noon = 1'702'555'290;  // 2023-12-14 12:01:30 UTC
    struct Case {
        double t, step;
        long offset;
        const char* label;
    };
    const Case cases[] = {
        {noon, 10, 0, "12:01:30"},
        {noon, 10, 3600, "13:01:30"},
        {noon + 210, 300, 0, "12:05"},
        {noon + 210, 300, -5 * 3600, "07:05"},
        {noon, 86400, 0, "Dec 14"},
        {1'702'512'000, 3600, 0, "Dec 14"},    // midnight on an hourly axis
        {1'702'512'000, 3600, 3600, "01:00"},  // not midnight an hour east
        {1'702'512'000 - 3600, 3600, 3600, "Dec 14"},
        {1'704'067'200, 2 * 86400, 0, "Jan 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(tk::timeLabel(c.t, c.step, c.offset), c.label) << c.t << " step " << c.step;
}

// Constant, rising, tiny, negative and no readings: a range on the step's
// multiples that holds them with a margin, no more ticks than asked.
TEST(ValueAxisTest, NiceRangesWithAMargin) {
    struct Case {
        const char* name;
        double lo, hi;
    };
    const Case cases[] = {{"constant", 23.4, 23.4}, {"constant zero", 0, 0},     {"rising", 20, 30},
                          {"tiny", 23.40, 23.41},   {"negative", -40, -10},      {"across zero", -5.5, 7.25},
                          {"large", 1000, 1250},    {"a hair", 85.0, 85.0000001}};
    for (int most : {3, 4, 6, 10}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " most " + std::to_string(most));
            const tk::ValueAxis a = tk::valueAxis(c.lo, c.hi, most);
            EXPECT_LT(a.lo, c.lo);
            EXPECT_GT(a.hi, c.hi);
            const double step = a.ticks.step;
            ASSERT_GT(step, 0);
            const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
            EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                        std::fabs(mantissa - 5) < 1e-9)
                << step;
            EXPECT_NEAR(std::remainder(a.lo, step), 0, step * 1e-6);
            EXPECT_NEAR(std::remainder(a.hi, step), 0, step * 1e-6);
            ASSERT_GE(a.ticks.at.size(), 2u);
            EXPECT_LE(a.ticks.at.size(), static_cast<std::size_t>(most));
            EXPECT_DOUBLE_EQ(a.ticks.at.front(), a.lo);
            EXPECT_NEAR(a.ticks.at.back(), a.hi, step * 1e-6);
            // Not so wide that the readings shrink to a line.
            if (most >= 4 && c.hi - c.lo > 1e-3) {
                EXPECT_LE(a.hi - a.lo, 5 * (c.hi - c.lo)) << a.lo << ".." << a.hi;
            }
        }
    }
    const tk::ValueAxis none = tk::valueAxis(std::nan(""), std::nan(""), 5);
    EXPECT_LT(none.lo, none.hi);
}

TEST(ValueAxisTest, LabelsHaveTheDecimalsTheStepNeeds) {
    EXPECT_EQ(tk::valueLabel(23.4, 0.1), "23.4");
    EXPECT_EQ(tk::valueLabel(20, 5), "20");
    EXPECT_EQ(tk::valueLabel(0.002, 0.001), "0.002");
    EXPECT_EQ(tk::valueLabel(-1e-12, 0.5), "0.0");
    EXPECT_EQ(tk::valueLabel(-12.5, 0.5), "-12.5");
    EXPECT_EQ(tk::valueLabel(1500, 500), "1500");
}

}  // namespace
