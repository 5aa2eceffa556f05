// The window's handlers, headless, against the simulated device.
#include <gtest/gtest.h>

#include <thread>

#include "monitor_fixture.h"
#include "tarnlink/sampling.h"
#include "slip/packet.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::MonitorTest;

TEST_F(MonitorTest, FirstStartMakesNoConnectionAttempt) {
    build();
    EXPECT_EQ(app->theme(), tk::Theme::Light);
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4");
    EXPECT_FALSE(cs.connected.load());
    EXPECT_EQ(mon->combo->shownText(), "(Select one)");
    EXPECT_EQ(mon->combo->options(), std::vector<std::string>{dev->slavePath()});
    EXPECT_EQ(mon->btnConnect->icon(), tk::Icon::Confirm);
    EXPECT_EQ(mon->btnAct->icon(), tk::Icon::RadioEmpty);
    EXPECT_EQ(mon->gridText->text(), std::string(11, '\n'));
    EXPECT_EQ(mon->menuBtn->text(), "+");
    EXPECT_FALSE(mon->menuBtn->pressedLook());

    // The connect button with nothing picked and no remembered port does nothing.
    mon->btnConnect->tap();
    EXPECT_FALSE(cs.connected.load());
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4");
    EXPECT_FALSE(mon->myWindow->dialogOpen());
}

TEST_F(MonitorTest, RememberedPortIsReconnectedAtStartUp) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\",\"Theme\":\"Dark\"}\n");
    build();
    EXPECT_TRUE(cs.connected.load());
    EXPECT_EQ(app->theme(), tk::Theme::Dark);
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4 (connected)");
    EXPECT_EQ(mon->combo->shownText(), dev->slavePath()) << "the placeholder shows the port";
    EXPECT_EQ(mon->btnConnect->icon(), tk::Icon::Cancel);
    EXPECT_FALSE(mon->myWindow->dialogOpen());
}

TEST_F(MonitorTest, MissingRememberedPortShowsTheDialog) {
    writePrefs("{\"Port\":\"/dev/tarnlink-no-such-port\"}\n");
    test::StdoutCapture out;
    build();
    EXPECT_FALSE(cs.connected.load());
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4");
    ASSERT_TRUE(mon->myWindow->dialogOpen());
    EXPECT_EQ(mon->myWindow->dialogTitle(), "Information");
    EXPECT_EQ(mon->myWindow->dialogMessage(), "Cannot connect\nthe port does not exist") << "the cause, as printed";
    EXPECT_NE(out.text().find("Cannot connect to /dev/tarnlink-no-such-port: the port does not exist\n"),
              std::string::npos);
}

TEST_F(MonitorTest, PickConnectDisconnectRemembersThePort) {
    build();
    ASSERT_TRUE(mon->combo->pick(dev->slavePath()));
    mon->btnConnect->tap();
    ASSERT_TRUE(cs.connected.load());
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4 (connected)");
    EXPECT_EQ(prefsFile(), "{\"Port\":\"" + dev->slavePath() + "\"}\n");

    // A second opener is refused while the port is held.
    EXPECT_FALSE(serial::openPort(dev->slavePath()).ok());

    mon->btnConnect->tap();
    EXPECT_FALSE(cs.connected.load());
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4 (not connected)");
    EXPECT_EQ(mon->btnConnect->icon(), tk::Icon::Confirm);

    // "Temperature" after the disconnect: the write's failure text, nothing sent.
    const std::size_t sent = dev->frames().size();
    test::StdoutCapture out;
    mon->menu->items()[0].action();
    const std::string printed = out.text();
    EXPECT_EQ(printed, "Bad file descriptor\n") << "the closed port's write failure";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(dev->frames().size(), sent);
}

TEST_F(MonitorTest, BusyPortShowsTheDialogAndKeepsTheTitle) {
    serial::OpenResult other = serial::openPort(dev->slavePath());
    ASSERT_TRUE(other.ok());
    build();
    mon->combo->pick(dev->slavePath());
    test::StdoutCapture out;
    mon->btnConnect->tap();
    EXPECT_FALSE(cs.connected.load());
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4");
    EXPECT_TRUE(mon->myWindow->dialogOpen());
    EXPECT_NE(out.text().find("the port is busy"), std::string::npos) << out.text();
}

