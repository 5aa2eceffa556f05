// The days' summaries: made from a day file, kept while they are good and
// made again when they are missing, stale, damaged or of another version;
// a day file that changes under the reader; the trend's whole span from
// them and the current day's file; retention taking a summary with its day.
#include <gtest/gtest.h>

#include <cstdlib>

#include "day_files.h"
#include "journal/folder.h"
#include "journal/retention.h"
#include "journal/summary.h"
#include "journal/trend_overview.h"

namespace tarnlink::journal {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SummaryTest : public DayFilesTest {
protected:
    fs::path cache = dir.path() / "cache";
    std::vector<std::string> reported;
    std::function<void(const std::string&)> report = [this](const std::string& line) { reported.push_back(line); };

    void temp(Clock::time_point t, const Device& d, std::optional<double> celsius) {
        Reply r{'T', "temp", {0x54, 0x01}, {"x"}, true, celsius, std::nullopt, std::nullopt};
        append(replyRecord(source, t, d, r));
    }
    // Day 14: acm0 sampled over two minutes with one reading out of range,
    // acm1 once, a test that went out and one that did not, a loss, a
    // damaged line.
    void writeDay() {
        temp(at(14, 9, 0) + 2s, acm0, 25.0);
        temp(at(14, 9, 0) + 20s, acm0, 24.0);
        temp(at(14, 9, 0) + 40s, acm0, std::nullopt);
        temp(at(14, 9, 0) + 50s, acm0, 26.5);
        temp(at(14, 9, 0) + 58s, acm0, 25.5);
        temp(at(14, 9, 0) + 30s, acm1, 30.0);
        append(sentRecord(source, at(14, 9, 1), acm0, "reset", {}));
        append(sentRecord(source, at(14, 9, 1), acm0, "power", {}, "write timed out"));
        append("2026-12-14", "{\"time\":\"2026-12-14T09:01:10.000+01:00\",\"kind\":\"reply\",\"celsius\":2\n");
        temp(at(14, 9, 2) + 1s, acm0, 27.0);
        append(linkRecord(source, at(14, 9, 3), acm0, LinkEvent::Lost, "hung up"));
    }
    fs::path dayFile(const std::string& day) const { return dir.path() / (day + ".jsonl"); }
    DaySummary fresh(const std::string& day) {
        const std::optional<FileStamp> stamp = stampOf(dayFile(day));
        EXPECT_TRUE(stamp);
        std::optional<DaySummary> s = summarizeDay(dayFile(day), day, *stamp);
        EXPECT_TRUE(s);
        return *s;
    }
    const DeviceSummary* device(const DaySummary& s, const std::string& port) {
        for (const DeviceSummary& d : s.devices)
            if (d.port == port) return &d;
        return nullptr;
    }
};

TEST_F(SummaryTest, PerDeviceAndMinuteTheReadingsExtremesAndTheMarkers) {
    writeDay();
    const DaySummary s = fresh("2026-12-14");
    EXPECT_EQ(s.damaged, 1u);
    ASSERT_EQ(s.devices.size(), 2u);
    const DeviceSummary* a = device(s, "/dev/ttyACM0");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->serial, "A1");
    ASSERT_EQ(a->minutes.size(), 2u);
    const Minute& m = a->minutes[0];
    EXPECT_EQ(m.start * 1s, at(14, 9, 0).time_since_epoch());
    EXPECT_EQ(m.count, 4u);
    EXPECT_EQ(m.outOfRange, 1u);
    EXPECT_EQ(std::tuple(m.first, m.firstAt, m.min, m.minAt, m.max, m.maxAt, m.last, m.lastAt, m.gapAt),
              std::tuple(25.0, 2000, 24.0, 20000, 26.5, 50000, 25.5, 58000, 40000));
    EXPECT_EQ(a->minutes[1].count, 1u);
    ASSERT_EQ(a->markers.size(), 2u) << "the test that did not go out is no marker";
    EXPECT_EQ(a->markers[0].kind, MarkerKind::ResetTest);
    EXPECT_EQ(a->markers[1].kind, MarkerKind::Lost);
    const DeviceSummary* b = device(s, "/dev/ttyACM1");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->serial, std::nullopt);
    EXPECT_EQ(b->minutes.size(), 1u);

    // As the trend draws a minute: real readings in time order, the gap among them.
    std::vector<std::pair<std::chrono::milliseconds, std::optional<double>>> drawn;
    for (const Reading& r : readingsOf(m))
        drawn.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(r.time - at(14, 9, 0)), r.celsius);
    using P = decltype(drawn)::value_type;
    EXPECT_EQ(drawn, (std::vector<P>{{2s, 25.0}, {20s, 24.0}, {40s, std::nullopt}, {50s, 26.5}, {58s, 25.5}}));

    // Its text reads back the same.
    const ParsedSummary back = parseSummary(summaryText(s), s.day, s.stamp);
    ASSERT_EQ(back.check, SummaryCheck::Good);
    EXPECT_EQ(back.summary->devices[0].minutes, s.devices[0].minutes);
    EXPECT_EQ(back.summary->devices[0].markers.size(), 2u);
    EXPECT_EQ(back.summary->devices[0].markers[1].time, at(14, 9, 3));
}

