// The window's handlers, headless, against the simulated device.
#include <gtest/gtest.h>

#include <thread>

#include "monitor_fixture.h"
#include "slip/packet.h"
#include "tarnlink/sampling.h"
#include "test_support.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::MonitorTest;

// The commands the device received, without the link's own keep-alives and
// clock-sets, which go out at every connection.
std::vector<Bytes> commandsReceived(const sim::Kolt4Sim& dev) {
    std::vector<Bytes> commands;
    for (const sim::RxFrame& f : dev.frames())
        if (f.packet.size() > 1 && f.packet[1] != ADDR_CLOCK && f.packet != test::commandPacket(CMD_KEEP_ALIVE))
            commands.push_back(f.packet);
    return commands;
}

// Whether a descriptor of this process still refers to the port at `path`
// (the simulator closes its own when it hangs up).
bool portHeld(const std::string& path) {
    for (int fd : serial::testing::openFds()) {
        const std::string target = serial::testing::fdTarget(fd);
        if (target == path || target == path + " (deleted)") return true;
    }
    return false;
}

TEST_F(MonitorTest, FirstStartMakesNoConnectionAttempt) {
    build();
    EXPECT_EQ(app->theme(), tk::Theme::Light);
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4");
    EXPECT_FALSE(mon->connection().connected());
    EXPECT_FALSE(mon->connection().connecting());
    EXPECT_EQ(probe().ports().shownText(), "(Select one)");
    EXPECT_EQ(probe().ports().options(), std::vector<std::string>{dev->slavePath()});
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Confirm);
    EXPECT_EQ(probe().light().icon(), tk::Icon::RadioEmpty);
    EXPECT_EQ(probe().panel().text(), std::string(11, '\n'));
    EXPECT_EQ(probe().menuButton().text(), "+");
    EXPECT_FALSE(probe().menuButton().pressedLook());

    // The connect button with nothing picked and no remembered port does nothing.
    probe().connectButton().tap();
    EXPECT_FALSE(mon->connection().connecting());
    pumpFor(100ms);
    EXPECT_FALSE(mon->connection().connected());
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4");
    EXPECT_FALSE(mon->window().dialogOpen());
}

TEST_F(MonitorTest, RememberedPortIsReconnectedAtStartUp) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\",\"Theme\":\"Dark\"}\n");
    build();
    // The open runs on the link's thread; the window says so meanwhile.
    EXPECT_EQ(mon->window().title(), connectingTitle(dev->slavePath()));
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    EXPECT_EQ(app->theme(), tk::Theme::Dark);
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (connected)");
    EXPECT_EQ(probe().ports().shownText(), dev->slavePath()) << "the placeholder shows the port";
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Cancel);
    EXPECT_FALSE(mon->window().dialogOpen());
    EXPECT_TRUE(dev->waitForFrames(2, 2s)) << "the first keep-alive and clock-set go out at once";
}

TEST_F(MonitorTest, MissingRememberedPortShowsTheDialog) {
    writePrefs("{\"Port\":\"/dev/tarnlink-no-such-port\"}\n");
    test::StdoutCapture out;
    build();
    ASSERT_TRUE(pumpUntil([&] { return mon->window().dialogOpen(); }));
    EXPECT_FALSE(mon->connection().connected());
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4");
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Confirm);
    EXPECT_EQ(probe().ports().shownText(), "/dev/tarnlink-no-such-port (absent)");
    EXPECT_EQ(mon->window().dialogTitle(), "Information");
    EXPECT_EQ(mon->window().dialogMessage(), "Cannot connect\nthe port does not exist") << "the cause, as printed";
    EXPECT_NE(out.text().find("Cannot connect to /dev/tarnlink-no-such-port: the port does not exist\n"),
              std::string::npos);
}

