// The main window: its controls, the command menu and their handlers.
//
// buildMonitor builds everything main creates before the workers start, in
// main's order; layout() sets the window's content. The handlers run on the
// GUI thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_watch.h"
#include "tarnlink/context_menu_button.h"
#include "tarnlink/link.h"
#include "tarnlink/link_status.h"
#include "tarnlink/reconnect.h"
#include "tarnlink/reply_history.h"
#include "link/link_events.h"
#include "link/workers.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

struct Monitor {
    tk::App& myApp;
    ConnectionState& cs;
    PortLister lister;
    std::string portName;  // GUI thread only

    tk::Window* myWindow = nullptr;
    std::shared_ptr<tk::Button> btnAct;
    std::shared_ptr<tk::Select> combo;
    std::shared_ptr<tk::Button> btnScan;
    std::shared_ptr<tk::TextGrid> gridText;
    std::shared_ptr<tk::Button> btnConnect;
    std::shared_ptr<tk::Menu> menu;
    std::shared_ptr<contextMenuButton> menuBtn;

    std::vector<serial::PortInfo> listed;  // every port of the last scan
    // The paths the port list's last rescan printed, so that later ones
    // print only what came or went.
    std::optional<std::vector<std::string>> scanned;
    std::string connectedSerial;           // the connected port's USB serial number
    bool connectedUsb = false;             // the connected port was listed as a USB port
    ReturnWait returnWait;                 // for a lost device
    // The remembered or given port was not there at the start: its device
    // is connected when it appears, once the device nodes are followed.
    bool absentAtStart = false;
    LinkStatus linkStatus;  // what the connect button's tooltip says
    // A menu command that was not sent, for the panel's status line until
    // the next reply; "" for none.
    std::string notSent;
    // Told what happens on the link (a session journal); may be null.
    std::shared_ptr<LinkObserver> observer;
    // The replies the panel showed, to step back through; `live` is the
    // latest, which the panel shows unless an earlier one is chosen.
    ReplyHistory history{{}, 0};
    PanelText live = PanelText(PANEL_ROWS - 1, '\n');
    std::filesystem::path journalFolder;  // "Open journal folder"
    // This window's theme. Kept here, not read back from the preferences:
    // another window's save may have put its own theme in the store.
    tk::Theme theme = tk::Theme::Light;

    Monitor(tk::App& app, ConnectionState& state, PortLister list)
        : myApp(app), cs(state), lister(std::move(list)), returnWait(app) {}
    ~Monitor();

    // Connects or disconnects; why a connect failed, if it did.
    serial::Status toggleConnection();
    void rescan();
    // A pick in the port list.
    void picked(const std::string& path);
    void toggleTheme();
    // The menu actions: send a command; the reset and power tests then disconnect.
    void command(std::uint8_t code);
    void commandThenDisconnect(std::uint8_t code);

    // The path of the port in the slot, "" when there is none.
    std::string connectedPath() const;
    // The USB serial number of the listed port at `path`, "" when none.
    std::string serialAt(const std::string& path) const;

    // Ends a wait for a lost or absent device (the user acted), saying why.
    void stopWaiting(const std::string& why);
    // The connect button's tooltip from linkStatus.
    void showLinkStatus();

    // row1 above row2, set as the window's content.
    void layout();

    // Starts following the device nodes in `folders` (and the remembered
    // port's folder): each change rescans, and a lost device is looked for.
    // A folder that cannot be watched is printed, and while a wait is on the
    // ports are looked at every second. `addWatch` is for tests.
    void followDevices(const std::vector<std::string>& folders, serial::PortWatch::AddWatch addWatch = {});
    // On the GUI thread, after a change of the device nodes.
    void devicesChanged();
    // On the GUI thread, after a worker saw `port` hang up: disconnects and
    // waits for the device to return.
    void portLost(const serial::PortHandle& port, const std::string& cause);
    // Connects to the lost device if it is back (reconnect.cpp).
    void tryReturn();
    // Lists the ports again without printing them, and looks for the lost
    // device among them: when a wait begins (it may be back already), and
    // every second while the device nodes cannot be followed.
    void lookAgain();
    void pollWhileWaiting();
    // After any connect: the serial number to recognise the device by, and
    // its path watched.
    void noteConnected(const std::string& path);

    // The panel's history (panel_history.cpp). A reply to show: the panel
    // returns to the latest and shows it.
    void showReply(PanelText text);
    // The history follows the port connected at `path`.
    void historyFollows(const std::string& path);
    // The panel's dim bottom line: which earlier reply it shows, else a
    // command that was not sent, where that fits beside the bottom row.
    std::string statusLine() const;
    // The panel and the indicator line as the history has them.
    void showHistory();
    // PageUp, PageDown, End, Esc and Ctrl+C; true when one did something.
    bool historyKey(tk::Shortcut key);
    // The wheel turned by `steps` (> 0 away from the user) at `at`: steps
    // through the history when over the panel.
    void historyWheel(tk::Vec2 at, float steps);

    // Where the workers hand their changes: queued for the GUI thread.
    std::shared_ptr<WorkerSink> sink();

    // `f` as a change posted to the GUI thread that does nothing once this
    // monitor is gone.
    std::function<void()> guarded(std::function<void()> f) const;

    std::atomic<bool> changePending{false};  // a devicesChanged is queued
    std::optional<tk::App::TimerId> pollTimer;
    std::shared_ptr<int> alive = std::make_shared<int>(0);  // watched by posted changes
    // Declared last, so it stops before anything it reports to goes.
    std::unique_ptr<serial::PortWatch> watch;
};

// Applies the remembered theme and builds the window, the controls and the
// menu, connecting to the remembered port on the way.
// `observer` is told of the link's events from the start, the connection
// to the remembered port included.
// `journalFolder` is where the history reads earlier replies and what
// "Open journal folder" opens; empty: this run's replies alone.
// `givenPort` (tarnlink --port) is connected instead of the remembered port.
std::unique_ptr<Monitor> buildMonitor(tk::App& myApp, ConnectionState& cs, PortLister lister = serial::listPorts,
                                      std::shared_ptr<LinkObserver> observer = nullptr,
                                      std::filesystem::path journalFolder = {}, std::string givenPort = {});

// The panel's text as Ctrl+C copies it: each row with its trailing blanks
// trimmed, the blank rows at the end left out, each row ending in "\n".
std::string copyText(const PanelText& text);

tk::Theme storedTheme(Preferences& prefs);

// The menu's label of a device command, for lines about it.
std::string commandLabel(std::uint8_t code);

// o.sent, and o.writeTimedOut when the device took nothing in time.
void tellSent(LinkObserver& o, const Bytes& msg, std::uint8_t addr, const serial::IoResult& r);

}  // namespace tarnlink
