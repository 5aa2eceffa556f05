// The trend view's data, headless: the journal read off the GUI thread and
// this run's readings merged once, other devices left out, a new device read
// anew, the last device before any connection; and the export's files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <thread>

#include "journal/folder.h"
#include "monitor_fixture.h"
#include "journal/record.h"
#include "scratch_dir.h"
#include "slip/packet.h"
#include "tarnlink/trend_export.h"
#include "tarnlink/trend_view.h"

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
    tk::App app{APP_ID, dir.path() / "preferences.json"};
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
    write(journal::linkRecord({"tarnlink", 7, "0707070707070707"}, now - 6min, A, journal::LinkEvent::Lost, "hang-up"), now - 6min);
    stored(now - 300ms, A, 22.0);  // this run's first reading, written already

    TrendView v(app, journal);
    v.connected(A.port, *A.serial);
    v.reply(tempReply(22.0), {}, journal::Clock::now());
    v.show({400, 200});
    EXPECT_TRUE(v.shown());
    EXPECT_TRUE(v.loading()) << "the journal is read off the GUI thread";
    v.reply(tempReply(23.0), {}, journal::Clock::now());  // while the read runs
    ASSERT_TRUE(settle(v));

    EXPECT_EQ(values(*v.chart()), (std::vector<std::optional<double>>{20.0, std::nullopt, 21.0, 22.0, 23.0}));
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
    EXPECT_EQ(v.shownReadings().back().time, handled) << "at the time the journal records the reply, as an export shows it";

    // Another device: its own readings only, read anew.
    v.connected(B.port, *B.serial);
    ASSERT_TRUE(settle(v));
    EXPECT_EQ(values(*v.chart()), (std::vector<std::optional<double>>{30.0}));
    EXPECT_TRUE(v.chart()->markers().empty());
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

// The window: the menu item switches the panel's area to the chart and back;
// Esc and a click on the light switch back; the window keeps its size.
TEST_F(MonitorTest, TheTrendTakesThePanelsAreaAndEscOrTheLightBringTheRepliesBack) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    tk::Window& w = *mon->myWindow;
    w.layout();
    const tk::Vec2 size = w.size(), gridAt = mon->gridText->position(), gridSize = mon->gridText->size();
    const auto item = [&](const std::string& label) {
        for (const tk::MenuItem& i : mon->menu->items())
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
        EXPECT_TRUE(inLayout(*mon->trend->chart()));
        EXPECT_EQ(mon->trend->chart()->position(), gridAt);
        EXPECT_EQ(mon->trend->chart()->size().y, gridSize.y);
        EXPECT_EQ(w.size(), size) << "the window keeps its size";
        EXPECT_TRUE(w.shortcut(tk::Shortcut::PageUp)) << "the hidden panel's keys do nothing";
        if (round == 0) item("Temperature trend")();
        if (round == 1) {
            EXPECT_TRUE(w.shortcut(tk::Shortcut::Escape));
        }
        if (round == 2) mon->btnAct->tap();
        EXPECT_FALSE(mon->trendShown());
        w.layout();
        EXPECT_TRUE(inLayout(*mon->gridText));
        EXPECT_EQ(w.size(), size);
    }
    mon->btnAct->tap();  // with the panel shown, the light does nothing
    EXPECT_FALSE(mon->trendShown());
}

}  // namespace
}  // namespace tarnlink