TEST_F(MonitorTest, PickConnectDisconnectRemembersThePort) {
    build();
    ASSERT_TRUE(probe().ports().pick(dev->slavePath()));
    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (connected)");
    // Remembered with what it was: a KOLT-4 on USB without a serial number.
    EXPECT_EQ(prefsFile(), "{\"Port\":\"" + dev->slavePath() + "\",\"PortDevice\":\"KOLT-4\"}\n");

    // A second opener is refused while the port is held.
    EXPECT_FALSE(serial::openPort(dev->slavePath()).ok());

    probe().connectButton().tap();
    EXPECT_FALSE(mon->connection().connected());
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (not connected)");
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Confirm);
    EXPECT_TRUE(mon->connection().awaitClosed(3s));
    EXPECT_TRUE(serial::openPort(dev->slavePath()).ok()) << "the port is given back";

    // "Temperature" after the disconnect: fails at once, nothing sent.
    const std::size_t sent = dev->frames().size();
    test::StdoutCapture out;
    probe().commands().items()[0].action();
    const std::string printed = out.text();
    EXPECT_EQ(printed, "not connected\n");
    pumpFor(100ms);
    EXPECT_EQ(dev->frames().size(), sent);
}

TEST_F(MonitorTest, BusyPortShowsTheDialogAndKeepsTheTitle) {
    serial::OpenResult other = serial::openPort(dev->slavePath());
    ASSERT_TRUE(other.ok());
    build();
    probe().ports().pick(dev->slavePath());
    test::StdoutCapture out;
    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return mon->window().dialogOpen(); }));
    EXPECT_FALSE(mon->connection().connected());
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4");
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Confirm);
    EXPECT_NE(out.text().find("the port is busy"), std::string::npos) << out.text();
}

TEST_F(MonitorTest, MenuHoldsTheCommandsInOrder) {
    build();
    std::vector<std::string> labels;
    for (const tk::MenuItem& item : probe().commands().items()) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Temperature", "Show log", "Reset test", "Power test", "Stop timer",
                                                "Reinit", "Sample temperature\xE2\x80\xA6", "Temperature trend",
                                                "Open journal folder", "Theme"}));
}

TEST_F(MonitorTest, MenuCommandsReachTheDevice) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    const std::uint8_t codes[] = {CMD_TEMPERATURE, CMD_LOG, 0, 0, CMD_STOP_TIMER, CMD_REINIT};
    std::vector<Bytes> want;
    for (std::size_t i : {0, 1, 4, 5}) {
        probe().commands().items()[i].action();
        want.push_back(test::commandPacket(codes[i]));
    }
    ASSERT_TRUE(pumpUntil([&] { return commandsReceived(*dev).size() >= want.size(); }));
    EXPECT_EQ(commandsReceived(*dev), want) << "in order";
}

TEST_F(MonitorTest, ResetAndPowerTestsEndDisconnected) {
    for (std::size_t item : {2, 3}) {
        SCOPED_TRACE(item);
        closeMonitor();
        writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
        build();
        ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
        EXPECT_FALSE(probe().ports().faceDim()) << "the connected port's face looks in use";
        probe().showReply(showTemp(std::vector<std::uint8_t>{0xA7, 0x0B}));  // 25.3 C, shown before the test
        const std::size_t before = commandsReceived(*dev).size();
        probe().commands().items()[item].action();
        EXPECT_FALSE(mon->connection().connected());
        EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (not connected)");
        EXPECT_TRUE(probe().ports().faceDim()) << "dim again once disconnected";
        ASSERT_TRUE(pumpUntil([&] { return commandsReceived(*dev).size() > before; }))
            << "the frame still reaches the device";
        EXPECT_EQ(commandsReceived(*dev).back(), test::commandPacket(item == 2 ? CMD_RESET_TEST : CMD_POWER_TEST));
        // Once written, the reading is gone: the panel says the test was sent and the device restarts.
        const std::string sentText =
            item == 2 ? ": Reset test sent\nThe device restarts.\n" : ": Power test sent\nThe device restarts.\n";
        ASSERT_TRUE(pumpUntil([&] { return probe().panel().text().find(sentText) != std::string::npos; }))
            << probe().panel().text();
        EXPECT_EQ(probe().panel().text().find("25.3"), std::string::npos);
        EXPECT_TRUE(mon->connection().awaitClosed(3s)) << "and then the port is closed";
    }
}