// What the cache holds decides: a good summary is used as it is (even one
// that no longer agrees with the file's text, which only its stamp could
// tell); anything else is made again from the day file and stored, with one
// line for a damaged or foreign one.
TEST_F(SummaryTest, ACachedSummaryIsUsedWhileGoodAndMadeAgainOtherwise) {
    writeDay();
    const std::string day = "2026-12-14";
    const DaySummary made = fresh(day);
    const std::string good = summaryText(made);
    DaySummary planted = made;
    planted.devices[0].minutes[0].count = 999;
    std::string otherVersion = good;
    otherVersion.replace(otherVersion.find("\"version\":1"), 11, "\"version\":7");
    DaySummary staleOne = made;
    staleOne.stamp.size -= 1;
    struct Case {
        const char* name;
        std::optional<std::string> cached;  // none: no file
        std::uint32_t wantCount;            // the first minute's count that comes back
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 4, 0},
        {"good", summaryText(planted), 999, 0},
        {"stale", summaryText(staleOne), 4, 0},
        {"truncated", good.substr(0, good.size() / 2), 4, 1},
        {"its end line cut", good.substr(0, good.rfind("{\"end\"")), 4, 1},
        {"garbage", "\x89PNG\r\n\x1a\n garbage", 4, 1},
        {"empty", "", 4, 1},
        {"another version", otherVersion, 4, 1},
        {"another day's", summaryText(DaySummary{"2026-12-13", made.stamp, 0, made.devices}), 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cache);
        reported.clear();
        if (c.cached) {
            fs::create_directories(cache);
            std::ofstream(cache / summaryFileName(day), std::ios::binary) << *c.cached;
        }
        const std::optional<DaySummary> s = daySummary(dir.path(), cache, day, report);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->devices[0].minutes[0].count, c.wantCount);
        EXPECT_EQ(reported.size(), c.lines);
        // What the cache holds now is good for the day file.
        std::ifstream in(cache / summaryFileName(day), std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(parseSummary(now, day, *stampOf(dayFile(day))).check, SummaryCheck::Good);
        EXPECT_EQ(std::distance(fs::directory_iterator(cache), {}), 1) << "no part file left";
    }
    // Without a cache folder, made every time and kept nowhere.
    fs::remove_all(cache);
    EXPECT_TRUE(daySummary(dir.path(), {}, day, report));
    EXPECT_FALSE(fs::exists(cache));
    // A day file that is gone: nothing.
    EXPECT_FALSE(daySummary(dir.path(), cache, "2026-12-01", report));
}

// A writer may be appending while the file is read: only the whole lines
// of the size it had are read, a line still being written is no damage.
TEST_F(SummaryTest, ADayFileThatChangesUnderTheReaderIsReadToItsLastWholeLine) {
    temp(at(14, 9, 0), acm0, 20.0);
    temp(at(14, 9, 1), acm0, 21.0);
    const std::string day = "2026-12-14";
    const FileStamp twoLines = *stampOf(dayFile(day));
    append(day,
           "{\"time\":\"2026-12-14T09:02:00.000+01:00\",\"program\":\"tarnlink\",\"kind\":\"reply\",\"celsius\":2");
    const FileStamp partial = *stampOf(dayFile(day));
    std::optional<DaySummary> s = summarizeDay(dayFile(day), day, partial);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->damaged, 0u);
    EXPECT_EQ(s->devices.at(0).minutes.size(), 2u);
    // The line is finished and more come after the size was taken: read as it was.
    append(day, "2.0}\n");
    temp(at(14, 9, 3), acm0, 23.0);
    s = summarizeDay(dayFile(day), day, twoLines);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->devices.at(0).minutes.size(), 2u);
    EXPECT_EQ(s->stamp, twoLines);
    // A summary of the file as it was is stale now.
    EXPECT_EQ(parseSummary(summaryText(*s), day, *stampOf(dayFile(day))).check, SummaryCheck::Stale);
}

