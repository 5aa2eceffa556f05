// The window built in the order the program starts: the theme, the window,
// the controls with the remembered or given port, the command menu; the
// activity light, the trend in the panel's place, the device commands and
// the theme.
#include "tarnlink/monitor.h"

#include <unistd.h>

#include <algorithm>

#include "img/img.h"
#include "journal/run_id.h"
#include "link/return_choice.h"
#include "sink/line_sink.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "tarnlink/app_scheduler.h"
#include "tarnlink/link_status.h"
#include "tarnlink/observer_tee.h"
#include "tarnlink/open_folder.h"
#include "tarnlink/port_list.h"
#include "tarnlink/sampling.h"

namespace tarnlink {

tk::Theme storedTheme(Preferences& prefs) {
    return prefs.getString(PREF_THEME) == "Dark" ? tk::Theme::Dark : tk::Theme::Light;
}

Monitor::Monitor(tk::App& app, Preferences& store, PortLister list, std::shared_ptr<LinkObserver> observer,
                 std::filesystem::path folder, std::string givenPort, Timing timing)
    : myApp(app), prefs(store), lister(std::move(list)), journalFolder(std::move(folder)) {
    // The trend hears of the link beside the journal, from the first connection on.
    trend_ = std::make_unique<TrendPanel>(myApp, journalFolder, theme, notifier(), [this] { trendSwitched(); });
    connection_ = std::make_unique<ConnectionController>(
        std::make_shared<AppScheduler>(app), static_cast<ConnectionOwner&>(*this), [this] { return lister(); },
        std::make_shared<ObserverTee>(std::move(observer), trend_->view()), timing);
    sampling_ = std::make_unique<SamplingMenu>(prefs, *connection_, trend_->view());
    // The panel's grid, laid out here and filled by the history.
    gridText = std::make_shared<tk::TextGrid>();
    history_ =
        std::make_unique<HistoryPanel>(myApp, *gridText, journalFolder, journal::runId(), [this] { showHistory(); });
    trend_->prepare();

    theme = storedTheme(prefs);
    myApp.setTheme(theme);
    buildWindow();
    buildControls(givenPort);
    buildMenu();
}

Monitor::~Monitor() { hideConnecting(); }

void Monitor::showReply(PanelText text, journal::Clock::time_point at) {
    notSent.clear();  // a reply ends what a command's failure said
    history_->show(std::move(text), at);
}

void Monitor::buildWindow() {
    myApp.setName(TITLE);  // as screen readers name the program
    myWindow = &myApp.newWindow(TITLE);
    myWindow->setMaster();
    myWindow->setFixedSize(true);
    std::vector<tk::Window::IconImage> icons;
    for (const Resource& png : windowIconPngs()) {
        Rgba icon = decodePng(png.bytes);
        icons.push_back({icon.width, icon.height, std::move(icon.pixels)});
    }
    myWindow->setIcons(std::move(icons));
    myWindow->setShortcuts([this](tk::Shortcut key) { return trend_->key(key) || history_->key(key); });
    myWindow->setWheel([this](tk::Vec2 at, float steps) {
        if (!trendShown()) history_->wheel(at, steps);  // the chart takes the wheel itself
    });
}

void Monitor::buildControls(const std::string& givenPort) {
    // A port given on the command line stands for a pick: remembered once
    // connected, and taken as whatever is at that path. The remembered port
    // is taken back only as the device it was.
    if (givenPort.empty()) {
        connection_->choose(prefs.getString(PREF_PORT));
        if (const auto serial = kolt4Serial(prefs.getString(PREF_PORT_DEVICE))) connection_->expectKolt4(*serial);
    } else {
        connection_->choose(givenPort);
    }

    // It shows; in the trend view a click also brings the replies back.
    btnAct = std::make_shared<tk::Button>(tk::Icon::RadioEmpty, [this] {
        if (trendShown()) toggleTrend();
    });
    btnAct->setTooltip("Lights when the device answers");
    btnAct->setFocusable(false);

    combo = std::make_shared<tk::Select>(std::vector<std::string>{}, [this](const std::string& path) { picked(path); });
    combo->setAccessibleName("Port");
    combo->setFreeEntry(OTHER_PATH_ENTRY, OTHER_PATH_PROMPT);
    rescan();
    // A listing that fails at the start leaves the list empty; the window
    // says why, as it does for a port that cannot be opened.
    if (!scanned.failing.empty())
        myWindow->showInformation("Information", "Cannot list the serial ports\n" + scanned.failing);

    btnScan = std::make_shared<tk::Button>(tk::Icon::Search, [this] { rescan(); });
    btnScan->setTooltip("Look for KOLT-4 ports again");

    gridText->setAccessibleName("Replies");

    btnConnect = std::make_shared<tk::Button>(tk::Icon::Confirm, [this] { toggleConnection(); });
    // The tooltip tells the link's state once something happened to it.
    showLinkStatus();
    btnConnect->setToggle(tk::Icon::Cancel);  // on while connected

    // The remembered port is opened as the window comes up, on the link's
    // own thread: a device slow to open never holds the window. Its earlier
    // replies can be looked back at before it connects.
    if (const std::string port = connection_->port(); !port.empty()) {
        starting = true;
        connection_->connect(true);
        historyFollows(port);
    }
}

void Monitor::buildMenu() {
    std::vector<tk::MenuItem> items;
    for (const DeviceCommand& c : DEVICE_COMMANDS) {
        if (c.disconnects) items.push_back({c.title, [this, code = c.code] { commandThenDisconnect(code); }});
        else items.push_back({c.title, [this, code = c.code] { command(code); }});
    }
    items.push_back({SAMPLING_ITEM, [this] { chooseSampling(); }});
    items.push_back({"Temperature trend", [this] { toggleTrend(); }});
    items.push_back({"Open journal folder", [this] { openFolder(journalFolder, notifier()); }});
    items.push_back({"Theme", [this] { toggleTheme(); }});
    menu = std::make_shared<tk::Menu>(std::move(items));

    menuBtn = std::make_shared<tk::MenuButton>("+", menu);
    menuBtn->setTooltip("Commands");
}

void Monitor::chooseSampling() {
    // Below the "+" button, where the command menu was opened from.
    sampling_->open(*myWindow, {menuBtn->position().x, menuBtn->position().y + menuBtn->size().y});
}

void Monitor::layout() {
    auto row1 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{btnAct, menuBtn, combo, btnScan, btnConnect});
    // The panel's area holds the replies or the trend.
    const tk::WidgetPtr panel = trendShown() ? tk::WidgetPtr(trend_->view()->chart()) : tk::WidgetPtr(gridText);
    auto row2 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{panel});
    myWindow->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row1, row2}));
    menuBtn->setWindow(myWindow);
}

