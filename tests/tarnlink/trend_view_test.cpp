// The trend view's data, headless: the journal read off the GUI thread and
// this run's readings merged once, other devices left out, a new device read
// anew, the last device before any connection; and the export's files.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "journal/folder.h"
#include "journal/record.h"
#include "journal/summary.h"
#include "monitor_fixture.h"
#include "scratch_dir.h"
#include "slip/packet.h"
#include "tarnlink/trend_export.h"
#include "tarnlink/trend_view.h"
#include "zone.h"

namespace tarnlink {
namespace {

using journal::Clock;
using namespace std::chrono_literals;
using test::MonitorTest;

const journal::Device A{"/dev/ttyACM0", "A1"};
const journal::Device B{"/dev/ttyACM1", "B2"};

class TrendViewTest : public testing::Test {
protected:
    test::ScratchDir dir;
    tk::App app{APP_ID};
    std::filesystem::path journal = dir.path() / "journal";
    Clock::time_point now = Clock::now();

    void SetUp() override { std::filesystem::create_directories(journal); }

    void write(const journal::Json& record, Clock::time_point t) {
        std::ofstream(journal / journal::dayFileName(journal::localDay(t)), std::ios::app) << journal::lineOf(record);
    }
    void stored(Clock::time_point t, const journal::Device& d, std::optional<double> celsius) {
        journal::Reply r;
        r.code = CMD_TEMPERATURE;
        r.name = "temp";
        r.temperature = true;
        r.celsius = celsius;
        write(journal::replyRecord({"tarnlink", 7, "0707070707070707"}, t, d, r), t);
    }
    static Bytes tempReply(double celsius) {
        const auto raw = static_cast<std::uint16_t>(2730 + celsius * 10 + 0.5);
        return {CMD_TEMPERATURE, static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(raw >> 8)};
    }
    // Runs what the read posted, until it has ended.
    bool settle(TrendView& v) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            app.runPosted();
            if (!v.loading()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    static std::vector<std::optional<double>> values(const tk::Chart& c) {
        std::vector<std::optional<double>> out;
        for (const tk::ChartPoint& p : c.series()) out.push_back(p.value);
        return out;
    }
    static std::vector<std::string> labels(const tk::Chart& c) {
        std::vector<std::string> out;
        for (const tk::ChartMarker& m : c.markers()) out.push_back(m.label);
        return out;
    }
};

TEST_F(TrendViewTest, TheJournalAndThisRunOnceEachOfTheDeviceOnly) {
    stored(now - 10min, A, 20.0);
    stored(now - 9min, A, std::nullopt);  // out of range: a gap
    write(journal::sentRecord({"tarnlink", 7, "0707070707070707"}, now - 8min - 30s, A, "reset", {}), now - 8min - 30s);
    stored(now - 8min, A, 21.0);
    stored(now - 7min, B, 30.0);
    write(journal::linkRecord({"tarnlink", 7, "0707070707070707"}, now - 6min, A, journal::LinkEvent::Lost, "hang-up"),
          now - 6min);
    stored(now - 300ms, A, 22.0);  // this run's first reading, written already

    TrendView v(app, journal);
    v.connected(A.port, *A.serial);
    v.reply(tempReply(22.0), {}, journal::Clock::now());
    v.show({400, 200});
    EXPECT_TRUE(v.shown());
    EXPECT_TRUE(v.loading()) << "the journal is read off the GUI thread";
    v.reply(tempReply(23.0), {}, journal::Clock::now());  // while the read runs
    ASSERT_TRUE(settle(v));

    // The loss breaks the line between 21 and 22 (a gap point); the reset
    // test lies next to the out-of-range reading, a break already.
    EXPECT_EQ(values(*v.chart()),
              (std::vector<std::optional<double>>{20.0, std::nullopt, 21.0, std::nullopt, 22.0, 23.0}));
    EXPECT_EQ(labels(*v.chart()), (std::vector<std::string>{"Reset test", "Lost"}));
    EXPECT_EQ(v.chart()->minSize(), (tk::Vec2{400, 200}));

    // Live: a reading appends, a reset test and a loss and return mark.
    v.sent(Bytes{CMD_RESET_TEST}, ADDR_CMD, serial::IoResult{1, {}});
    v.disconnected(A.port, DownReason::Lost, "hang-up");
    v.reconnected("/dev/ttyACM5", A.port, *A.serial);
    const journal::Clock::time_point handled = journal::Clock::now();
    v.reply(tempReply(24.5), {}, handled);
    EXPECT_EQ(values(*v.chart()).back(), 24.5);
    EXPECT_EQ(labels(*v.chart()), (std::vector<std::string>{"Reset test", "Lost", "Reset test", "Lost", "Returned"}));
    EXPECT_EQ(v.shownReadings().size(), 6u);
    EXPECT_EQ(v.shownReadings().back().port, "/dev/ttyACM5") << "the same device at another port";
    EXPECT_EQ(v.shownReadings().back().time, handled)
        << "at the time the journal records the reply, as an export shows it";

    // Another device: its own readings only, read anew.
    v.connected(B.port, *B.serial);
    ASSERT_TRUE(settle(v));
    EXPECT_EQ(values(*v.chart()), (std::vector<std::optional<double>>{30.0}));
    EXPECT_TRUE(v.chart()->markers().empty());
}

// Where the line breaks, as the chart gets its points: readings missing for
// more than twice the sampling interval while sampling ran, and across any
// marker; with sampling off, or before this run's first choice, at markers
// alone; nothing added next to an out-of-range reading.
TEST(TrendGapsTest, TheLineBreaksWhereReadingsAreMissingOrAcrossAMarker) {
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(490'000);  // late 2025
    auto at = [&](int s) { return t0 + std::chrono::seconds(s); };
    struct Case {
        const char* name;
        std::vector<int> times;  // a reading each, 20 °C
        std::vector<int> outOfRange;
        std::vector<std::pair<int, journal::MarkerKind>> markers;
        std::vector<std::pair<int, int>> sampling;  // chosen at, seconds (0: off)
        const char* want;                           // v: a value, -: a break
    };
    using K = journal::MarkerKind;
    const std::vector<Case> cases = {
        {"every 2 s with a minute missing", {0, 2, 4, 64, 66}, {}, {}, {{-10, 2}}, "vvv-vv"},
        {"the same with sampling off", {0, 2, 4, 64, 66}, {}, {}, {{-10, 0}}, "vvvvv"},
        {"the same before this run's first choice", {0, 2, 4, 64, 66}, {}, {}, {{100, 2}}, "vvvvv"},
        {"no choice at all", {0, 2, 4, 64, 66}, {}, {}, {}, "vvvvv"},
        {"off for a while in between", {0, 2, 4, 64, 66}, {}, {}, {{-10, 2}, {10, 0}, {50, 2}}, "vvvvv"},
        {"just twice the interval", {0, 4, 8}, {}, {}, {{-10, 2}}, "vvv"},
        {"a longer interval before a shorter one", {0, 60, 90, 92, 100}, {}, {}, {{-10, 60}, {70, 2}}, "vvvv-v"},
        {"a loss and return between readings asked for",
         {0, 30},
         {},
         {{10, K::Lost}, {20, K::Returned}},
         {{-10, 0}},
         "v-v"},
        {"a reset test between sampled readings", {0, 2, 4, 6}, {}, {{3, K::ResetTest}}, {{-10, 2}}, "vv-vv"},
        {"a marker before the first reading", {0, 2}, {}, {{-5, K::Lost}}, {}, "vv"},
        {"a gap next to an out-of-range reading", {0, 2, 4, 64}, {4}, {{30, K::Lost}}, {{-10, 2}}, "vv-v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<journal::Reading> readings;
        for (int t : c.times) {
            const bool out = std::find(c.outOfRange.begin(), c.outOfRange.end(), t) != c.outOfRange.end();
            readings.push_back({at(t), out ? std::nullopt : std::optional<double>(20.0), A.port, A.serial});
        }
        std::vector<journal::Marker> markers;
        for (const auto& [t, kind] : c.markers) markers.push_back({at(t), kind});
        std::vector<SamplingSince> sampling;
        for (const auto& [t, every] : c.sampling) sampling.push_back({at(t), std::chrono::seconds(every)});
        const std::vector<tk::ChartPoint> points = chartPoints(readings, markers, sampling);
        std::string shape;
        for (const tk::ChartPoint& p : points) shape += p.value ? 'v' : '-';
        EXPECT_EQ(shape, c.want);
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(), [](auto& a, auto& b) { return a.t < b.t; }));
        for (std::size_t i = 1; i + 1 < points.size(); ++i)
            EXPECT_TRUE(points[i].value || (points[i - 1].t < points[i].t && points[i].t < points[i + 1].t)) << i;
    }
}

// The same breaks as readings and markers come in, and after the journal's
// read: a minute missing while sampling every 2 s, then a loss with
// sampling off.
TEST_F(TrendViewTest, TheLineBreaksAsReadingsComeIn) {
    const Clock::time_point t0 = now - 10min;
    TrendView v(app, journal);
    v.sampling(2s, t0 - 1s);
    v.connected(A.port, *A.serial);
    for (auto after : {1s, 3s, 5s, 65s}) v.reply(tempReply(20.0), {}, t0 + after);
    v.sampling(0s, now - 1min);
    v.disconnected(A.port, DownReason::Lost, "hang-up");
    v.reconnected(A.port, A.port, *A.serial);
    v.reply(tempReply(21.0), {}, Clock::now() + 1s);
    const std::vector<std::optional<double>> want{20.0, 20.0, 20.0, std::nullopt, 20.0, std::nullopt, 21.0};
    EXPECT_EQ(values(*v.chart()), want);
    // The journal read (of none of them) rebuilds the points the same.
    v.show({400, 200});
    ASSERT_TRUE(settle(v));
    EXPECT_EQ(values(*v.chart()), want);
}

TEST_F(TrendViewTest, BeforeAnyConnectionTheLastDeviceIsShown) {
    stored(now - 5min, B, 30.0);
    stored(now - 4min, A, 20.0);
    stored(now - 3min, A, 21.0);
    TrendView v(app, journal);
    v.show({300, 150});
    ASSERT_TRUE(settle(v));
    ASSERT_TRUE(v.device());
    EXPECT_EQ(v.device()->serial, A.serial);
    EXPECT_EQ(values(*v.chart()), (std::vector<std::optional<double>>{20.0, 21.0}));
    // Without a journal (--no-journal): nothing to show, nothing read.
    TrendView none(app, {});
    none.show({300, 150});
    ASSERT_TRUE(settle(none));
    EXPECT_TRUE(none.chart()->series().empty());
}

// Three days of sampling every 2 s in a running window: the chart's points
// and the readings held stay bounded per minute, and the extremes of the
// readings are those the chart shows.
TEST_F(TrendViewTest, ARunOfDaysHoldsMinutesNotReadings) {
    TrendView v(app, {});
    v.show({800, 300});
    ASSERT_TRUE(settle(v));
    const Clock::time_point t0 = std::chrono::floor<std::chrono::minutes>(now - 72h);
    v.sampling(2s, t0 - 1s);
    v.connected(A.port, *A.serial);
    constexpr int N = 3 * 24 * 1800;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < N; ++i) {
        // A slow swing with a spike now and then, in tenths.
        const double c = std::round((40 + 10 * std::sin(i / 5000.0) + (i % 9973 == 0 ? 20 : 0)) * 10) / 10;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        v.reply(tempReply(c), {}, t0 + 2s * i);
    }
    const std::size_t minutes = N / 30;
    EXPECT_LE(v.chart()->series().size(), 4 * minutes + TrendView::RECENT_KEPT * 5 / 4)
        << "four points a minute and the newest readings, not " << N;
    EXPECT_LE(v.shownReadings().size(), TrendView::RECENT_KEPT);
    v.chart()->place({0, 0}, {800, 300});
    const tk::Chart::Summary sum = v.chart()->summary();
    EXPECT_NEAR(*sum.min, lo, 0.01);
    EXPECT_NEAR(*sum.max, hi, 0.01);
    EXPECT_NEAR(*sum.last, v.shownReadings().back().celsius.value(), 0.01);
}

// Three weeks of sampling every 2 s in a running window (907,200 readings,
// 30,240 minutes): the minutes of the last two days stay, older ones are
// held as hours, so the buckets stay within two days of minutes and three
// weeks of hours, the chart's points within four a bucket and the newest
// readings; the extremes are still those of the readings.
TEST_F(TrendViewTest, ThreeWeeksHoldTwoDaysOfMinutesAndHoursBeforeThem) {
    TrendView v(app, {});
    v.show({800, 300});
    ASSERT_TRUE(settle(v));
    const Clock::time_point t0 = std::chrono::floor<std::chrono::minutes>(now - 21 * 24h);
    v.sampling(2s, t0 - 1s);
    v.connected(A.port, *A.serial);
    constexpr int N = 21 * 24 * 1800;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < N; ++i) {
        // A daily swing with a spike now and then, the highest in the first week.
        const double c = std::round((40 + 10 * std::sin(i / 7000.0) +
                                     (i == 123457     ? 30
                                      : i % 9973 == 0 ? 20
                                                      : 0)) *
                                    10) /
                         10;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        v.reply(tempReply(c), {}, t0 + 2s * i);
    }
    // Its edge on a whole hour: up to an hour more of minutes.
    constexpr std::size_t buckets = 49 * 60 + 21 * 24 + 2;
    EXPECT_LE(v.heldBuckets(), buckets) << "not " << N / 30 << " minutes";
    EXPECT_LE(v.chart()->series().size(), 4 * buckets + TrendView::RECENT_KEPT * 5 / 4);
    EXPECT_LE(v.shownReadings().size(), TrendView::RECENT_KEPT);
    v.chart()->place({0, 0}, {800, 300});
    const tk::Chart::Summary sum = v.chart()->summary();
    EXPECT_NEAR(*sum.min, lo, 0.01);
    EXPECT_NEAR(*sum.max, hi, 0.01) << "the first week's spike, inside an hour";
    EXPECT_NEAR(*sum.last, v.shownReadings().back().celsius.value(), 0.01);
}

// Six hours of readings five days ago, one a day ago and one now: the old
// ones are held as hours; zoomed in to a few hours of them, their minutes
// are read back from the day's summary on a thread of the view's own; out
// again, they go.
TEST_F(TrendViewTest, ZoomedInWhereHoursAreHeldTheMinutesComeFromTheJournal) {
    const Clock::time_point t0 = std::chrono::floor<std::chrono::hours>(now - 5 * 24h);
    constexpr int N = 6 * 180;  // six hours every 20 s
    for (int i = 0; i < N; ++i) stored(t0 + 20s * i, A, 20.0 + (i % 30) / 10.0);
    stored(now - 24h, A, 25.0);  // the newest day's last hour, held as it is
    stored(now - 1min, A, 25.0);
    TrendView v(app, journal, dir.path() / "summaries");
    v.show({800, 300});
    ASSERT_TRUE(settle(v));
    v.chart()->place({0, 0}, {800, 300});
    EXPECT_LE(v.heldBuckets(), 8u) << "hours, not 360 minutes";
    const std::size_t far = v.chart()->series().size();
    EXPECT_LE(far, 4u * 8 + 4);

    const double mid = std::chrono::duration<double>((t0 + 3h).time_since_epoch()).count();
    for (int i = 0; i < 60 && v.chart()->shownSpan().to - v.chart()->shownSpan().from > 5 * 3600; ++i)
        v.chart()->zoom(v.chart()->xOf(mid), 1);
    const tk::Chart::Span span = v.chart()->shownSpan();
    ASSERT_GT(span.to - span.from, 2 * 3600) << "wider than the readings' close look";
    ASSERT_LE(span.to - span.from, 5 * 3600);
    EXPECT_TRUE(v.readingMinutes());
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (v.readingMinutes() && std::chrono::steady_clock::now() < end) {
        app.runPosted();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(v.readingMinutes());
    EXPECT_GE(v.chart()->series().size(), 2u * 360) << "the six hours' minutes, each its first and last at least";
    EXPECT_EQ(v.heldBuckets(), 8u) << "the series itself holds hours still";

    v.chart()->showAll();
    EXPECT_EQ(v.chart()->series().size(), far) << "out again, the hours show it";
}

// The days before today come from their summaries (made once, kept in the
// cache folder); zoomed in to a couple of hours, the span's readings are
// read back from the journal; Home lets them go. The export's CSV holds
// every reading of the span, from the journal and this run.
TEST_F(TrendViewTest, ZoomedInTheSpansReadingsComeFromTheJournal) {
    const Clock::time_point t0 = std::chrono::floor<std::chrono::minutes>(now - 48h);
    constexpr int N = 3 * 1800;  // three hours every 2 s
    for (int i = 0; i < N; ++i) stored(t0 + 2s * i, A, 20.0 + (i % 100) / 10.0);
    // A day later one more: the newest day's last hour, held as it is, is that one.
    stored(now - 24h, A, 25.0);
    const std::filesystem::path cache = dir.path() / "summaries";
    TrendView v(app, journal, cache);
    v.show({800, 300});
    ASSERT_TRUE(settle(v));
    v.chart()->place({0, 0}, {800, 300});
    EXPECT_TRUE(std::filesystem::exists(cache / journal::summaryFileName(journal::localDay(t0))));
    const std::size_t far = v.chart()->series().size();
    EXPECT_LE(far, 4u * 180 + 8) << "minutes, not readings";
    EXPECT_FALSE(v.readingClose());

    auto settleClose = [&] {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            app.runPosted();
            if (!v.readingClose()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    // An hour or so around the middle of the three.
    v.chart()->zoom(v.chart()->xOf(std::chrono::duration<double>((t0 + 90min).time_since_epoch()).count()), 14);
    const tk::Chart::Span span = v.chart()->shownSpan();
    ASSERT_LE(span.to - span.from, 2 * 3600);
    EXPECT_TRUE(v.readingClose()) << "read on a thread of the view's own";
    ASSERT_TRUE(settleClose());
    std::size_t inSpan = 0;
    for (int i = 0; i < N; ++i) {
        const double t = std::chrono::duration<double>((t0 + 2s * i).time_since_epoch()).count();
        inSpan += t >= span.from && t <= span.to;
    }
    EXPECT_EQ(v.shownReadings().size(), inSpan);
    EXPECT_GT(v.chart()->series().size(), inSpan) << "every reading of the span is a point";
    // A small pan stays inside what was read.
    v.chart()->pan(20);
    EXPECT_FALSE(v.readingClose());

    v.chart()->showAll();
    EXPECT_EQ(v.chart()->series().size(), far) << "out again, the minutes show it";
    EXPECT_EQ(v.shownReadings().size(), 1u) << "the newest alone";

    // This run's reading, which the journal does not hold, is in the export too.
    v.connected(A.port, *A.serial);
    v.reply(tempReply(33.3), {}, now);
    const std::string csv = v.shownCsv()();
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), N + 3) << "the header, the journal's and this run's";
    EXPECT_NE(csv.find(",33.3,/dev/ttyACM0,A1\r\n"), std::string::npos);
}

TEST(TrendExportTest, BothFilesUnderOneNameNeverReplacedAndFailuresSaySo) {
    test::ScratchDir dir;
    const std::vector<std::uint8_t> png(3000, 0x89);
    const std::string csv = "time,celsius,port,serial\r\n";
    const std::time_t at = 1'800'000'000;

    const SavedTrend first = saveTrend(dir.path(), at, png, csv);
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.png.parent_path(), dir.path());
    EXPECT_EQ(first.png.stem(), first.csv.stem());
    EXPECT_EQ(first.png.extension(), ".png");
    EXPECT_EQ(std::filesystem::file_size(first.png), png.size());
    EXPECT_EQ(std::filesystem::file_size(first.csv), csv.size());
    const SavedTrend second = saveTrend(dir.path(), at, png, csv);
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(second.png.stem().string(), first.png.stem().string() + "-2") << "the first pair is kept";

    const SavedTrend missing = saveTrend(dir.path() / "gone", at, png, csv);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;

    // A full disk, as a file size limit (root ignores permission bits): the
    // PNG does not fit, and no part of it stays.
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    const SavedTrend full = saveTrend(dir.path(), at + 1, png, csv);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(full.error.find("File too large"), std::string::npos) << full.error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
}

// Without xdg-user-dir the export goes to the home folder, found by the same
// rule as the preferences' and the journal's folders: $HOME, else the password
// database's home, never the folder the program was started in.
TEST(TrendExportTest, WithoutAPicturesFolderTheHomeFolderHoldsTheExport) {
    test::ScratchDir dir;
    const std::filesystem::path home = dir.path() / "home", started = dir.path() / "started";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(started);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldHomeVar = std::getenv("HOME");
    const std::string oldHome = oldHomeVar ? oldHomeVar : "";
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(started);
    ::setenv("PATH", dir.path().c_str(), 1);  // no xdg-user-dir to ask

    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(picturesFolder(), home);
    ::unsetenv("HOME");
    const passwd* pw = ::getpwuid(::getuid());
    const std::filesystem::path fromPasswd = pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
    const std::filesystem::path withoutHome = picturesFolder();

    std::filesystem::current_path(oldCwd);
    ::setenv("PATH", oldPath.c_str(), 1);
    if (oldHomeVar) ::setenv("HOME", oldHome.c_str(), 1);
    if (fromPasswd.empty()) GTEST_SKIP() << "a user the password database does not know";
    EXPECT_EQ(withoutHome, fromPasswd);
}

// The texts of a PNG file's tEXt and iTXt chunks, each checked against its CRC.
std::vector<std::pair<std::string, std::string>> pngTexts(const std::vector<std::uint8_t>& png) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    auto crc = [](const std::uint8_t* p, std::size_t n) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t n = u32(at);
        EXPECT_LE(at + 12 + n, png.size());
        if (at + 12 + n > png.size()) break;
        EXPECT_EQ(u32(at + 8 + n), crc(png.data() + at + 4, n + 4)) << "chunk at " << at;
        const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
        const std::string data(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + n));
        const std::size_t k = data.find('\0');
        if (type == "tEXt") out.emplace_back(data.substr(0, k), data.substr(k + 1));
        // iTXt: keyword, flag, method, language tag, translated keyword.
        if (type == "iTXt")
            out.emplace_back(data.substr(0, k), data.substr(data.find('\0', data.find('\0', k + 3) + 1) + 1));
        at += 12 + n;
    }
    return out;
}