// The whole span: earlier days from their summaries, the current day's file
// itself; only the device asked for; its newest readings as they are, the
// minutes standing for those that went.
TEST_F(SummaryTest, TheWholeSpanFromSummariesAndTheCurrentDay) {
    writeDay();
    temp(at(15, 10, 0), acm0, 19.0);
    for (int i = 0; i < 10; ++i) temp(at(16, 8, i) + 5s, acm0, 20.0 + i);
    temp(at(16, 8, 3), acm1, 40.0);
    append(sentRecord(source, at(16, 8, 5), acm0, "power", {}));

    const TrendOverview o = readOverview(dir.path(), cache, "A1", "2026-12-16", 4, report);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(o.damaged, 1u);
    std::vector<std::uint32_t> counts;
    for (const Minute& m : o.minutes) counts.push_back(m.count);
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    ASSERT_EQ(o.recent.readings.size(), 4u);
    EXPECT_EQ(o.recent.readings.front().celsius, 26.0);
    EXPECT_EQ(o.recent.from, at(16, 8, 6));
    EXPECT_EQ(o.recent.readings.back().serial, "A1");
    EXPECT_EQ(o.markers.size(), 3u);
    EXPECT_EQ(o.markers.back().kind, MarkerKind::PowerTest);
    // Days that are over were summarised and kept; the current one was not.
    EXPECT_TRUE(fs::exists(cache / "2026-12-14.summary"));
    EXPECT_TRUE(fs::exists(cache / "2026-12-15.summary"));
    EXPECT_FALSE(fs::exists(cache / "2026-12-16.summary"));
    // Early in a day the newest readings are the last hour of the day before.
    const TrendOverview early = readOverview(dir.path(), cache, "A1", "2026-12-17", 20, report);
    EXPECT_EQ(early.minutes.size(), 13u);
    EXPECT_EQ(early.recent.readings.size(), 10u);
    EXPECT_EQ(early.recent.from, at(16, 8, 0));
    EXPECT_TRUE(fs::exists(cache / "2026-12-16.summary"));
    // A summary whose day file went goes too.
    fs::remove(dayFile("2026-12-15"));
    const TrendOverview again = readOverview(dir.path(), cache, "/dev/ttyACM1", "2026-12-16", 4, report);
    EXPECT_FALSE(fs::exists(cache / "2026-12-15.summary"));
    EXPECT_EQ(again.minutes.size(), 2u);
    EXPECT_EQ(again.recent.readings.size(), 2u) << "the last hour of the newest day before, and today's";
}

TEST_F(SummaryTest, ReadingsOutOfOrderAndMinutesOfTwoFilesCombine) {
    std::vector<Minute> a;
    fold(a, at(14, 9, 1) + 10s, 20.0);
    fold(a, at(14, 9, 0) + 30s, 22.0);  // a clock set back
    fold(a, at(14, 9, 1) + 5s, 18.0);
    fold(a, at(14, 9, 1) + 50s, std::nullopt);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(std::tuple(a[1].first, a[1].firstAt, a[1].min, a[1].last, a[1].lastAt, a[1].outOfRange),
              std::tuple(18.0, 5000, 18.0, 20.0, 10000, 1u));
    std::vector<Minute> b;
    fold(b, at(14, 9, 1) + 1s, 30.0);
    fold(b, at(14, 9, 2), 31.0);
    merge(a, b);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(std::tuple(a[1].count, a[1].first, a[1].firstAt, a[1].max, a[1].last),
              std::tuple(3u, 30.0, 1000, 30.0, 20.0));
}

TEST_F(SummaryTest, RetentionRemovesADaysSummaryWithItsFile) {
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> before = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", cache.string().c_str(), 1);
    const fs::path summaries = summaryFolder(dir.path());
    EXPECT_EQ(summaries.parent_path().parent_path(), cache / "tarnlink");
    EXPECT_NE(summaryFolder(dir.path() / "other"), summaries) << "another journal, other summaries";
    fs::create_directories(summaries);
    for (const char* day : {"2026-08-01", "2026-12-14"}) {
        append(day, "{}\n");
        std::ofstream(summaries / summaryFileName(day)) << "x";
    }
    const std::vector<std::string> removed = prune(dir.path(), at(14, 12, 0), "2026-12-14");
    if (before) ::setenv("XDG_CACHE_HOME", before->c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(removed, (std::vector<std::string>{"2026-08-01.jsonl"}));
    EXPECT_FALSE(fs::exists(summaries / "2026-08-01.summary"));
    EXPECT_TRUE(fs::exists(summaries / "2026-12-14.summary"));
}

}  // namespace
}  // namespace tarnlink::journal
