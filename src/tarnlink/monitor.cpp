#include "tarnlink/monitor.h"

#include <unistd.h>

#include "img/img.h"
#include "journal/run_id.h"
#include "journal/summary.h"
#include "link/return_choice.h"
#include "tarnlink/app_scheduler.h"
#include "tarnlink/link_status.h"
#include "tarnlink/open_folder.h"
#include "tarnlink/port_list.h"
#include "tarnlink/observer_tee.h"
#include "tarnlink/sampling.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "sink/line_sink.h"

namespace tarnlink {

tk::Theme storedTheme(Preferences& prefs) {
    return prefs.getString(PREF_THEME) == "Dark" ? tk::Theme::Dark : tk::Theme::Light;
}

Monitor::Monitor(tk::App& app, Preferences& store, PortLister list, std::shared_ptr<LinkObserver> observer,
                 Timing timing)
    : myApp(app), prefs(store), lister(std::move(list)) {
    connection = std::make_unique<ConnectionController>(
        std::make_shared<AppScheduler>(app), *this, [this] { return lister(); }, std::move(observer), timing);
    historyReadsWith(readPastReplies);
}

void Monitor::toggleConnection() {
    if (connection->connected() || connection->connecting()) connection->disconnect(DownReason::User);
    else connection->connect();
}

void Monitor::rescan() { connection->listPorts(true); }

void Monitor::picked(const std::string& path) {
    connection->choose(path);
    // Commands go to the connected port until the next connection: the face
    // keeps naming it, and the pick is told as the next connection's port.
    nextPort = connection->connected() && path != connectedPath() ? path : "";
    if (!nextPort.empty()) combo->unpick();
    linkStatus.next(nextPort);
    showLinkStatus();
    showHistory();
}

void Monitor::showLinkStatus() {
    const std::string text = linkStatus.text();
    const char* does = btnConnect->icon() == tk::Icon::Cancel ? "Disconnect" : "Connect to the chosen port";
    // Before anything happened the tooltip says what the button does; a
    // screen reader always names it so.
    btnConnect->setTooltip(text.empty() ? does : text);
    btnConnect->setAccessibleName(does);
}

Monitor::~Monitor() { hideConnecting(); }

void Monitor::connecting(const std::string& path) {
    hideConnecting();
    if (path.empty()) {
        btnConnect->setIcon(tk::Icon::Confirm);
        myWindow->setTitle(restingTitle);
        linkStatus.cancelled(std::time(nullptr));
        showLinkStatus();
    } else if (connection->waiting()) {
        // A lost device's return is tried quietly, every 200 ms while a
        // refusal may clear: only an open that takes a while is shown.
        connectingShow = myApp.postAfter(std::chrono::milliseconds(300), [this, path] {
            connectingShow.reset();
            showConnecting(path);
        });
    } else {
        showConnecting(path);
    }
}

void Monitor::showConnecting(const std::string& path) {
    // The button cancels the open; the title says what is under way.
    btnConnect->setIcon(tk::Icon::Cancel);
    myWindow->setTitle(connectingTitle(path));
    linkStatus.connecting(path);
    showLinkStatus();
}

void Monitor::hideConnecting() {
    if (connectingShow) myApp.cancelTimer(*connectingShow);
    connectingShow.reset();
}

void Monitor::connected(const std::string& path) {
    hideConnecting();
    showConnected(path, *myWindow, *combo, *btnConnect, prefs);
    // Remembered with the port, so that a missing one is never taken for another device.
    const std::string device = portDevice(connection->connectedKolt4(), connection->connectedSerial());
    if (prefs.getString(PREF_PORT_DEVICE) != device) prefs.setString(PREF_PORT_DEVICE, device);
    starting = false;
    facePath = path;
    // A new connection: what the last one said of itself is over.
    notSent.clear();
    nextPort.clear();
    noReplySince.reset();
    lightIdle();
    // The start's dialog said the port was missing; it is here now.
    if (startDialog) myWindow->closeDialog(*startDialog);
    startDialog.reset();
    historyFollows(path);
    linkStatus.connected(path, std::time(nullptr));
    showLinkStatus();
    // A device back at another path: the list follows it. Only a pick is
    // moved; a pick would hide the placeholder that names the new path.
    if (!combo->selected().empty() && combo->selected() != path) combo->pick(path);
    showHistory();
}

void Monitor::disconnected(const std::string& path, DownReason why, const std::string& cause) {
    hideConnecting();
    disconnect(*btnConnect, *myWindow);
    restingTitle = TITLE_NOT_CONNECTED;
    noReplySince.reset();
    nextPort.clear();
    lightIdle();
    // The face names the port a ✓ opens (a pick made while connected), or
    // the lost one waited for; dim again: a hint of the port, not one in use.
    combo->setPlaceholder(combo->placeholder());
    facePath = why == DownReason::Lost ? path : connection->port();
    showFace();
    if (why == DownReason::Lost) {
        lostAt = std::time(nullptr);
        lostCause = cause;
        livePast = true;  // the last reading is no longer the device's state
        linkStatus.lost(path, cause, *lostAt);
    } else {
        lostAt.reset();
        linkStatus.disconnected(path, why == DownReason::Test, std::time(nullptr));
    }
    showLinkStatus();
    showHistory();
}

void Monitor::waitingFor(const std::string& path) {
    linkStatus.waiting(!path.empty());
    showLinkStatus();
    showHistory();
}

void Monitor::showFace() {
    if (connection->connected() || !combo->selected().empty() || facePath.empty()) return;
    const bool absent = resolvePath(facePath).empty();
    combo->setPlaceholder(absent ? absentFace(facePath) : facePath);
}

void Monitor::silent(std::chrono::system_clock::time_point since) {
    noReplySince = std::chrono::system_clock::to_time_t(since);
    const std::string line = noReplyLine(*noReplySince);
    btnAct->setTooltip(tk::Icon::RadioBarred, line);  // what a screen reader names it too
    btnAct->setIcon(tk::Icon::RadioBarred);
    linkStatus.silent(*noReplySince);
    showLinkStatus();
    showHistory();
}

void Monitor::answering() {
    if (!noReplySince) return;
    noReplySince.reset();
    lightIdle();
    linkStatus.answering();
    showLinkStatus();
    showHistory();
}

void Monitor::lightIdle() {
    if (btnAct->icon() == tk::Icon::RadioBarred) btnAct->setIcon(tk::Icon::RadioEmpty);
}

void Monitor::openFailed(const std::string& path, const serial::Status& why, bool byUser) {
    hideConnecting();
    btnConnect->setIcon(tk::Icon::Confirm);
    myWindow->setTitle(restingTitle);
    const std::optional<tk::Window::DialogId> shown =
        byUser ? std::optional(showConnectFailed(path, why, *myWindow)) : std::nullopt;
    // A remembered port missing at the start stays in the list, and is
    // waited for: its dialog goes once the port connects.
    if (byUser && starting && portMissing(why)) {
        facePath = path;
        combo->setPlaceholder(absentFace(path));
        startDialog = shown;
    }
    starting = false;
    linkStatus.openFailed(path, serial::openFailureCause(why), std::time(nullptr));
    showLinkStatus();
}

void Monitor::portsListed(const serial::ListResult& r, bool announce) {
    if (announce) {
        // A failed listing keeps the list as it was.
        if (std::optional<std::vector<std::string>> found = scan([&r] { return r; }, &scanned))
            combo->setOptions(std::move(*found));
    } else if (r.ok()) {
        std::vector<std::string> paths = serial::devicePaths(r.ports);
        if (paths != combo->options()) combo->setOptions(std::move(paths));
    }
    combo->setOtherOptions(otherPorts(connection->listed()));
    if (r.ok()) showFace();  // a port gone, or back
}

void Monitor::flash(std::chrono::milliseconds length) {
    // Each flash on its own timer, never cancelling or extending another.
    btnAct->setIcon(tk::Icon::RadioFilled);
    myApp.postAfter(length, [btn = btnAct] {
        if (btn->icon() == tk::Icon::RadioFilled) btn->setIcon(tk::Icon::RadioEmpty);
    });
}

std::string commandLabel(std::uint8_t code) {
    for (const DeviceCommand& c : DEVICE_COMMANDS)
        if (c.code == code) return c.menuLabel;
    return "The command";
}

void Monitor::toggleTheme() {
    theme = theme == tk::Theme::Dark ? tk::Theme::Light : tk::Theme::Dark;
    myApp.setTheme(theme);
    prefs.setString(PREF_THEME, theme == tk::Theme::Dark ? "Dark" : "Light");
}

void Monitor::command(std::uint8_t code) {
    // Queued for the link's engine; a failure comes back as sendFailed.
    const serial::IoResult r = connection->send(code);
    if (!r.ok()) showNotSent(code, r, false);
}

// Told by the link: the command was tried on a connected port.
void Monitor::sendFailed(std::uint8_t code, const serial::IoResult& r) { showNotSent(code, r, true); }

void Monitor::showNotSent(std::uint8_t code, const serial::IoResult& r, bool wasConnected) {
    outLine(r.status.text);  // as a failed write always printed
    // The window says so too, in words, until the next reply.
    notSent = notSentLine(commandLabel(code), wasConnected, r.status);
    showHistory();
}

void Monitor::notify(std::string text) {
    notice.show(std::move(text), Notice::Clock::now());
    // One timer for the shown notice: a later one replaces it.
    if (noticeEnds) myApp.cancelTimer(*noticeEnds);
    noticeEnds = myApp.postAfter(Notice::SHOWN_FOR, [this] {
        noticeEnds.reset();
        showHistory();
    });
    showHistory();
}

std::function<void(std::string)> Monitor::notifier() {
    return [&app = myApp, this](std::string text) { app.post([this, text = std::move(text)] { notify(text); }); };
}

namespace {

std::string recordsLost(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

}  // namespace

void Monitor::journalTold(const journal::Trouble& t) {
    if (t.failing) {
        // Shown as long as it lasts, the count kept up to date.
        std::string cause = t.cause;
        if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z') cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
        journalTrouble = "Journal not written (" + cause + "): " + recordsLost(t.lost) + " lost";
        showHistory();
    } else if (!journalTrouble.empty()) {
        journalTrouble.clear();
        notify("Journal written again; " + recordsLost(t.lost) + " were lost");
    } else {
        notify("Journal: " + recordsLost(t.lost) + " lost");  // more at once than its queue holds
    }
}

void Monitor::commandSent(std::uint8_t code) {
    const DeviceCommand* c = findCommand(code);
    if (!c || !c->disconnects) return;
    // The device restarts: the reading shown before is no longer its state.
    // No reply, so not one to step back to: the journal holds none of it.
    live = showTestSent(commandLabel(code));
    livePast = false;
    notSent.clear();
    history.liveIsNoReply();
    showHistory();
}

void Monitor::commandThenDisconnect(std::uint8_t code) {
    connection->stopWaiting("the user disconnected");
    // The panel says the test was sent once the link wrote it (commandSent).
    command(code);
    connection->disconnect(DownReason::Test);
    disconnect(*btnConnect, *myWindow);  // shown so even when nothing was connected
    restingTitle = TITLE_NOT_CONNECTED;
}

void Monitor::layout() {
    auto row1 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{btnAct, menuBtn, combo, btnScan, btnConnect});
    // The panel's area holds the replies or the trend.
    const tk::WidgetPtr panel = trendShown() ? tk::WidgetPtr(trend->chart()) : tk::WidgetPtr(gridText);
    auto row2 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{panel});
    myWindow->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row1, row2}));
    menuBtn->setWindow(myWindow);
}