// The export names its device and the span's date, above the plot and in
// the PNG's own texts, which image viewers show; the image still decodes.
TEST(TrendExportTest, TheCaptionAndThePngTextsNameTheDeviceAndTheDate) {
    test::ZoneGuard zone(test::ZONE_BERLIN);
    const double from = static_cast<double>(test::localInstant(2026, 12, 17, 20, 5, 0));
    struct Case {
        std::optional<journal::Device> device;
        double to;
        const char* want;
    };
    const std::vector<Case> cases = {
        {A, from + 3600 + 8 * 60, "KOLT-4 A1 at /dev/ttyACM0, 17.12.2026 20:05:00 to 21:13:00"},
        {journal::Device{"/dev/ttyACM3", std::nullopt}, from + 600,
         "KOLT-4 at /dev/ttyACM3, 17.12.2026 20:05:00 to 20:15:00"},
        {B, from + 86400, "KOLT-4 B2 at /dev/ttyACM1, 17.12.2026 20:05:00 to 18.12.2026 20:05:00"},
        {std::nullopt, from + 10, "KOLT-4, 17.12.2026 20:05:00 to 20:05:10"},
    };
    for (const Case& c : cases) EXPECT_EQ(trendCaption(c.device, from, c.to), c.want);

    Rgba image{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 0x80)};
    const std::string caption =
        trendCaption(journal::Device{"/dev/serial/by-id/usb-K\xC3\xB6lt", "A1"}, from, from + 60);
    const PngText text = trendPngText(caption, static_cast<std::time_t>(from));
    const std::vector<std::uint8_t> png = withPngText(encodePng(image), text);
    EXPECT_EQ(pngTexts(png), text) << "non-ASCII text as iTXt, the rest as tEXt";
    EXPECT_EQ(text[1], (std::pair<std::string, std::string>{"Description", caption}));
    EXPECT_EQ(text[2].second, "2026-12-17 20:05:00 +0100");
    const Rgba back = decodePng(png);
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.pixels, image.pixels);
    // Bytes that are no PNG stay as they are.
    EXPECT_EQ(withPngText({1, 2, 3}, text), (std::vector<std::uint8_t>{1, 2, 3}));
}