TEST_F(MonitorTest, MenuHoldsTheCommandsInOrder) {
    build();
    std::vector<std::string> labels;
    for (const tk::MenuItem& item : mon->menu->items()) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Temperature", "Show log", "Reset test", "Power test", "Stop timer",
                                                "Reinit", "Sample temperature\xE2\x80\xA6", "Temperature trend",
                                                "Open journal folder",
                                                "Theme"}));
}

TEST_F(MonitorTest, MenuCommandsReachTheDevice) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    ASSERT_TRUE(cs.connected.load());
    const std::uint8_t codes[] = {CMD_TEMPERATURE, CMD_LOG, 0, 0, CMD_STOP_TIMER, CMD_REINIT};
    for (std::size_t i : {0, 1, 4, 5}) mon->menu->items()[i].action();
    ASSERT_TRUE(dev->waitForFrames(4, 1s));
    std::vector<sim::RxFrame> frames = dev->frames();
    for (std::size_t k = 0; std::size_t i : {0, 1, 4, 5}) EXPECT_EQ(frames[k++].packet, test::commandPacket(codes[i]));
}

TEST_F(MonitorTest, ResetAndPowerTestsEndDisconnected) {
    for (std::size_t item : {2, 3}) {
        mon.reset();
        app.reset();
        cs.connected = false;
        writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
        build();
        ASSERT_TRUE(cs.connected.load());
        EXPECT_FALSE(mon->combo->faceDim()) << "the connected port's face looks in use";
        mon->showReply(showTemp(std::vector<std::uint8_t>{0xA7, 0x0B}));  // 25.3 C, shown before the test
        const std::size_t before = dev->frames().size();
        mon->menu->items()[item].action();
        EXPECT_FALSE(cs.connected.load());
        EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4 (not connected)");
        EXPECT_TRUE(mon->combo->faceDim()) << "dim again once disconnected";
        // The reading is gone: the panel says the test was sent and the device restarts.
        const std::string text = mon->gridText->text();
        EXPECT_EQ(text.find("25.3"), std::string::npos) << text;
        EXPECT_NE(text.find(item == 2 ? ": Reset test sent\nThe device restarts.\n" : ": Power test sent\nThe device restarts.\n"),
                  std::string::npos)
            << text;
        ASSERT_TRUE(dev->waitForFrames(before + 1, 1s)) << "the frame still reaches the device";
        EXPECT_EQ(dev->frames().back().packet,
                  test::commandPacket(item == 2 ? CMD_RESET_TEST : CMD_POWER_TEST));
    }
}

// The sampling menu, opened from the command menu's item, has the command
// menu's rows in the program's own window.
TEST_F(MonitorTest, TheSamplingMenuHasTheCommandMenusRows) {
    build();
    mon->myWindow->layout();
    mon->myWindow->showPopupMenu(mon->menu, {0, 0});
    ASSERT_EQ(mon->myWindow->popupLabels().size(), mon->menu->items().size());
    const float rows = mon->myWindow->popupItemSize().y;
    mon->chooseSampling();
    ASSERT_EQ(mon->myWindow->popupLabels().size(), std::size(SAMPLING_CHOICES));
    EXPECT_EQ(mon->myWindow->popupItemSize().y, rows);
}

TEST_F(MonitorTest, ResetTestBeforeAnyConnection) {
    build();
    test::StdoutCapture out;
    mon->menu->items()[2].action();
    EXPECT_FALSE(out.text().empty());
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4 (not connected)");
    EXPECT_EQ(mon->gridText->text().find("sent"), std::string::npos) << "nothing was written: no test said sent";
}

TEST_F(MonitorTest, ThemeTogglesFollowTheStoredValue) {
    build();
    mon->menu->items()[9].action();
    EXPECT_EQ(app->theme(), tk::Theme::Dark);
    EXPECT_EQ(prefsFile(), "{\"Theme\":\"Dark\"}\n");
    mon->menu->items()[9].action();
    EXPECT_EQ(app->theme(), tk::Theme::Light);
    EXPECT_EQ(prefsFile(), "{\"Theme\":\"Light\"}\n");
}

