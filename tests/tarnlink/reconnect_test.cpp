// Following the device: the port list kept current from the device nodes, and
// a lost device reconnected when it returns, headless, against the simulator
// behind a symbolic link in a scratch folder the monitor watches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <cstring>

#include <sys/inotify.h>

#include "monitor_fixture.h"
#include "slip/packet.h"
#include "test_support.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::MonitorTest;
namespace fs = std::filesystem;

serial::PortInfo kolt4(std::string path, std::string serialNumber = "") {
    return {std::move(path), true, "0483", "A26A", std::move(serialNumber)};
}

// ------------------------------------------------------------ the monitor

// The simulator linked at dir/kolt4, listed by its link with its serial
// number while plugged in, the folder watched as the device folder.
class FollowTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        link = (dir / "kolt4").string();
        std::string error;
        ASSERT_TRUE(dev->linkAt(link, &error)) << error;
        dev->setSerialNumber("KOLT-1");
        timing = Timing{100ms, 1h, 60ms};
    }

    // Starts as main does, opening the link when `remembered`, the folder
    // followed; returns once the start-up's open has ended.
    void start(bool remembered = true, serial::PortWatch::AddWatch addWatch = {}) {
        if (remembered) writePrefs("{\"Port\":\"" + link + "\"}\n");
        build([this] {
            serial::ListResult r;
            if (!dev->hungUp()) r.ports.push_back(kolt4(dev->linkPath(), dev->serialNumber()));
            r.ports.insert(r.ports.end(), extra.begin(), extra.end());
            return r;
        });
        mon->followDevices({dir.string()}, std::move(addWatch));
        EXPECT_TRUE(pumpUntil([&] { return !mon->connection().connecting(); }, 5s));
    }

    // Clock-set frames the device received.
    std::size_t clockSets() {
        std::size_t n = 0;
        for (const sim::RxFrame& f : dev->frames())
            if (f.packet.size() > 6 && f.packet[1] == ADDR_CLOCK && f.packet[6] == 0x07) ++n;
        return n;
    }
    bool waitForClockSets(std::size_t n, std::chrono::milliseconds limit) {
        const auto end = test::Clock::now() + limit;
        while (test::Clock::now() < end) {
            app->runPosted();
            if (clockSets() >= n) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    bool connected() { return mon->connection().connected(); }
    std::size_t count(const std::string& text) {
        const std::string all = out->text();
        std::size_t n = 0;
        for (std::size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
        return n;
    }

    // Pulls the device and waits until the monitor has seen it go.
    void pull() {
        dev->hangUp();
        ASSERT_TRUE(pumpUntil([&] { return !connected(); }));
        EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (not connected)");
    }
    void comeBack(const std::string& at = "", std::chrono::milliseconds locked = 0ms) {
        std::string error;
        ASSERT_TRUE(dev->comeBack(&error, at, locked)) << error;
    }

    std::string link;
    std::vector<serial::PortInfo> extra;  // listed besides the simulator
    std::unique_ptr<test::StdoutCapture> out = std::make_unique<test::StdoutCapture>();
};

TEST_F(FollowTest, ReturnAtTheSamePathReconnectsWithinASecondAndKeepAlivesResume) {
    start();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(dev->waitForFrames(2, 1s));
    pull();
    ASSERT_TRUE(pumpUntil([&] { return count("Waiting for " + link + " to return\n") == 1; }));
    pumpFor(300ms);
    EXPECT_FALSE(connected()) << "nothing to connect to while the device is away";

    const auto back = test::Clock::now();
    comeBack();
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    EXPECT_LT(test::Clock::now() - back, 1s);
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (connected)");
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Cancel);
    EXPECT_FALSE(mon->window().dialogOpen());
    EXPECT_EQ(prefsFile(), "{\"Port\":\"" + link + "\",\"PortDevice\":\"KOLT-4 " + dev->serialNumber() + "\"}\n");

    const std::size_t before = dev->frames().size();
    EXPECT_TRUE(dev->waitForFrames(before + 2, 1s)) << "keep-alives resume";
    ASSERT_TRUE(pumpUntil([&] { return probe().light().icon() == tk::Icon::RadioFilled; })) << "and are answered";
    EXPECT_EQ(count("Reconnected to " + link + "\n"), 1u);

    // A second loss and return work the same way.
    pull();
    comeBack();
    EXPECT_TRUE(pumpUntil([&] { return connected(); }));
    EXPECT_EQ(count("Reconnected to " + link + "\n"), 2u);
}

// The device came back before the GUI thread handled its loss: the change
// of the nodes its hang-up made (the link goes first) is queued before the
// loss, and is looked at while still connected, with the return it takes in;
// so only a look when the wait begins finds it.
TEST_F(FollowTest, AReturnSeenBeforeTheLossIsHandledIsReconnected) {
    start();
    ASSERT_TRUE(connected());
    dev->hangUp();
    comeBack();
    // Unpumped meanwhile: the link's thread reports the loss, the watch the nodes' changes.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(pumpUntil([&] { return count("Reconnected to " + link + "\n") == 1; }, 3s));
    EXPECT_TRUE(connected());
    EXPECT_EQ(count("Waiting for " + link + " to return\n"), 1u);
}

// A device that has just come back (often after losing power) has a wrong
// clock: every connection, automatic or by ✓, sets it at once, although the
// clock-set's period (here an hour) has not passed.
TEST_F(FollowTest, EveryConnectionSetsTheClockWithinASecond) {
    start();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(waitForClockSets(1, 2s));
    for (std::size_t round = 2; round <= 3; ++round) {
        pull();
        comeBack();
        ASSERT_TRUE(pumpUntil([&] { return connected(); }, 2s));
        EXPECT_TRUE(waitForClockSets(round, 1s)) << "after reconnect " << round - 1;
    }
    probe().connectButton().tap();
    ASSERT_FALSE(connected());
    ASSERT_TRUE(mon->connection().awaitClosed(3s));
    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    EXPECT_TRUE(waitForClockSets(4, 1s)) << "after ✓";
    EXPECT_EQ(clockSets(), 4u) << "one per connection";
}

// inotify refused the folder (the user's watches used up): one line says so,
// and while a wait is on the ports are looked at every second, so the return
// is still found.
TEST_F(FollowTest, AFolderThatCannotBeWatchedIsPolledWhileWaiting) {
    const std::string folder = dir.string();
    start(true, [folder](int fd, const char* path, std::uint32_t mask) {
        if (std::string(path) == folder) {
            errno = ENOSPC;
            return -1;
        }
        return inotify_add_watch(fd, path, mask);
    });
    ASSERT_TRUE(connected());
    const std::string line = "Cannot follow the device nodes in " + folder + ": " + std::strerror(ENOSPC) +
                             "; looking every second while waiting\n";
    EXPECT_EQ(count(line), 1u);
    pull();
    pumpFor(300ms);
    const auto back = test::Clock::now();
    comeBack();
    ASSERT_TRUE(pumpUntil([&] { return connected(); }, 3s));
    EXPECT_LT(test::Clock::now() - back, 2500ms) << "about a second";
    EXPECT_EQ(count("Reconnected to " + link + "\n"), 1u);
    EXPECT_EQ(count(line), 1u) << "said once";
    EXPECT_EQ(count("Found port"), 1u) << "the looks while waiting print nothing";
}

// Two serial-less KOLT-4 on one bench: when the one that was lost comes back
// beside the other, the path names neither surely; one line says why.
TEST_F(FollowTest, TwoKolt4WithoutSerialNumbersAreNotTakenAndTheLineSaysWhy) {
    dev->setSerialNumber("");
    start();
    ASSERT_TRUE(connected());
    pull();
    extra.push_back(kolt4("/dev/tarnlink-other-kolt4"));
    comeBack();
    pumpFor(1500ms);
    EXPECT_FALSE(connected());
    EXPECT_EQ(count("Not reconnecting: 2 KOLT-4 without serial numbers are present; pick one\n"), 1u);
    EXPECT_EQ(count("Reconnected"), 0u);
}

// A loss the link posted does nothing once the monitor is gone, nor do its
// replies (answered keep-alives, a temperature) posted with it.
TEST_F(FollowTest, PostedChangesDoNothingOnceTheMonitorIsGone) {
    start();
    ASSERT_TRUE(connected());
    probe().commands().items()[0].action();  // Temperature
    ASSERT_TRUE(dev->waitForHandled(dev->frames().size() + 1, 2s));
    dev->hangUp();
    // Unpumped meanwhile: the link's thread posts the reply and the loss.
    std::this_thread::sleep_for(300ms);
    mon.reset();
    pumpFor(1500ms);
    EXPECT_EQ(count("lost"), 0u) << "no monitor acted on the loss";
    EXPECT_EQ(count("Waiting for"), 0u);
}

// What an observer of the link (a session journal) is told, in order, on
// the GUI thread.
class RecordingObserver : public LinkObserver {
public:
    void connected(const std::string& path, const std::string&) override { add("connected " + path); }
    void disconnected(const std::string& path, DownReason why, const std::string& cause) override {
        // The cause is the hang-up's: end of data or EIO, as the kernel has it.
        add("disconnected " + path +
            (why == DownReason::User   ? " user"
             : why == DownReason::Test ? " test"
                                       : " lost") +
            (why == DownReason::Lost && cause.empty() ? " without a cause" : ""));
    }
    void waiting(const std::string& path) override { add("waiting " + path); }
    void reconnected(const std::string& path, const std::string& lostPath, const std::string&) override {
        add("reconnected " + path + " for " + lostPath);
    }
    void sent(const Bytes& msg, std::uint8_t, const serial::IoResult& r) override {
        if (msg[0] != CMD_KEEP_ALIVE && msg[0] != 0x07)
            add(std::string("sent ") + char(msg[0]) + (r.ok() ? " ok" : " failed"));
    }
    void writeTimedOut(const Bytes& msg) override {
        if (msg[0] != CMD_KEEP_ALIVE && msg[0] != 0x07) add(std::string("timed out ") + char(msg[0]));
    }
    void damagedFrame(const Bytes& frame) override { add(frame.empty() ? "damaged, empty" : "damaged"); }
    void reply(const Bytes& msg, const Bytes& frame, std::chrono::system_clock::time_point) override {
        // Keep-alive answers come all the time, and the damage may have hit
        // one instead of the temperature's answer.
        if (msg[0] == CMD_STOP_TIMER) add(std::string("reply S") + (unpack(frame) == msg ? "" : " not its frame"));
    }
    std::vector<std::string> events;

private:
    void add(std::string e) { events.push_back(std::move(e)); }
};

TEST_F(FollowTest, AnObserverIsToldEveryLinkEventInOrder) {
    // Keep-alives only when a connection begins: the damaged frame is the temperature's answer.
    timing = Timing{1h, 1h, 60ms};
    start(false);
    auto obs = std::make_shared<RecordingObserver>();
    mon->connection().setObserver(obs);
    auto has = [&](const std::string& e) {
        return std::find(obs->events.begin(), obs->events.end(), e) != obs->events.end();
    };
    ASSERT_TRUE(probe().ports().pick(link));
    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    ASSERT_TRUE(dev->waitForHandled(2, 2s)) << "the connection's keep-alive and clock-set are answered";
    dev->damageNextChecksum();
    probe().commands().items()[0].action();  // Temperature, answered with a damaged frame
    ASSERT_TRUE(pumpUntil([&] { return has("damaged"); }));
    probe().commands().items()[4].action();  // Stop timer
    ASSERT_TRUE(pumpUntil([&] { return has("reply S"); }));
    pull();
    comeBack();
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    probe().connectButton().tap();  // ✕
    ASSERT_TRUE(mon->connection().awaitClosed(3s));
    probe().connectButton().tap();  // ✓
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    probe().commands().items()[2].action();  // Reset test
    ASSERT_TRUE(pumpUntil([&] { return has("sent R ok"); }));
    ASSERT_TRUE(mon->connection().awaitClosed(3s));
    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    ASSERT_TRUE(dev->setStalled(true));
    probe().commands().items()[5].action();  // Reinit, never taken
    ASSERT_TRUE(pumpUntil([&] { return has("timed out E"); }, serial::WRITE_TIMEOUT + 3s));
    pumpFor(100ms);
    const std::vector<std::string> want = {
        "connected " + link,
        "sent T ok",
        "damaged",
        "sent S ok",
        "reply S",
        "disconnected " + link + " lost",
        "waiting " + link,
        "reconnected " + link + " for " + link,
        "disconnected " + link + " user",
        "connected " + link,
        "sent R ok",
        "disconnected " + link + " test",
        "connected " + link,
        "sent E failed",
        "timed out E",
    };
    EXPECT_EQ(obs->events, want);
}

struct ReturnCase {
    const char* name;
    std::string lostSerial;
    std::string backSerial;
    bool extraKolt4;  // another KOLT-4 is plugged in meanwhile
    bool reconnects;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class ReturnElsewhereTest : public FollowTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnElsewhereTest, ReconnectsOnlyToTheSameDevice) {
    const ReturnCase& c = GetParam();
    dev->setSerialNumber(c.lostSerial);
    start();
    ASSERT_TRUE(connected());
    pull();
    if (c.extraKolt4) extra.push_back(kolt4("/dev/tarnlink-other-kolt4"));
    dev->setSerialNumber(c.backSerial);
    const std::string other = (dir / "kolt4-moved").string();
    comeBack(other);
    if (!c.reconnects) {
        pumpFor(1500ms);
        EXPECT_FALSE(connected());
        EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (not connected)");
        EXPECT_EQ(count("Reconnected"), 0u);
        EXPECT_EQ(count("Stopped waiting"), 0u) << "still waiting";
        return;
    }
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    EXPECT_EQ(probe().ports().shownText(), other);
    EXPECT_EQ(mon->connection().port(), other);
    // The device is remembered as it came back: a KOLT-4, with its serial number when it has one.
    const std::string serial = mon->connection().connectedSerial();
    EXPECT_EQ(prefsFile(),
              "{\"Port\":\"" + other + "\",\"PortDevice\":\"KOLT-4" + (serial.empty() ? "" : " " + serial) + "\"}\n");
    EXPECT_EQ(count("Reconnected to " + other + ", where " + link + " returned\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReturnElsewhereTest,
                         ::testing::Values(ReturnCase{"SameSerial", "KOLT-1", "KOLT-1", false, true},
                                           ReturnCase{"AnotherSerial", "KOLT-1", "KOLT-2", false, false},
                                           ReturnCase{"NoSerialOnlyKolt4", "", "", false, true},
                                           ReturnCase{"NoSerialTwoKolt4", "", "", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowTest, APermissionFailureRightAfterTheReturnIsTriedAgain) {
    // Opens happen on link threads, which this, the GUI, thread starts: they
    // take its capabilities with them.
    serial::testing::FileModesBind modes;
    if (!modes.ok()) GTEST_SKIP() << "file modes cannot bind this thread";
    start();
    ASSERT_TRUE(connected());
    pull();
    const auto back = test::Clock::now();
    comeBack("", 500ms);
    ASSERT_TRUE(pumpUntil([&] { return connected(); }, 3s));
    EXPECT_GE(test::Clock::now() - back, 500ms) << "the node refused opens until then";
    EXPECT_FALSE(mon->window().dialogOpen());
    EXPECT_EQ(count("Cannot connect"), 0u) << "a refusal inside the retry window is not reported";
    EXPECT_EQ(count("Reconnected to " + link + "\n"), 1u);
}

TEST_F(FollowTest, APermissionFailureThatLastsIsPrintedOnceAndTheWaitGoesOn) {
    serial::testing::FileModesBind modes;
    if (!modes.ok()) GTEST_SKIP() << "file modes cannot bind this thread";
    start();
    pull();
    comeBack("", 60s);
    const std::string line = "Cannot connect to " + link + ": no permission to open the port";
    ASSERT_TRUE(pumpUntil([&] { return count(line) == 1; }, ReturnWait::RETRY_WINDOW + 2s));
    pumpFor(500ms);
    EXPECT_EQ(count(line), 1u) << "retries stop when the window closes";
    EXPECT_FALSE(mon->window().dialogOpen());
    EXPECT_FALSE(connected());
    EXPECT_EQ(count("Stopped waiting"), 0u);
}

// udev grants access to a node some time after it appears; when that is
// later than the retries go on, the change of the node's mode is seen and
// the return is tried again.
TEST_F(FollowTest, APermissionGrantedAfterTheRetriesIsSeenAndConnects) {
    serial::testing::FileModesBind modes;
    if (!modes.ok()) GTEST_SKIP() << "file modes cannot bind this thread";
    start();
    pull();
    const auto locked = ReturnWait::RETRY_WINDOW + 2s;
    const auto back = test::Clock::now();
    comeBack("", locked);
    const std::string line = "Cannot connect to " + link + ": no permission to open the port";
    ASSERT_TRUE(pumpUntil([&] { return count(line) == 1; }, ReturnWait::RETRY_WINDOW + 2s))
        << "the retries end before the node's mode changes";
    EXPECT_FALSE(connected());
    ASSERT_TRUE(pumpUntil([&] { return connected(); }, locked + 5s));
    EXPECT_GE(test::Clock::now() - back, locked) << "the node refused opens until then";
    EXPECT_EQ(count("Reconnected to " + link + "\n"), 1u);
    EXPECT_EQ(count(line), 1u);
    EXPECT_FALSE(mon->window().dialogOpen());
}

enum class Ending { Disconnect, ResetTest, PowerTest, FailedStart };

struct NeverCase {
    const char* name;
    Ending how;
};

void PrintTo(const NeverCase& c, std::ostream* os) { *os << c.name; }

class NeverReconnectsTest : public FollowTest, public ::testing::WithParamInterface<NeverCase> {};

TEST_P(NeverReconnectsTest, WhatTheUserEndedStaysEnded) {
    const NeverCase& c = GetParam();
    // A start that found the port busy (one that found it missing waits for it).
    serial::OpenResult holder;
    if (c.how == Ending::FailedStart) {
        holder = serial::openPort(link);
        ASSERT_TRUE(holder.ok()) << holder.status.text;
    }
    start();
    holder = {};
    ASSERT_EQ(connected(), c.how != Ending::FailedStart);
    switch (c.how) {
    case Ending::Disconnect: probe().connectButton().tap(); break;
    case Ending::ResetTest: probe().commands().items()[2].action(); break;
    case Ending::PowerTest: probe().commands().items()[3].action(); break;
    case Ending::FailedStart: EXPECT_TRUE(mon->window().dialogOpen()); break;
    }
    EXPECT_FALSE(connected());
    // The device re-enumerates, as after a reset or power test.
    if (!dev->hungUp()) dev->hangUp();
    pumpFor(200ms);
    comeBack();
    pumpFor(1500ms);
    EXPECT_FALSE(connected());
    EXPECT_EQ(count("Waiting for"), 0u);
    EXPECT_EQ(count("Reconnected"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NeverReconnectsTest,
                         ::testing::Values(NeverCase{"Disconnect", Ending::Disconnect},
                                           NeverCase{"ResetTest", Ending::ResetTest},
                                           NeverCase{"PowerTest", Ending::PowerTest},
                                           NeverCase{"FailedStart", Ending::FailedStart}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowTest, TheUsersActionEndsTheWait) {
    struct Case {
        const char* why;
        std::function<void(Monitor&)> act;
    };
    const Case cases[] = {
        {"another port was picked", [](Monitor& m) { MonitorProbe(m).ports().pick("/dev/tarnlink-other-kolt4"); }},
        {"the user connected", [](Monitor& m) { MonitorProbe(m).connectButton().tap(); }},
        {"the user disconnected", [](Monitor& m) { MonitorProbe(m).commands().items()[2].action(); }},
    };
    extra.push_back(kolt4("/dev/tarnlink-other-kolt4"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        closeMonitor();
        if (dev->hungUp()) comeBack();
        start();
        ASSERT_TRUE(connected());
        pull();
        c.act(*mon);
        // The user's connect opens the port that is not there yet.
        EXPECT_TRUE(pumpUntil([&] { return !mon->connection().connecting(); }));
        EXPECT_EQ(count("Stopped waiting for " + link + ": " + std::string(c.why) + "\n"), 1u);
        // The connect button no longer speaks of a wait.
        EXPECT_EQ(probe().connectButton().tooltip().find("waiting"), std::string::npos)
            << probe().connectButton().tooltip();
        if (mon->window().dialogOpen()) mon->window().pressDialogOk();
        comeBack();
        pumpFor(1s);
        EXPECT_FALSE(connected());
    }
}

// A port given (or remembered) while absent stays in the list as absent and
// is connected when its device appears, as a lost one is; the given port
// wins over the remembered one.
TEST_F(FollowTest, APortAbsentAtTheStartIsShownSoAndConnectedWhenItAppears) {
    const std::string late = (dir / "kolt4-late").string();
    writePrefs("{\"Port\":\"" + link + "\"}\n");
    dev->hangUp();
    startApp();
    mon = std::make_unique<Monitor>(
        *app, *prefs,
        [this] {
            serial::ListResult r;
            if (!dev->hungUp()) r.ports.push_back(kolt4(dev->linkPath(), dev->serialNumber()));
            return r;
        },
        nullptr, fs::path(), late, timing);
    mon->layout();
    EXPECT_EQ(mon->connection().port(), late);
    ASSERT_TRUE(pumpUntil([&] { return mon->window().dialogOpen(); }));
    EXPECT_FALSE(connected());
    EXPECT_EQ(probe().ports().shownText(), late + " (absent)");
    EXPECT_EQ(mon->window().dialogMessage(), "Cannot connect\nthe port does not exist");
    mon->followDevices({dir.string()});
    ASSERT_TRUE(pumpUntil([&] { return count("Waiting for " + late + " to return\n") == 1; }));
    pumpFor(200ms);
    EXPECT_FALSE(connected());

    comeBack(late);
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    EXPECT_EQ(mon->connection().connectedPath(), late);
    EXPECT_EQ(probe().ports().shownText(), late);
    EXPECT_EQ(prefsFile(), "{\"Port\":\"" + late + "\",\"PortDevice\":\"KOLT-4 " + dev->serialNumber() + "\"}\n")
        << "remembered once connected, with its serial number";
    EXPECT_TRUE(dev->waitForFrames(1, 1s)) << "the device is fed";
}

TEST_F(FollowTest, ThePortListFollowsTheNodesAndKeepsThePick) {
    // Every tty* node of the folder is a KOLT-4.
    build([this] {
        serial::ListResult r;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with("tty")) r.ports.push_back(kolt4(e.path().string()));
        std::sort(r.ports.begin(), r.ports.end(), [](auto& a, auto& b) { return a.path < b.path; });
        return r;
    });
    mon->followDevices({dir.string()});
    EXPECT_TRUE(probe().ports().options().empty());
    const std::string acm0 = (dir / "ttyACM0").string(), acm1 = (dir / "ttyACM1").string();

    std::ofstream(acm0) << "";
    ASSERT_TRUE(pumpUntil([&] { return probe().ports().options() == std::vector<std::string>{acm0}; }));
    EXPECT_NE(out->text().find("Found port: " + acm0 + "\n"), std::string::npos);
    ASSERT_TRUE(probe().ports().pick(acm0));

    std::ofstream(acm1) << "";
    ASSERT_TRUE(pumpUntil([&] { return probe().ports().options() == std::vector<std::string>{acm0, acm1}; }));
    fs::remove(acm0);
    ASSERT_TRUE(pumpUntil([&] { return probe().ports().options() == std::vector<std::string>{acm1}; }));
    EXPECT_EQ(probe().ports().selected(), acm0) << "the pick stays";
    EXPECT_EQ(mon->connection().port(), acm0);
    fs::remove(acm1);
    ASSERT_TRUE(pumpUntil([&] { return probe().ports().options().empty(); }));
    EXPECT_NE(out->text().find("No serial ports found!\n"), std::string::npos);
    EXPECT_EQ(probe().ports().shownText(), acm0);
}

// A loss marks what the panel shows as past: the reading dim, the dim line
// saying when it was lost and that it is waited for, the list's face
// "(absent)". The return clears a "not sent" line; its first reply shows as
// any other.
TEST_F(FollowTest, ALostDevicesPanelIsMarkedAsPastUntilItsFirstReplyBack) {
    start();
    ASSERT_TRUE(connected());
    mon->command(CMD_TEMPERATURE);
    ASSERT_TRUE(pumpUntil([&] { return probe().panel().text().find(" 25.1 C") != std::string::npos; }));
    EXPECT_FALSE(probe().panel().dim());
    const PanelText reading = probe().panel().text();

    pull();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().waiting(); }));
    pumpFor(100ms);
    EXPECT_EQ(probe().panel().text(), reading) << "kept, as the last thing the device said";
    EXPECT_TRUE(probe().panel().dim());
    const std::string line = mon->window().statusLine();
    EXPECT_TRUE(line.starts_with("Lost at ") && line.ends_with("; waiting for it to return")) << line;
    EXPECT_EQ(probe().ports().faceText(), tk::shortenMiddle(link + " (absent)"));

    mon->command(CMD_TEMPERATURE);
    EXPECT_EQ(mon->window().statusLine(), "Temperature not sent: not connected");
    comeBack();
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    EXPECT_TRUE(mon->window().statusLine().starts_with("Shown from before the loss at ")) << mon->window().statusLine();
    EXPECT_TRUE(probe().panel().dim()) << "still the reading from before the loss";
    EXPECT_EQ(probe().ports().faceText(), tk::shortenMiddle(link));
    mon->command(CMD_TEMPERATURE);
    ASSERT_TRUE(pumpUntil([&] { return !probe().panel().dim(); }));
    EXPECT_NE(probe().panel().text().find(" 25.1 C"), std::string::npos);
    EXPECT_EQ(mon->window().statusLine(), "");
}

}  // namespace
}  // namespace tarnlink
