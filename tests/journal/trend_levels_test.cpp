// The trend's buckets folded coarser with age: bounded by the levels' spans,
// every reading counted once, the extremes, first and last kept with their
// times, the oldest past the last level dropped.
#include <gtest/gtest.h>

#include <algorithm>

#include "journal/trend_levels.h"

namespace tarnlink::journal {
namespace {

using namespace std::chrono_literals;

struct Totals {
    std::uint64_t count = 0, outOfRange = 0;
    double min = 1e9, max = -1e9;
};

Totals totals(const std::vector<Minute>& buckets) {
    Totals t;
    for (const Minute& b : buckets) {
        t.count += b.count;
        t.outOfRange += b.outOfRange;
        if (b.count > 0) t.min = std::min(t.min, b.min), t.max = std::max(t.max, b.max);
    }
    return t;
}

// Sorted, whole buckets of the three lengths, none overlapping the next.
void expectWellFormed(const std::vector<Minute>& buckets) {
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const Minute& b = buckets[i];
        EXPECT_TRUE(b.length == 60 || b.length == 3600 || b.length == 86400) << b.length;
        EXPECT_EQ(b.start % b.length, 0);
        if (i > 0) {
            EXPECT_LE(buckets[i - 1].start + buckets[i - 1].length, b.start) << "at " << i;
        }
    }
}

TEST(TrendLevelsTest, SpansOfMinutesHoursAndDaysHoldWhatTheyFolded) {
    struct Case {
        const char* what;
        int days;
        std::size_t most;  // buckets held
        bool dropsOldest;
    } cases[] = {
        {"a day: minutes alone", 1, 24 * 60, false},
        {"three weeks: two days of minutes, hours before", 21, 48 * 60 + 21 * 24 + 2, false},
        {"a hundred days: days past ninety", 100, 48 * 60 + 90 * 24 + 12 + 3, false},
        {"past the days kept: the oldest go", 40, 48 * 60 + 10 * 24 + 2 + 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Levels levels;
        if (c.dropsOldest) levels.hours = 7 * 24h, levels.days = 20 * 24h;
        const Clock::time_point t0{std::chrono::hours(24 * 20000)};  // a midnight (UTC)
        std::vector<Minute> buckets;
        std::vector<Minute> unfolded;
        for (int m = 0; m < c.days * 1440; ++m) {
            // Three readings a minute, one out of range an hour, a peak each day at noon.
            for (int k = 0; k < 3; ++k) {
                const Clock::time_point at = t0 + std::chrono::minutes(m) + std::chrono::seconds(20 * k + 5);
                const std::optional<double> v =
                    (m % 60 == 7 && k == 1) ? std::nullopt : std::optional(20.0 + (m % 1440 == 720 ? m / 1440 : 0));
                fold(buckets, at, v);
                fold(unfolded, at, v);
            }
            coarsen(buckets, levels);
            ASSERT_LE(buckets.size(), levels.bound());
        }
        expectWellFormed(buckets);
        EXPECT_LE(buckets.size(), c.most);
        EXPECT_EQ(buckets.back().length, 60u) << "the newest are minutes";
        const Totals all = totals(unfolded), held = totals(buckets);
        if (!c.dropsOldest) {
            EXPECT_EQ(held.count, all.count);
            EXPECT_EQ(held.outOfRange, all.outOfRange);
            EXPECT_EQ(held.min, all.min);
        } else {
            EXPECT_LT(held.count, all.count);
            // Minutes from day 38, hours from day 31, days from day 11 on.
            EXPECT_EQ(buckets.front().start, (t0 + 11 * 24h).time_since_epoch() / 1s);
            EXPECT_EQ(buckets.front().length, 86400u);
        }
        EXPECT_EQ(held.max, all.max) << "the newest day's peak";
    }
}

// A folded bucket's first, extremes and last are real readings at their own
// times (to its unit: 60 ms in an hour); the gap at its first out of range.
TEST(TrendLevelsTest, AnHourKeepsItsReadingsExtremesAtTheirTimes) {
    const Clock::time_point t0{std::chrono::hours(24 * 20000)};
    std::vector<Minute> buckets;
    fold(buckets, t0 + 10min + 1s, 22.0);
    fold(buckets, t0 + 20min + 30s, 19.5);
    fold(buckets, t0 + 30min, std::nullopt);
    fold(buckets, t0 + 40min + 12s, 30.25);
    fold(buckets, t0 + 50min, 21.0);
    fold(buckets, t0 + 72h, 20.0);  // the newest, three days on
    ASSERT_TRUE(coarsen(buckets));
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].length, 3600u);
    const std::vector<Reading> r = readingsOf(buckets[0]);
    ASSERT_EQ(r.size(), 5u);
    const auto at = [&](std::size_t i) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(r[i].time - t0).count();
    };
    EXPECT_EQ(std::tuple(at(0), r[0].celsius), std::tuple(600'960, std::optional(22.0)));  // 10 min 1 s, to 60 ms
    EXPECT_EQ(std::tuple(at(1), r[1].celsius), std::tuple(1'230'000, std::optional(19.5)));
    EXPECT_EQ(std::tuple(at(2), r[2].celsius), std::tuple(1'800'000, std::optional<double>()));
    EXPECT_EQ(std::tuple(at(3), r[3].celsius), std::tuple(2'412'000, std::optional(30.25)));
    EXPECT_EQ(std::tuple(at(4), r[4].celsius), std::tuple(3'000'000, std::optional(21.0)));
    EXPECT_EQ(buckets[0].count, 4u);
    EXPECT_FALSE(coarsen(buckets)) << "nothing more is due";
}

}  // namespace
}  // namespace tarnlink::journal