std::unique_ptr<Monitor> buildMonitor(tk::App& myApp, Preferences& prefs, PortLister lister, std::shared_ptr<LinkObserver> observer,
                                      std::filesystem::path journalFolder, std::string givenPort, Timing timing) {
    // The trend hears of the link beside the journal, from the first connection on.
    auto trend = std::make_shared<TrendView>(
        myApp, journalFolder, journalFolder.empty() ? std::filesystem::path() : journal::summaryFolder(journalFolder));
    auto m = std::make_unique<Monitor>(myApp, prefs, std::move(lister), std::make_shared<ObserverTee>(std::move(observer), trend),
                                       timing);
    Monitor& mon = *m;
    mon.trend = std::move(trend);
    mon.trend->prepare();
    mon.history = ReplyHistory(journalFolder, journal::runId());
    mon.journalFolder = std::move(journalFolder);

    mon.theme = storedTheme(prefs);
    myApp.setTheme(mon.theme);

    myApp.setName(TITLE);  // as screen readers name the program
    mon.myWindow = &myApp.newWindow(TITLE);
    mon.myWindow->setMaster();
    mon.myWindow->setFixedSize(true);
    std::vector<tk::Window::IconImage> icons;
    for (const Resource& png : windowIconPngs()) {
        Rgba icon = decodePng(png.bytes);
        icons.push_back({icon.width, icon.height, std::move(icon.pixels)});
    }
    mon.myWindow->setIcons(std::move(icons));
    mon.myWindow->setShortcuts([&mon](tk::Shortcut key) { return mon.trendKey(key) || mon.historyKey(key); });
    mon.myWindow->setWheel([&mon](tk::Vec2 at, float steps) {
        if (!mon.trendShown()) mon.historyWheel(at, steps);  // the chart takes the wheel itself
    });

    // A port given on the command line stands for a pick: remembered once
    // connected, and taken as whatever is at that path. The remembered port
    // is taken back only as the device it was.
    if (givenPort.empty()) {
        mon.connection->choose(prefs.getString(PREF_PORT));
        if (const auto serial = kolt4Serial(prefs.getString(PREF_PORT_DEVICE)))
            mon.connection->expectKolt4(*serial);
    } else {
        mon.connection->choose(givenPort);
    }

    // It shows; in the trend view a click also brings the replies back.
    mon.btnAct = std::make_shared<tk::Button>(tk::Icon::RadioEmpty, [&mon] {
        if (mon.trendShown()) mon.toggleTrend();
    });
    mon.btnAct->setTooltip("Lights when the device answers");
    mon.btnAct->setFocusable(false);

    mon.combo = std::make_shared<tk::Select>(std::vector<std::string>{}, [&mon](const std::string& path) { mon.picked(path); });
    mon.combo->setAccessibleName("Port");
    mon.combo->setFreeEntry(OTHER_PATH_ENTRY, OTHER_PATH_PROMPT);
    mon.rescan();
    // A listing that fails at the start leaves the list empty; the window
    // says why, as it does for a port that cannot be opened.
    if (!mon.scanned.failing.empty())
        mon.myWindow->showInformation("Information", "Cannot list the serial ports\n" + mon.scanned.failing);

    mon.btnScan = std::make_shared<tk::Button>(tk::Icon::Search, [&mon] { mon.rescan(); });
    mon.btnScan->setTooltip("Look for KOLT-4 ports again");

    mon.gridText = std::make_shared<tk::TextGrid>(mon.live);
    mon.gridText->setAccessibleName("Replies");

    mon.btnConnect = std::make_shared<tk::Button>(tk::Icon::Confirm, [&mon] { mon.toggleConnection(); });
    // The tooltip tells the link's state once something happened to it.
    mon.showLinkStatus();
    mon.btnConnect->setToggle(tk::Icon::Cancel);  // on while connected

    // The remembered port is opened as the window comes up, on the link's
    // own thread: a device slow to open never holds the window. Its earlier
    // replies can be looked back at before it connects.
    if (const std::string port = mon.connection->port(); !port.empty()) {
        mon.starting = true;
        mon.connection->connect(true);
        mon.historyFollows(port);
    }

    std::vector<tk::MenuItem> items;
    for (const DeviceCommand& c : DEVICE_COMMANDS) {
        if (c.disconnects)
            items.push_back({c.menuLabel, [&mon, code = c.code] { mon.commandThenDisconnect(code); }});
        else
            items.push_back({c.menuLabel, [&mon, code = c.code] { mon.command(code); }});
    }
    items.push_back({SAMPLING_ITEM, [&mon] { mon.chooseSampling(); }});
    items.push_back({"Temperature trend", [&mon] { mon.toggleTrend(); }});
    items.push_back({"Open journal folder", [&mon] { openFolder(mon.journalFolder, mon.notifier()); }});
    items.push_back({"Theme", [&mon] { mon.toggleTheme(); }});
    mon.menu = std::make_shared<tk::Menu>(std::move(items));

    mon.menuBtn = std::make_shared<tk::MenuButton>("+", mon.menu);
    mon.menuBtn->setTooltip("Commands");
    return m;
}

}  // namespace tarnlink