// The sampling menu, opened from the command menu's item, has the command
// menu's rows in the program's own window.
TEST_F(MonitorTest, TheSamplingMenuHasTheCommandMenusRows) {
    build();
    mon->window().layout();
    mon->window().showPopupMenu(probe().commandMenu(), {0, 0});
    ASSERT_EQ(mon->window().popupLabels().size(), probe().commands().items().size());
    const float rows = mon->window().popupItemSize().y;
    mon->chooseSampling();
    ASSERT_EQ(mon->window().popupLabels().size(), std::size(SAMPLING_CHOICES));
    EXPECT_EQ(mon->window().popupItemSize().y, rows);
}

TEST_F(MonitorTest, ResetTestBeforeAnyConnection) {
    build();
    test::StdoutCapture out;
    probe().commands().items()[2].action();
    EXPECT_EQ(out.text(), "not connected\n");
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (not connected)");
    EXPECT_EQ(probe().panel().text().find("sent"), std::string::npos) << "nothing was written: no test said sent";
}

TEST_F(MonitorTest, ThemeTogglesFollowTheStoredValue) {
    build();
    probe().commands().items()[9].action();
    EXPECT_EQ(app->theme(), tk::Theme::Dark);
    EXPECT_EQ(prefsFile(), "{\"Theme\":\"Dark\"}\n");
    probe().commands().items()[9].action();
    EXPECT_EQ(app->theme(), tk::Theme::Light);
    EXPECT_EQ(prefsFile(), "{\"Theme\":\"Light\"}\n");
}

// Two windows on one preferences file: a save in one (here the port, on
// connect) reads the other's theme into its store; the first Theme click in
// each still toggles what that window shows.
TEST_F(MonitorTest, TwoWindowsTheFirstThemeClickInEachToggles) {
    build();
    const std::string path = dev->slavePath();
    tk::App app2(APP_ID);
    Preferences prefs2(dir / "preferences.json");
    prefs2.load();
    std::unique_ptr<Monitor> mon2 = std::make_unique<Monitor>(app2, prefs2, [] { return serial::ListResult{}; });
    mon2->layout();

    MonitorProbe(*mon2).commands().items()[9].action();
    EXPECT_EQ(app2.theme(), tk::Theme::Dark);
    ASSERT_TRUE(probe().ports().pick(path));
    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    probe().commands().items()[9].action();
    EXPECT_EQ(app->theme(), tk::Theme::Dark) << "the first click in the first window";
    MonitorProbe(*mon2).commands().items()[9].action();
    EXPECT_EQ(app2.theme(), tk::Theme::Light) << "the first click back in the second";
    mon2.reset();
}

TEST_F(MonitorTest, RescanReplacesTheOptionsAndKeepsThePick) {
    build();
    probe().ports().pick(dev->slavePath());
    probe().lister() = [] { return serial::ListResult{{{"/dev/ttyACM7", true, "0483", "A26A", ""}}, {}}; };
    probe().scanButton().tap();
    EXPECT_EQ(probe().ports().options(), std::vector<std::string>{"/dev/ttyACM7"});
    EXPECT_EQ(probe().ports().selected(), dev->slavePath());
    EXPECT_EQ(mon->connection().port(), dev->slavePath());
}