// The window: the menu item switches the panel's area to the chart and back;
// Esc and a click on the light switch back; the window keeps its size.
TEST_F(MonitorTest, TheTrendTakesThePanelsAreaAndEscOrTheLightBringTheRepliesBack) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    tk::Window& w = mon->window();
    w.layout();
    const tk::Vec2 size = w.size(), gridAt = probe().panel().position(), gridSize = probe().panel().size();
    const auto item = [&](const std::string& label) {
        for (const tk::MenuItem& i : probe().commands().items())
            if (i.label == label) return i.action;
        return std::function<void()>();
    };
    ASSERT_TRUE(item("Temperature trend"));

    auto inLayout = [&](const tk::Widget& widget) {
        const auto& rows = std::static_pointer_cast<tk::Box>(w.content())->children();
        return std::static_pointer_cast<tk::Box>(rows[1])->children()[0].get() == &widget;
    };
    for (int round = 0; round < 3; ++round) {
        item("Temperature trend")();
        ASSERT_TRUE(mon->trendShown());
        w.layout();
        EXPECT_TRUE(inLayout(*probe().trend().chart()));
        EXPECT_EQ(probe().trend().chart()->position(), gridAt);
        EXPECT_EQ(probe().trend().chart()->size().y, gridSize.y);
        EXPECT_EQ(w.size(), size) << "the window keeps its size";
        EXPECT_TRUE(w.shortcut(tk::Shortcut::PageUp)) << "the hidden panel's keys do nothing";
        if (round == 0) item("Temperature trend")();
        if (round == 1) {
            EXPECT_TRUE(w.shortcut(tk::Shortcut::Escape));
        }
        if (round == 2) probe().light().tap();
        EXPECT_FALSE(mon->trendShown());
        w.layout();
        EXPECT_TRUE(inLayout(probe().panel()));
        EXPECT_EQ(w.size(), size);
    }
    probe().light().tap();  // with the panel shown, the light does nothing
    EXPECT_FALSE(mon->trendShown());
}

}  // namespace
}  // namespace tarnlink
