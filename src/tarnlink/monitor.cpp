#include "tarnlink/monitor.h"

#include <unistd.h>

#include "img/img.h"
#include "tarnlink/link_status.h"
#include "tarnlink/open_folder.h"
#include "tarnlink/port_list.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "sink/line_sink.h"

namespace tarnlink {
namespace {

// Hands worker changes to the GUI thread, which applies them in order.
// It holds the controls it changes, never the monitor itself: the workers
// may outlive the monitor, and a posted loss does nothing once it is gone.
class GuiSink : public WorkerSink {
public:
    explicit GuiSink(Monitor& m) : app_(m.myApp), grid_(m.gridText), btn_(m.btnAct), m_(&m), alive_(m.alive) {}

    void showText(PanelText text) override {
        app_.post([m = m_, alive = alive_, grid = grid_, text = std::move(text)]() mutable {
            if (alive.lock()) m->showReply(std::move(text));
            else grid->setText(std::move(text));
        });
    }
    void flash(std::chrono::milliseconds length) override {
        app_.post([btn = btn_] { btn->setIcon(tk::Icon::RadioFilled); });
        app_.postAfter(length, [btn = btn_] { btn->setIcon(tk::Icon::RadioEmpty); });
    }
    void portLost(serial::PortHandle port, std::string cause) override {
        app_.post([m = m_, alive = alive_, port = std::move(port), cause = std::move(cause)] {
            if (alive.lock()) m->portLost(port, cause);
        });
    }
    void sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) override {
        observe([msg, addr, r](LinkObserver& o) { tellSent(o, msg, addr, r); });
    }
    void received(const Bytes& frame, const Bytes& msg) override {
        observe([frame, msg](LinkObserver& o) {
            if (msg == Bytes{0x00}) o.damagedFrame(frame);
            else o.reply(msg, frame);
        });
    }

private:
    // Tells the monitor's observer, if any, on the GUI thread.
    void observe(std::function<void(LinkObserver&)> tell) {
        app_.post([m = m_, alive = alive_, tell = std::move(tell)] {
            if (alive.lock() && m->observer) tell(*m->observer);
        });
    }

    tk::App& app_;
    std::shared_ptr<tk::TextGrid> grid_;
    std::shared_ptr<tk::Button> btn_;
    Monitor* m_;
    std::weak_ptr<int> alive_;
};

}  // namespace

void tellSent(LinkObserver& o, const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) {
    o.sent(msg, addr, r);
    if (r.status.err == ETIMEDOUT) o.writeTimedOut(msg);
}

tk::Theme storedTheme(Preferences& prefs) {
    return prefs.getString(PREF_THEME) == "Dark" ? tk::Theme::Dark : tk::Theme::Light;
}

Monitor::~Monitor() {
    if (watch) watch->stop();
    if (pollTimer) myApp.cancelTimer(*pollTimer);
}

std::function<void()> Monitor::guarded(std::function<void()> f) const {
    return [w = std::weak_ptr<int>(alive), f = std::move(f)] {
        if (w.lock()) f();
    };
}

serial::Status Monitor::toggleConnection() {
    if (cs.connected.load()) {
        const std::string path = connectedPath();
        cs.connected = disconnect(cs.ser, *btnConnect, *myWindow);
        if (observer) observer->disconnected(path, DownReason::User, "");
        linkStatus.disconnected(path, false, std::time(nullptr));
        showLinkStatus();
    } else if (!portName.empty()) {
        stopWaiting("the user connected");
        ConnectResult r = connect(portName, *myWindow, *combo, *btnConnect, myApp);
        cs.ser.replace(std::move(r.ser));  // the handle is stored before the flag
        cs.connected = r.connected;
        if (r.connected) {
            noteConnected(portName);
            historyFollows(portName);
            if (observer) observer->connected(portName, connectedSerial);
            linkStatus.connected(portName, std::time(nullptr));
        } else {
            if (observer) observer->openFailed(portName, serialAt(portName), serial::openFailureCause(r.failure));
            linkStatus.openFailed(portName, serial::openFailureCause(r.failure), std::time(nullptr));
        }
        showLinkStatus();
        return r.failure;
    }
    return {};
}