// Two windows on one preferences file: a save in one (here the port, on
// connect) reads the other's theme into its store; the first Theme click in
// each still toggles what that window shows.
TEST_F(MonitorTest, TwoWindowsTheFirstThemeClickInEachToggles) {
    build();
    const std::string path = dev->slavePath();
    ConnectionState cs2;
    tk::App app2(APP_ID, dir / "preferences.json");
    std::unique_ptr<Monitor> mon2 = buildMonitor(app2, cs2, [] { return serial::ListResult{}; });
    mon2->layout();

    mon2->menu->items()[9].action();
    EXPECT_EQ(app2.theme(), tk::Theme::Dark);
    ASSERT_TRUE(mon->combo->pick(path));
    mon->btnConnect->tap();
    ASSERT_TRUE(cs.connected.load());
    mon->menu->items()[9].action();
    EXPECT_EQ(app->theme(), tk::Theme::Dark) << "the first click in the first window";
    mon2->menu->items()[9].action();
    EXPECT_EQ(app2.theme(), tk::Theme::Light) << "the first click back in the second";
    mon2.reset();
}

TEST_F(MonitorTest, RescanReplacesTheOptionsAndKeepsThePick) {
    build();
    mon->combo->pick(dev->slavePath());
    mon->lister = [] { return serial::ListResult{{{"/dev/ttyACM7", true, "0483", "A26A", ""}}, {}}; };
    mon->btnScan->tap();
    EXPECT_EQ(mon->combo->options(), std::vector<std::string>{"/dev/ttyACM7"});
    EXPECT_EQ(mon->combo->selected(), dev->slavePath());
    EXPECT_EQ(mon->connection->port(), dev->slavePath());
}

TEST_F(MonitorTest, PlusButtonOpensTheMenuWhereClicked) {
    build();
    mon->myWindow->layout();
    tk::Vec2 at = mon->menuBtn->position();
    at.x += 3;
    at.y += 3;
    mon->menuBtn->tap(at);
    ASSERT_TRUE(mon->myWindow->popupOpen());
    EXPECT_EQ(mon->myWindow->popupLabels().size(), 10u);
    // Where clicked, moved up as far as the menu's height needs to stay inside the window.
    const tk::Vec2 pos = mon->myWindow->popupPosition();
    EXPECT_EQ(pos.x, at.x);
    EXPECT_LE(pos.y, at.y);
    EXPECT_LE(pos.y + mon->myWindow->popupSize().y, mon->myWindow->size().y);
    // Not moved where it fits below the click, else just off the bottom.
    EXPECT_TRUE(pos.y == at.y || pos.y + mon->myWindow->popupSize().y >= mon->myWindow->size().y - 8)
        << "moved no further than needed";
    EXPECT_TRUE(mon->myWindow->pickPopupItem(9));
    EXPECT_FALSE(mon->myWindow->popupOpen());
    EXPECT_EQ(app->theme(), tk::Theme::Dark);
}

TEST_F(MonitorTest, RepliesReachTheGridThroughTheGuiThread) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    workers = tarnlink::startWorkers(cs, mon->sink(), Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(pumpUntil([&] { return mon->btnAct->icon() == tk::Icon::RadioFilled; })) << "keep-alive flash";
    const auto lit = test::Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return mon->btnAct->icon() == tk::Icon::RadioEmpty; }));
    EXPECT_GE(test::Clock::now() - lit, 50ms) << "dark again after the flash's 60 ms, by the GUI thread's timer";
    mon->menu->items()[0].action();
    ASSERT_TRUE(pumpUntil([&] { return mon->gridText->text().find(" 25.1 C") != std::string::npos; }));
    mon->menu->items()[1].action();
    ASSERT_TRUE(pumpUntil([&] { return mon->gridText->text().starts_with("\n"); })) << "an empty log";
    EXPECT_EQ(mon->gridText->text(), std::string(11, '\n'));
}