// A listing that fails never ends the window: at the start it shows with an
// empty list and says why, and the remembered port is connected all the same;
// later a failed rescan keeps the list as it was and the connection goes on.
TEST_F(MonitorTest, AFailedListingKeepsTheWindowTheListAndTheConnection) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    const std::string path = dev->slavePath();
    bool fails = true;
    build([&] {
        return fails ? serial::ListResult{{}, {5, "Error while enumerating serial ports: no such thing"}}
                     : serial::ListResult{{{path, true, "0483", "A26A", ""}}, {}};
    });
    EXPECT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    EXPECT_TRUE(probe().ports().options().empty());
    ASSERT_TRUE(mon->window().dialogOpen());
    EXPECT_EQ(mon->window().dialogMessage(),
              "Cannot list the serial ports\nError while enumerating serial ports: no such thing");
    mon->window().pressDialogOk();

    fails = false;
    probe().scanButton().tap();
    EXPECT_EQ(probe().ports().options(), std::vector<std::string>{path});
    fails = true;
    probe().scanButton().tap();
    EXPECT_EQ(probe().ports().options(), std::vector<std::string>{path}) << "the last good list";
    EXPECT_TRUE(mon->connection().connected());
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (connected)");
    EXPECT_FALSE(mon->window().dialogOpen()) << "only the start says it in the window";
}

TEST_F(MonitorTest, PlusButtonOpensTheMenuWhereClicked) {
    build();
    mon->window().layout();
    tk::Vec2 at = probe().menuButton().position();
    at.x += 3;
    at.y += 3;
    probe().menuButton().tap(at);
    ASSERT_TRUE(mon->window().popupOpen());
    EXPECT_EQ(mon->window().popupLabels().size(), 10u);
    // Where clicked, moved up as far as the menu's height needs to stay inside the window.
    const tk::Vec2 pos = mon->window().popupPosition();
    EXPECT_EQ(pos.x, at.x);
    EXPECT_LE(pos.y, at.y);
    EXPECT_LE(pos.y + mon->window().popupSize().y, mon->window().size().y);
    // Not moved where it fits below the click, else just off the bottom.
    EXPECT_TRUE(pos.y == at.y || pos.y + mon->window().popupSize().y >= mon->window().size().y - 8)
        << "moved no further than needed";
    EXPECT_TRUE(mon->window().pickPopupItem(9));
    EXPECT_FALSE(mon->window().popupOpen());
    EXPECT_EQ(app->theme(), tk::Theme::Dark);
}

TEST_F(MonitorTest, RepliesReachTheGridThroughTheGuiThread) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    timing = Timing{1h, 1h, 60ms};
    build();
    ASSERT_TRUE(pumpUntil([&] { return probe().light().icon() == tk::Icon::RadioFilled; })) << "keep-alive flash";
    const auto lit = test::Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return probe().light().icon() == tk::Icon::RadioEmpty; }));
    EXPECT_GE(test::Clock::now() - lit, 50ms) << "dark again after the flash's 60 ms, by the GUI thread's timer";
    probe().commands().items()[0].action();
    ASSERT_TRUE(pumpUntil([&] { return probe().panel().text().find(" 25.1 C") != std::string::npos; }));
    probe().commands().items()[1].action();
    ASSERT_TRUE(pumpUntil([&] { return probe().panel().text().starts_with("The event log"); })) << "an empty log";
    EXPECT_EQ(probe().panel().text(), "The event log is empty" + std::string(11, '\n'));
}

// A device that takes no bytes never holds the GUI thread: each handler
// only queues or closes and returns at once, with the link's own writes
// already stuck or without them. A command that cannot go out is told
// later, by its write timeout, on the panel's status line; a link closed
// meanwhile still ends within its bounds.
struct StalledCase {
    const char* name;
    bool writeStuck;
    std::size_t item;  // menu item, or DISCONNECT
    bool endsDisconnected;
    const char* notSent;  // the status line's start, or "" when nothing was asked for
};
constexpr std::size_t DISCONNECT = 99;

void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }

class StalledDeviceTest : public MonitorTest, public ::testing::WithParamInterface<StalledCase> {};