std::string Monitor::connectedPath() const {
    const serial::PortHandle port = cs.ser.get();
    return port ? port->path() : std::string();
}

void Monitor::rescan() {
    combo->setOptions(scan([this] {
        serial::ListResult r = lister();
        if (r.ok()) listed = r.ports;
        return r;
    }, &scanned));
    combo->setOtherOptions(otherPorts(listed));
}

void Monitor::picked(const std::string& path) {
    portName = path;
    if (returnWait.waiting() && path != returnWait.lost().path) stopWaiting("another port was picked");
}

void Monitor::stopWaiting(const std::string& why) {
    if (!returnWait.waiting()) return;
    returnWait.giveUp(why);
    linkStatus.waiting(false);
    showLinkStatus();
}

void Monitor::showLinkStatus() {
    const std::string text = linkStatus.text();
    const char* does = btnConnect->icon() == tk::Icon::Cancel ? "Disconnect" : "Connect to the chosen port";
    // Before anything happened the tooltip says what the button does; a
    // screen reader always names it so.
    btnConnect->setTooltip(text.empty() ? does : text);
    btnConnect->setAccessibleName(does);
}

std::string commandLabel(std::uint8_t code) {
    for (const DeviceCommand& c : DEVICE_COMMANDS)
        if (c.code == code) return c.menuLabel;
    return "The command";
}

std::string Monitor::serialAt(const std::string& path) const {
    const serial::PortInfo* port = findListed(path, listed);
    return port ? port->serialNumber : std::string();
}

void Monitor::noteConnected(const std::string& path) {
    const serial::PortInfo* port = findListed(path, listed);
    connectedSerial = port ? port->serialNumber : std::string();
    connectedUsb = port && port->usb;
    if (watch) watch->watchPath(path);
}

void Monitor::followDevices(const std::vector<std::string>& folders, serial::PortWatch::AddWatch addWatch) {
    watch = std::make_unique<serial::PortWatch>([this] {
        // Changes that come while one is queued are looked at with it.
        if (!changePending.exchange(true)) myApp.post(guarded([this] { devicesChanged(); }));
    }, [this](const std::string& line) {
        outLine(line);
        // A watch lost while waiting: look every second instead.
        myApp.post(guarded([this] { pollWhileWaiting(); }));
    }, std::move(addWatch));
    for (const std::string& folder : folders) watch->watchFolder(folder);
    if (!portName.empty()) watch->watchPath(portName);
    // A port absent at the start is waited for as a lost one is.
    if (absentAtStart && !cs.connected.load() && watch->active()) {
        returnWait.begin({portName, {}, false, true});
        if (observer) observer->waiting(portName);
        linkStatus.waiting(true);
        showLinkStatus();
        returnWait.nodesChanged();
        lookAgain();
        pollWhileWaiting();
    }
}

void Monitor::devicesChanged() {
    changePending = false;
    rescan();
    if (!returnWait.waiting()) return;
    returnWait.nodesChanged();
    tryReturn();
}

void Monitor::toggleTheme() {
    theme = theme == tk::Theme::Dark ? tk::Theme::Light : tk::Theme::Dark;
    myApp.setTheme(theme);
    myApp.preferences().setString(PREF_THEME, theme == tk::Theme::Dark ? "Dark" : "Light");
}

void Monitor::command(std::uint8_t code) {
    const Bytes msg{code};
    const serial::IoResult r = transmit(msg, ADDR_CMD, cs.ser);
    if (!r.ok()) {
        outLine(r.status.text);  // as send prints it
        // The window says so too, until the next reply.
        notSent = notSentLine(commandLabel(code), cs.connected.load(), r.status.text);
        showHistory();
    }
    if (observer) tellSent(*observer, msg, ADDR_CMD, r);
}

void Monitor::commandThenDisconnect(std::uint8_t code) {
    stopWaiting("the user disconnected");
    command(code);
    const bool was = cs.connected.load();
    const std::string path = connectedPath();
    cs.connected = disconnect(cs.ser, *btnConnect, *myWindow);
    if (was && observer) observer->disconnected(path, DownReason::Test, "");
    if (was) {
        linkStatus.disconnected(path, true, std::time(nullptr));
        showLinkStatus();
    }
}