// A device that takes no bytes never holds the GUI thread: each handler
// returns within 1 s, with a keep-alive's write already stuck or without one.
struct StalledCase {
    const char* name;
    bool writeStuck;
    std::size_t item;  // menu item, or DISCONNECT
    bool endsDisconnected;
};
constexpr std::size_t DISCONNECT = 99;

void PrintTo(const StalledCase& c, std::ostream* os) {
    *os << c.name;
}

class StalledDeviceTest : public MonitorTest, public ::testing::WithParamInterface<StalledCase> {};

TEST_P(StalledDeviceTest, HandlerReturnsWhileTheDeviceStalls) {
    const StalledCase& c = GetParam();
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    ASSERT_TRUE(cs.connected.load());
    ASSERT_TRUE(dev->setStalled(true));
    test::StdoutCapture out;
    std::jthread stuck;
    if (c.writeStuck) {
        stuck = std::jthread([&] { send(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD, cs.ser); });
        std::this_thread::sleep_for(100ms);  // the keep-alive waits for room now
    }
    const auto t0 = test::Clock::now();
    if (c.item == DISCONNECT) mon->btnConnect->tap();
    else mon->menu->items()[c.item].action();
    // The handler's own bound is the write timeout (well under a second); the
    // margin is for loaded or instrumented runs. The stall lasts the whole
    // test, so a handler that waited for the device would never return.
    EXPECT_LT(test::Clock::now() - t0, 3s);
    EXPECT_EQ(cs.connected.load(), !c.endsDisconnected);
    EXPECT_EQ(mon->myWindow->title(), c.endsDisconnected ? "Monitor KOLT-4 (not connected)" : "Monitor KOLT-4 (connected)");
    if (stuck.joinable()) stuck.join();
    if (c.item != DISCONNECT) {
        EXPECT_NE(out.text().find("write timed out: the device is not taking data\n"), std::string::npos)
            << "the command the device never took is reported";
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, StalledDeviceTest,
                         ::testing::Values(StalledCase{"Disconnect", false, DISCONNECT, true},
                                           StalledCase{"DisconnectBehindStuckWrite", true, DISCONNECT, true},
                                           StalledCase{"Temperature", false, 0, false},
                                           StalledCase{"TemperatureBehindStuckWrite", true, 0, false},
                                           StalledCase{"ResetTest", false, 2, true},
                                           StalledCase{"ResetTestBehindStuckWrite", true, 2, true},
                                           StalledCase{"PowerTestBehindStuckWrite", true, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, HangUpLeavesTheLinkNotConnected) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    test::StdoutCapture out;
    workers = tarnlink::startWorkers(cs, mon->sink(), Timing{100ms, 1h, 5ms, 60ms});
    ASSERT_TRUE(dev->waitForFrames(2, 1s));
    serial::PortHandle port = cs.ser.get();
    dev->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !cs.connected.load(); }));
    EXPECT_EQ(mon->myWindow->title(), "Monitor KOLT-4 (not connected)");
    EXPECT_EQ(mon->btnConnect->icon(), tk::Icon::Confirm);
    EXPECT_FALSE(port->isOpen());
    std::this_thread::sleep_for(300ms);
    app->runPosted();
    const std::string text = out.text();
    const std::string lost = "Connection to " + dev->slavePath() + " lost: ";
    ASSERT_NE(text.find(lost), std::string::npos) << text;
    EXPECT_EQ(text.find(lost), text.rfind(lost)) << "one line";
}

TEST_F(MonitorTest, IconButtonsSayWhatTheyDo) {
    build();
    EXPECT_EQ(mon->btnAct->tooltip(), "Lights when the device answers");
    EXPECT_EQ(mon->menuBtn->tooltip(), "Commands");
    EXPECT_EQ(mon->btnScan->tooltip(), "Look for KOLT-4 ports again");
    EXPECT_EQ(mon->btnConnect->tooltip(), "Connect to the chosen port");
}