TEST_P(StalledDeviceTest, HandlerReturnsWhileTheDeviceStalls) {
    const StalledCase& c = GetParam();
    // Keep-alives every 100 ms pile up behind a stall; otherwise the command is the first write stuck.
    timing = Timing{c.writeStuck ? 100ms : 1h, 1h, 60ms};
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    ASSERT_TRUE(dev->waitForFrames(2, 2s)) << "the connection's keep-alive and clock-set are out";
    test::StdoutCapture out;
    ASSERT_TRUE(dev->setStalled(true));
    if (c.writeStuck) {
        // A keep-alive the device did not take is printed: the link's writes are stuck now.
        ASSERT_TRUE(pumpUntil([&] { return out.text().find("write timed out") != std::string::npos; },
                              serial::WRITE_TIMEOUT + 3s));
    }
    const auto t0 = test::Clock::now();
    if (c.item == DISCONNECT) probe().connectButton().tap();
    else probe().commands().items()[c.item].action();
    // Well under the write timeout, which a handler that waited for the
    // device would take at least; generous for a loaded machine.
    EXPECT_LT(test::Clock::now() - t0, 200ms);
    EXPECT_EQ(mon->connection().connected(), !c.endsDisconnected);
    EXPECT_EQ(mon->window().title(),
              c.endsDisconnected ? "Monitor KOLT-4 (not connected)" : "Monitor KOLT-4 (connected)");
    if (*c.notSent) {
        EXPECT_EQ(mon->window().statusLine(), "") << "not failed yet: the write has its timeout";
        ASSERT_TRUE(
            pumpUntil([&] { return mon->window().statusLine().starts_with(c.notSent); }, serial::WRITE_TIMEOUT + 3s))
            << "the command the device never took is reported: " << mon->window().statusLine();
        EXPECT_NE(out.text().find("write timed out: the device is not taking data\n"), std::string::npos);
    }
    if (c.endsDisconnected) {
        EXPECT_TRUE(mon->connection().awaitClosed(serial::WRITE_TIMEOUT + serial::CLOSE_DRAIN + 3s))
            << "the closed link gives up on the stalled device";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, StalledDeviceTest,
    ::testing::Values(StalledCase{"Disconnect", false, DISCONNECT, true, ""},
                      StalledCase{"DisconnectBehindStuckWrite", true, DISCONNECT, true, ""},
                      StalledCase{"Temperature", false, 0, false,
                                  "Temperature not sent: write timed out: the device is not taking data"},
                      StalledCase{"TemperatureBehindStuckWrite", true, 0, false,
                                  "Temperature not sent: write timed out: the device is not taking data"},
                      StalledCase{"ResetTest", false, 2, true, "Reset test not sent: "},
                      StalledCase{"ResetTestBehindStuckWrite", true, 2, true, "Reset test not sent: "},
                      StalledCase{"PowerTestBehindStuckWrite", true, 3, true, "Power test not sent: "}),
    [](const auto& info) { return std::string(info.param.name); });

// ✕ and at once ✓: the new connection opens the port the closed one still
// holds for a moment, or, when the device stalls, until the closed link's
// last write has timed out.
struct ReopenCase {
    const char* name;
    bool stalled;  // with a command queued the device never takes
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class ReopenTest : public MonitorTest, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenTest, AConnectRightAfterADisconnectConnects) {
    const ReopenCase& c = GetParam();
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    build();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    ASSERT_TRUE(dev->waitForFrames(2, 2s));
    test::StdoutCapture out;
    if (c.stalled) {
        ASSERT_TRUE(dev->setStalled(true));
        probe().commands().items()[0].action();  // Temperature, never taken
    }
    probe().connectButton().tap();
    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected() || mon->window().dialogOpen(); },
                          serial::WRITE_TIMEOUT + serial::CLOSE_WAIT + 3s));
    EXPECT_TRUE(mon->connection().connected()) << mon->window().dialogMessage() << "\n" << out.text();
    EXPECT_FALSE(mon->window().dialogOpen());
    if (c.stalled) {
        ASSERT_TRUE(dev->setStalled(false));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReopenTest,
                         ::testing::Values(ReopenCase{"Answering", false}, ReopenCase{"Stalled", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, HangUpLeavesTheLinkNotConnected) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    timing = Timing{100ms, 1h, 60ms};
    build();
    test::StdoutCapture out;
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    ASSERT_TRUE(dev->waitForFrames(3, 2s));
    const std::string path = dev->slavePath();
    ASSERT_TRUE(portHeld(path));
    dev->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !mon->connection().connected(); }));
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (not connected)");
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Confirm);
    EXPECT_TRUE(pumpUntil([&] { return !portHeld(path); })) << "the lost port is closed";
    const std::string lost = "Connection to " + path + " lost: ";
    ASSERT_TRUE(pumpUntil([&] { return out.text().find(lost) != std::string::npos; })) << out.text();
    pumpFor(300ms);  // a second line would come meanwhile
    const std::string text = out.text();
    EXPECT_EQ(text.find(lost), text.rfind(lost)) << "one line";
}