void Monitor::toggleTrend() {
    // The panel's area: its rows' height across the whole window, the room
    // the panel leaves empty beside shorter replies included; never more, so
    // the window keeps its size.
    const float across = myWindow->content() ? myWindow->content()->size().x : gridText->size().x;
    trend_->toggle({std::max(across, gridText->size().x), gridText->size().y});
}

void Monitor::trendSwitched() {
    btnAct->setTooltip(trendShown() ? "Lights when the device answers; a click shows the replies again"
                                    : "Lights when the device answers");
    layout();
    showHistory();  // the panel's status line, or none over the chart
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

void Monitor::flash(std::chrono::milliseconds length) {
    // Each flash on its own timer, never cancelling or extending another.
    btnAct->setIcon(tk::Icon::RadioFilled);
    myApp.postAfter(length, [btn = btnAct] {
        if (btn->icon() == tk::Icon::RadioFilled) btn->setIcon(tk::Icon::RadioEmpty);
    });
}

std::string commandLabel(std::uint8_t code) {
    for (const DeviceCommand& c : DEVICE_COMMANDS)
        if (c.code == code) return c.title;
    return "The command";
}

void Monitor::toggleTheme() {
    theme = theme == tk::Theme::Dark ? tk::Theme::Light : tk::Theme::Dark;
    myApp.setTheme(theme);
    prefs.setString(PREF_THEME, theme == tk::Theme::Dark ? "Dark" : "Light");
}

void Monitor::command(std::uint8_t code) {
    // Queued for the link's engine; a failure comes back as sendFailed.
    const serial::IoResult r = connection_->send(code);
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

void Monitor::commandSent(std::uint8_t code) {
    const DeviceCommand* c = findCommand(code);
    if (!c || !c->disconnects) return;
    // The device restarts: the reading shown before is no longer its state.
    // No reply, so not one to step back to.
    notSent.clear();
    history_->showNoReply(showTestSent(commandLabel(code)));
}

void Monitor::commandThenDisconnect(std::uint8_t code) {
    connection_->stopWaiting("the user disconnected");
    // The panel says the test was sent once the link wrote it (commandSent).
    command(code);
    connection_->disconnect(DownReason::Test);
    showDisconnected();  // shown so even when nothing was connected
    restingTitle = TITLE_NOT_CONNECTED;
}

}  // namespace tarnlink