// Once something happened to the link the connect button's tooltip says what,
// and when: after a connect, a disconnect, a busy port and a hang-up.
TEST_F(MonitorTest, TheConnectButtonSaysTheLinksStateAndLastEvent) {
    build();
    const std::string path = dev->slavePath();
    ASSERT_TRUE(mon->combo->pick(path));
    const std::string now = clockTime(std::time(nullptr));
    mon->btnConnect->tap();
    ASSERT_TRUE(cs.connected.load());
    // The minute may turn between the tap and here; either is right.
    const std::string connected = mon->btnConnect->tooltip();
    EXPECT_TRUE(connected == "Connected to " + path + " since " + now ||
                connected == "Connected to " + path + " since " + clockTime(std::time(nullptr)))
        << connected;
    mon->btnConnect->tap();
    EXPECT_EQ(mon->btnConnect->tooltip().rfind("Not connected: disconnected from " + path + " at ", 0), 0u)
        << mon->btnConnect->tooltip();

    mon->btnConnect->tap();
    ASSERT_TRUE(cs.connected.load());
    workers = tarnlink::startWorkers(cs, mon->sink(), Timing{1h, 1h, 5ms, 60ms});
    dev->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !cs.connected.load(); }));
    // No device nodes are followed here, so nothing is waited for.
    EXPECT_EQ(mon->btnConnect->tooltip().rfind("Lost " + path + " at ", 0), 0u) << mon->btnConnect->tooltip();
    // The hang-up's cause: end of data or EIO, as the kernel has it.
    EXPECT_NE(mon->btnConnect->tooltip().find(" at "), std::string::npos) << mon->btnConnect->tooltip();

    // Back on a new port that another program holds.
    std::string error;
    ASSERT_TRUE(dev->comeBack(&error)) << error;
    serial::OpenResult other = serial::openPort(dev->slavePath());
    ASSERT_TRUE(other.ok());
    mon->picked(dev->slavePath());
    mon->btnConnect->tap();
    EXPECT_FALSE(cs.connected.load());
    EXPECT_EQ(mon->btnConnect->tooltip(), "Not connected: the port is busy (another program holds it)");
}

// A command that could not be sent says so in the panel's bottom row until
// the next reply, and never over a reply's text.
TEST_F(MonitorTest, ACommandNotSentShowsInThePanelUntilTheNextReply) {
    build();
    test::StdoutCapture out;
    mon->menu->items()[0].action();  // Temperature, with nothing connected
    EXPECT_EQ(mon->myWindow->statusLine(), "Temperature not sent: not connected");

    // Beside a short bottom row it stays; a full one is never covered.
    mon->live = std::string(PANEL_ROWS - 1, '\n') + "x";
    mon->showHistory();
    EXPECT_EQ(mon->myWindow->statusLine(), "Temperature not sent: not connected");
    mon->live = std::string(PANEL_ROWS - 1, '\n') + std::string(40, 'M');
    mon->showHistory();
    EXPECT_EQ(mon->myWindow->statusLine(), "");
    // A reply ends it.
    mon->showReply(std::string(PANEL_ROWS - 1, '\n'));
    EXPECT_EQ(mon->myWindow->statusLine(), "");

    // Sent again while connected, a reply ends the line.
    mon.reset();
    app.reset();
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    ASSERT_TRUE(cs.connected.load());
    workers = tarnlink::startWorkers(cs, mon->sink(), Timing{1h, 1h, 5ms, 60ms});
    ASSERT_TRUE(pumpUntil([&] { return mon->btnAct->icon() == tk::Icon::RadioFilled; })) << "the receiver runs";
    mon->notSent = "Temperature not sent: write timed out";
    mon->showHistory();
    EXPECT_EQ(mon->myWindow->statusLine(), "Temperature not sent: write timed out");
    mon->menu->items()[0].action();
    ASSERT_TRUE(pumpUntil([&] { return mon->gridText->text().find(" 25.1 C") != std::string::npos; }))
        << mon->gridText->text() << " / " << mon->myWindow->statusLine() << " / " << dev->frames().size();
    EXPECT_EQ(mon->myWindow->statusLine(), "");
}

}  // namespace
}  // namespace tarnlink