TEST_F(MonitorTest, IconButtonsSayWhatTheyDo) {
    build();
    EXPECT_EQ(probe().light().tooltip(), "Lights when the device answers");
    EXPECT_EQ(probe().menuButton().tooltip(), "Commands");
    EXPECT_EQ(probe().scanButton().tooltip(), "Look for KOLT-4 ports again");
    EXPECT_EQ(probe().connectButton().tooltip(), "Connect to the chosen port");
}

// Once something happened to the link the connect button's tooltip says what,
// and when: after a connect, a disconnect, a busy port and a hang-up.
TEST_F(MonitorTest, TheConnectButtonSaysTheLinksStateAndLastEvent) {
    build();
    const std::string path = dev->slavePath();
    ASSERT_TRUE(probe().ports().pick(path));
    const std::string now = clockTime(std::time(nullptr));
    probe().connectButton().tap();
    EXPECT_EQ(probe().connectButton().tooltip(), connectingLine(path)) << "while the open is under way";
    EXPECT_EQ(mon->window().title(), connectingTitle(path));
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Cancel) << "the button cancels the open";
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    // The minute may turn between the tap and here; either is right.
    const std::string connected = probe().connectButton().tooltip();
    EXPECT_TRUE(connected == "Connected to " + path + " since " + now ||
                connected == "Connected to " + path + " since " + clockTime(std::time(nullptr)))
        << connected;
    probe().connectButton().tap();
    EXPECT_EQ(probe().connectButton().tooltip().rfind("Not connected: disconnected from " + path + " at ", 0), 0u)
        << probe().connectButton().tooltip();

    // The user cancels an open under way: the button connects again.
    probe().connectButton().tap();
    ASSERT_TRUE(mon->connection().connecting());
    probe().connectButton().tap();
    EXPECT_FALSE(mon->connection().connecting());
    EXPECT_EQ(probe().connectButton().icon(), tk::Icon::Confirm);
    EXPECT_EQ(probe().connectButton().tooltip().rfind("Not connected: disconnected from " + path + " at ", 0), 0u)
        << probe().connectButton().tooltip();
    pumpFor(200ms);
    EXPECT_FALSE(mon->connection().connected()) << "the cancelled open stays cancelled";

    probe().connectButton().tap();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    dev->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !mon->connection().connected(); }));
    // No device nodes are followed here, so nothing is waited for.
    EXPECT_EQ(probe().connectButton().tooltip().rfind("Lost " + path + " at ", 0), 0u)
        << probe().connectButton().tooltip();
    // The hang-up's cause: end of data or EIO, as the kernel has it.
    EXPECT_NE(probe().connectButton().tooltip().find(" at "), std::string::npos) << probe().connectButton().tooltip();

    // Back on a new port that another program holds.
    std::string error;
    ASSERT_TRUE(dev->comeBack(&error)) << error;
    serial::OpenResult other = serial::openPort(dev->slavePath());
    ASSERT_TRUE(other.ok());
    mon->picked(dev->slavePath());
    probe().connectButton().tap();
    EXPECT_TRUE(pumpUntil([&] {
        return probe().connectButton().tooltip() == "Not connected: the port is busy (another program holds it)";
    })) << probe().connectButton().tooltip();
    EXPECT_FALSE(mon->connection().connected());
}