void Monitor::layout() {
    auto row1 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{btnAct, menuBtn, combo, btnScan, btnConnect});
    auto row2 = std::make_shared<tk::HBox>(std::vector<tk::WidgetPtr>{gridText});
    myWindow->setContent(std::make_shared<tk::VBox>(std::vector<tk::WidgetPtr>{row1, row2}));
    menuBtn->setWindow(myWindow);
}

std::shared_ptr<WorkerSink> Monitor::sink() { return std::make_shared<GuiSink>(*this); }

std::unique_ptr<Monitor> buildMonitor(tk::App& myApp, ConnectionState& cs, PortLister lister,
                                      std::shared_ptr<LinkObserver> observer, std::filesystem::path journalFolder,
                                      std::string givenPort) {
    auto m = std::make_unique<Monitor>(myApp, cs, std::move(lister));
    Monitor& mon = *m;
    mon.observer = std::move(observer);
    mon.history = ReplyHistory(journalFolder, static_cast<long>(::getpid()));
    mon.journalFolder = std::move(journalFolder);

    mon.theme = storedTheme(myApp.preferences());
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
    mon.myWindow->setShortcuts([&mon](tk::Shortcut key) { return mon.historyKey(key); });
    mon.myWindow->setWheel([&mon](tk::Vec2 at, float steps) { mon.historyWheel(at, steps); });

    // A port given on the command line stands for a pick: remembered once connected.
    mon.portName = givenPort.empty() ? myApp.preferences().getString(PREF_PORT) : std::move(givenPort);

    mon.btnAct = std::make_shared<tk::Button>(tk::Icon::RadioEmpty, nullptr);
    mon.btnAct->setTooltip("Lights when the device answers");
    mon.btnAct->setFocusable(false);  // it shows, it does nothing

    mon.combo = std::make_shared<tk::Select>(std::vector<std::string>{}, [&mon](const std::string& path) { mon.picked(path); });
    mon.combo->setAccessibleName("Port");
    mon.combo->setFreeEntry(OTHER_PATH_ENTRY, OTHER_PATH_PROMPT);
    mon.rescan();

    mon.btnScan = std::make_shared<tk::Button>(tk::Icon::Search, [&mon] { mon.rescan(); });
    mon.btnScan->setTooltip("Look for KOLT-4 ports again");

    mon.gridText = std::make_shared<tk::TextGrid>(mon.live);
    mon.gridText->setAccessibleName("Replies");

    mon.btnConnect = std::make_shared<tk::Button>(tk::Icon::Confirm, [&mon] { mon.toggleConnection(); });
    // The tooltip tells the link's state once something happened to it.
    mon.showLinkStatus();
    mon.btnConnect->setToggle(tk::Icon::Cancel);  // on while connected

    // The remembered port is reconnected before the window is shown. One
    // that is not there stays in the list, and is waited for.
    if (!mon.portName.empty()) {
        const serial::Status failure = mon.toggleConnection();
        if (!mon.cs.connected.load() && portMissing(failure)) {
            mon.combo->setPlaceholder(absentFace(mon.portName));
            mon.absentAtStart = true;
        }
        // Its earlier replies can be looked back at before it connects.
        if (!mon.cs.connected.load()) mon.historyFollows(mon.portName);
    }

    std::vector<tk::MenuItem> items;
    for (const DeviceCommand& c : DEVICE_COMMANDS) {
        if (c.disconnects)
            items.push_back({c.menuLabel, [&mon, code = c.code] { mon.commandThenDisconnect(code); }});
        else
            items.push_back({c.menuLabel, [&mon, code = c.code] { mon.command(code); }});
    }
    items.push_back({"Open journal folder", [&mon] { openFolder(mon.journalFolder); }});
    items.push_back({"Theme", [&mon] { mon.toggleTheme(); }});
    mon.menu = std::make_shared<tk::Menu>(std::move(items));

    mon.menuBtn = newContextMenuButton("+", mon.menu);
    mon.menuBtn->setTooltip("Commands");
    return m;
}

}  // namespace tarnlink