// A command that could not be sent says so in the panel's bottom row until
// the next reply, and never over a reply's text.
TEST_F(MonitorTest, ACommandNotSentShowsInThePanelUntilTheNextReply) {
    build();
    test::StdoutCapture out;
    probe().commands().items()[0].action();  // Temperature, with nothing connected
    EXPECT_EQ(mon->window().statusLine(), "Temperature not sent: not connected");

    // Beside a short bottom row it stays; a full one is never covered.
    probe().live() = std::string(PANEL_ROWS - 1, '\n') + "x";
    probe().showHistory();
    EXPECT_EQ(mon->window().statusLine(), "Temperature not sent: not connected");
    probe().live() = std::string(PANEL_ROWS - 1, '\n') + std::string(40, 'M');
    probe().showHistory();
    EXPECT_EQ(mon->window().statusLine(), "");
    // A reply ends it.
    probe().showReply(std::string(PANEL_ROWS - 1, '\n'));
    EXPECT_EQ(mon->window().statusLine(), "");

    // Sent again while connected, a reply ends the line.
    closeMonitor();
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    timing = Timing{1h, 1h, 60ms};
    build();
    ASSERT_TRUE(pumpUntil([&] { return probe().light().icon() == tk::Icon::RadioFilled; })) << "the link reads";
    ASSERT_TRUE(mon->connection().connected());
    probe().notSent() = "Temperature not sent: write timed out";
    probe().showHistory();
    EXPECT_EQ(mon->window().statusLine(), "Temperature not sent: write timed out");
    probe().commands().items()[0].action();
    ASSERT_TRUE(pumpUntil([&] { return probe().panel().text().find(" 25.1 C") != std::string::npos; }))
        << probe().panel().text() << " / " << mon->window().statusLine() << " / " << dev->frames().size();
    EXPECT_EQ(mon->window().statusLine(), "");
}

// A device that stops answering while connected: the light, the connect
// button's tooltip and the panel's dim line say so (the title still says
// connected: the port is open); its next reply clears them.
TEST_F(MonitorTest, ASilentDeviceIsToldUntilItAnswers) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    timing = Timing{100ms, 1h, 60ms, 500ms};
    build();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    dev->setSilent(true);
    ASSERT_TRUE(pumpUntil([&] { return mon->window().statusLine().starts_with("No reply since "); }))
        << mon->window().statusLine();
    EXPECT_EQ(probe().light().icon(), tk::Icon::RadioBarred);
    EXPECT_TRUE(probe().light().tooltip().starts_with("No reply since ")) << probe().light().tooltip();
    EXPECT_TRUE(probe().connectButton().tooltip().starts_with("No reply from " + dev->slavePath() + " since "))
        << probe().connectButton().tooltip();
    EXPECT_EQ(mon->window().title(), "Monitor KOLT-4 (connected)");
    pumpFor(300ms);
    EXPECT_EQ(probe().light().icon(), tk::Icon::RadioBarred) << "no flash takes its place";

    dev->setSilent(false);
    ASSERT_TRUE(pumpUntil([&] { return mon->window().statusLine().empty(); })) << mon->window().statusLine();
    EXPECT_NE(probe().light().icon(), tk::Icon::RadioBarred);
    EXPECT_EQ(probe().light().tooltip(), "Lights when the device answers");
    EXPECT_TRUE(probe().connectButton().tooltip().starts_with("Connected to ")) << probe().connectButton().tooltip();
}

// A pick while connected changes where the next connection goes, not where
// commands go: the face keeps naming the connected port and the pick is
// told as the next connection's; after ✕ the face names the pick.
TEST_F(MonitorTest, APickWhileConnectedIsToldAsTheNextConnection) {
    writePrefs("{\"Port\":\"" + dev->slavePath() + "\"}\n");
    timing = Timing{1h, 1h, 60ms};
    build();
    ASSERT_TRUE(pumpUntil([&] { return mon->connection().connected(); }));
    ASSERT_TRUE(probe().ports().pick("/dev/ttyS0"));
    EXPECT_EQ(mon->connection().port(), "/dev/ttyS0");
    EXPECT_EQ(probe().ports().faceText(), tk::shortenMiddle(dev->slavePath()));
    EXPECT_EQ(mon->window().statusLine(), "Next connection: /dev/ttyS0");
    EXPECT_NE(probe().connectButton().tooltip().find("; next connection: /dev/ttyS0"), std::string::npos)
        << probe().connectButton().tooltip();

    const std::size_t before = dev->frames().size();
    mon->command(CMD_TEMPERATURE);
    ASSERT_TRUE(dev->waitForFrames(before + 1, 2s)) << "the command goes to the connected port";
    ASSERT_TRUE(pumpUntil([&] { return probe().panel().text().find(" 25.1 C") != std::string::npos; }));
    EXPECT_EQ(mon->window().statusLine(), "Next connection: /dev/ttyS0") << "a reply leaves it";

    // The connected port picked again: nothing is next.
    ASSERT_TRUE(probe().ports().pick(dev->slavePath()));
    EXPECT_EQ(mon->window().statusLine(), "");
    ASSERT_TRUE(probe().ports().pick("/dev/ttyS0"));
    mon->toggleConnection();
    EXPECT_FALSE(mon->connection().connected());
    EXPECT_TRUE(probe().ports().faceText().starts_with("/dev/ttyS0")) << probe().ports().faceText();
    EXPECT_EQ(mon->window().statusLine(), "");
}

// What the window is told besides replies: a notice for a while on the
// status line, before a command not sent and the journal's trouble, which
// stay; a long one shortened in its middle to fit; taken away by its one
// timer, so that the window sleeps meanwhile.
TEST_F(MonitorTest, NoticesShowForAWhileBeforeWhatLasts) {
    build();
    test::StdoutCapture out;
    mon->journalTold({true, 2, "Permission denied"});
    EXPECT_EQ(mon->window().statusLine(), "Journal not written (permission denied): 2 records lost");
    probe().commands().items()[0].action();  // Temperature, with nothing connected
    EXPECT_EQ(mon->window().statusLine(), "Temperature not sent: not connected");

    const auto shown = test::Clock::now();
    mon->notify("Journal folder: /x (xdg-open is not installed)");
    EXPECT_EQ(mon->window().statusLine(), "Journal folder: /x (xdg-open is not installed)");
    ASSERT_TRUE(app->nextTimerDue()) << "a timer takes it away";
    EXPECT_LE(*app->nextTimerDue(), shown + Notice::SHOWN_FOR + 1s);
    const std::string longPath =
        "Trend chart saved: ~/" + std::string(200, 'd') + "/tarnlink-trend-20261218-002316.png";
    mon->notify(longPath);
    const std::string s = mon->window().statusLine();
    EXPECT_TRUE(s.starts_with("Trend chart saved: ~/ddd")) << s;
    EXPECT_TRUE(s.ends_with("-002316.png")) << s;
    EXPECT_NE(s.find("\u2026"), std::string::npos) << s;
    EXPECT_LE(tk::textWidth(s), mon->window().size().x) << "fits the window";
    EXPECT_EQ(out.text().find("Journal folder"), std::string::npos) << "a notice prints nothing itself";
    EXPECT_EQ(out.text().find("Trend chart"), std::string::npos);

    ASSERT_TRUE(pumpUntil([&] { return mon->window().statusLine() == "Temperature not sent: not connected"; },
                          Notice::SHOWN_FOR + 10s));
    EXPECT_GE(test::Clock::now() - shown, Notice::SHOWN_FOR) << "the later notice had its whole time";
    probe().showReply(std::string(PANEL_ROWS - 1, '\n'));
    EXPECT_EQ(mon->window().statusLine(), "Journal not written (permission denied): 2 records lost")
        << "the journal's trouble lasts while it does";

    mon->journalTold({false, 3, "Permission denied"});
    EXPECT_EQ(mon->window().statusLine(), "Journal written again; 3 records were lost");
    mon->journalTold({false, 4, ""});
    EXPECT_EQ(mon->window().statusLine(), "Journal: 4 records lost");
}

}  // namespace
}  // namespace tarnlink
