// The main window: its controls, the command menu and their handlers.
//
// Monitor builds everything the window shows in its constructor, in the
// order the program starts; layout() sets the window's content. The handlers
// run on the GUI thread and never wait: the link's engine does the port's
// work on a thread of its own. Its parts live in files named for their jobs:
// connection_view.cpp (the port list, the connect button and the title),
// panel_history.h (HistoryPanel, the panel and its history), status_line.cpp
// (the panel's dim line and the notices), sampling.h (SamplingMenu, the sampling
// interval) and trend_switch.h (TrendPanel, the trend in the panel's place).
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/writer.h"
#include "link/connection_controller.h"
#include "link/link_events.h"
#include "prefs/prefs.h"
#include "serial/port_watch.h"
#include "tarnlink/connection_view.h"
#include "tarnlink/link_status.h"
#include "tarnlink/notice.h"
#include "tarnlink/panel_history.h"
#include "tarnlink/sampling.h"
#include "tarnlink/trend_switch.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

class MonitorProbe;

// The window's half of the link: it shows what the connection controller
// tells it and hands it the user's actions.
class Monitor : private ConnectionOwner {
public:
    // Applies the theme remembered in `prefs` and builds the window, the
    // controls and the menu, connecting to the remembered port on the way.
    // `observer` is told of the link's events from the start, the connection
    // to the remembered port included.
    // `journalFolder` is where the history reads earlier replies and what
    // "Open journal folder" opens; empty: this run's replies alone.
    // `givenPort` (tarnlink --port) is connected instead of the remembered port.
    // `timing` sets the link's periods (tests shorten them).
    Monitor(tk::App& app, Preferences& prefs, PortLister lister = serial::listPorts,
            std::shared_ptr<LinkObserver> observer = nullptr, std::filesystem::path journalFolder = {},
            std::string givenPort = {}, Timing timing = {});
    ~Monitor() override;
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    tk::Window& window() { return *myWindow; }
    // The connection: the port chosen and connected, the wait for a lost
    // device, the device watch.
    ConnectionController& connection() { return *connection_; }

    // Follows the device nodes in `folders`: the port list follows them, and
    // a lost device is looked for (see ConnectionController).
    void followDevices(const std::vector<std::string>& folders, serial::PortWatch::AddWatch addWatch = {}) {
        connection_->followDevices(folders, std::move(addWatch));
    }
    // Temperature sampling at the remembered interval.
    void startSampling() { sampling_->start(); }
    // The controls above the panel's area, set as the window's content.
    void layout();

    // What the user does, as the controls and the menu do it.
    // Connects, or disconnects (cancels an open under way); returns at once.
    void toggleConnection();
    void rescan();
    // A pick in the port list.
    void picked(const std::string& path);
    void toggleTheme();
    // Send a command; the reset and power tests then disconnect.
    void command(std::uint8_t code);
    void commandThenDisconnect(std::uint8_t code);
    // The sampling interval menu, below the "+" button.
    void chooseSampling();
    // The trend in the panel's place, or the replies back.
    bool trendShown() const { return trend_->shown(); }
    void toggleTrend();

    // Shows `text` as the notice for a while; prints nothing (whoever tells
    // it printed its own line).
    void notify(std::string text);
    // notify() from any thread: posted to the GUI thread. The app must
    // outlive the callers (the program's does).
    std::function<void(std::string)> notifier();
    // What the journal's writer told of its trouble (on the GUI thread).
    void journalTold(const journal::Trouble& trouble);

private:
    friend class MonitorProbe;

    // What the controller says, shown (ConnectionOwner; connection_view.cpp).
    void connecting(const std::string& path) override;
    void connected(const std::string& path) override;
    void disconnected(const std::string& path, DownReason why, const std::string& cause) override;
    void waitingFor(const std::string& path) override;
    void openFailed(const std::string& path, const serial::Status& why, bool byUser) override;
    void portsListed(const serial::ListResult& r, bool announce) override;
    void replyText(PanelText text, std::chrono::system_clock::time_point at) override {
        showReply(std::move(text), at);
    }
    void flash(std::chrono::milliseconds length) override;
    // The light, the tooltips and the dim line say the device does not answer.
    void silent(std::chrono::system_clock::time_point since) override;
    void answering() override;
    void sendFailed(std::uint8_t code, const serial::IoResult& r) override;
    // A command the link wrote: after a reset or power test the panel says so.
    void commandSent(std::uint8_t code) override;

    // The path of the port in the slot, "" when there is none.
    std::string connectedPath() const { return connection_->connectedPath(); }
    // The connect button's tooltip from linkStatus.
    void showLinkStatus();
    // The title and button while an open is under way; the pending show of
    // a return's open, cancelled when it ends first.
    void showConnecting(const std::string& path);
    void hideConnecting();
    // What a connection shows: the list's face, the button, the title, and
    // the port remembered; what a closed one shows: the button and title in
    // the not-connected state.
    void showConnected(const std::string& path);
    void showDisconnected();
    // What a failed connect by the user shows: the cause printed, and the
    // "Cannot connect" dialog.
    tk::Window::DialogId showConnectFailed(const std::string& path, const serial::Status& why);
    // The light back to its resting look.
    void lightIdle();
    // The list's face when nothing is connected: facePath, "PATH (absent)"
    // when nothing is at it.
    void showFace();
    // A command not sent: printed, and the panel's status line until the
    // next reply. `wasConnected`: it was tried on a connected port.
    void showNotSent(std::uint8_t code, const serial::IoResult& r, bool wasConnected);

    // A reply to show, handled at `at`: it ends what a command's failure
    // said; the panel shows it, or keeps an earlier reply shown and counts it.
    void showReply(PanelText text, journal::Clock::time_point at = journal::Clock::now());
    // The history follows the port connected at `path`.
    void historyFollows(const std::string& path) { history_->follow(path, connection_->connectedSerial()); }
    // The panel and the dim line as the history has them (status_line.cpp).
    void showHistory();

    // The panel's dim bottom line (status_line.cpp), the first that applies:
    // which earlier reply it shows; the notice; a command that was not sent,
    // where that fits beside the bottom row; the journal's trouble; the
    // link's state (silence, a loss); the next connection.
    std::string statusLine() const;
    // Its parts: the notice, a command not sent or the journal's trouble,
    // the first that fits; the link's state (silence, a loss, a panel from
    // before the loss).
    std::string notSentShown() const;
    std::string linkLine() const;
    // `line` where the room left beside `used` takes it; else shortened to
    // fit when `shorten`, or "".
    std::string fitted(const std::string& line, float used, bool shorten) const;

    // The panel's area changed hands: the light's tooltip, the layout and
    // the dim line follow.
    void trendSwitched();

    // The construction's steps (monitor.cpp): the window; the controls and
    // the remembered or given port; the command menu.
    void buildWindow();
    void buildControls(const std::string& givenPort);
    void buildMenu();

    tk::App& myApp;
    // The program's preferences: the port, its device, the theme and the
    // sampling interval are saved there as the user changes them.
    Preferences& prefs;
    // How the ports are listed; the controller asks through it.
    PortLister lister;

    tk::Window* myWindow = nullptr;
    std::shared_ptr<tk::Button> btnAct;
    std::shared_ptr<tk::Select> combo;
    std::shared_ptr<tk::Button> btnScan;
    std::shared_ptr<tk::TextGrid> gridText;
    std::shared_ptr<tk::Button> btnConnect;
    std::shared_ptr<tk::Menu> menu;
    std::shared_ptr<tk::MenuButton> menuBtn;

    // The paths the port list's last rescan printed, so that later ones
    // print only what came or went, and a listing failure already printed.
    ScanMemory scanned;
    LinkStatus linkStatus;  // what the connect button's tooltip says
    // A menu command that was not sent, for the panel's status line until
    // the next reply or connection; "" for none.
    std::string notSent;
    // What the dim line tells of the link (statusLine): since when the
    // connected device has not answered; when it was lost and how; a pick
    // while connected, which the next connection opens.
    std::optional<std::time_t> noReplySince;
    std::optional<std::time_t> lostAt;  // kept while the panel shows what came before
    std::string lostCause;
    std::string nextPort;
    // The port the list's face names while nothing is picked and nothing is
    // connected: the lost, the last or the remembered one; "" before any.
    std::string facePath;
    // A short notice for the status line (an export, the folder opener, the
    // journal written again) and the one-shot timer that takes it away: the
    // window sleeps meanwhile.
    Notice notice;
    std::optional<tk::App::TimerId> noticeEnds;
    // While the journal cannot be written, what the status line says of it;
    // "" while it is written.
    std::string journalTrouble;
    // The start's "Cannot connect" dialog for a missing remembered port: it
    // closes by itself once that port connects.
    std::optional<tk::Window::DialogId> startDialog;
    std::filesystem::path journalFolder;  // "Open journal folder"
    // This window's theme, which the trend's export draws in too. Kept here,
    // not read back from the preferences: another window's save may have put
    // its own theme in the store.
    tk::Theme theme = tk::Theme::Light;
    // The remembered port's open at the start is under way: a missing one
    // is shown as absent.
    bool starting = false;
    // The title when no link is up or under way: the plain title until a
    // connection first ends.
    const char* restingTitle = TITLE;
    // A return's open shown only once it takes a while.
    std::optional<tk::App::TimerId> connectingShow;
    // The trend view of the panel's area: the menu item and the light switch
    // it; Esc, Home and Ctrl+S act in it.
    std::unique_ptr<TrendPanel> trend_;
    // The panel's text and its history.
    std::unique_ptr<HistoryPanel> history_;
    // The sampling interval and its menu.
    std::unique_ptr<SamplingMenu> sampling_;

    // Declared last, so it goes first.
    std::unique_ptr<ConnectionController> connection_;
};

tk::Theme storedTheme(Preferences& prefs);

// The menu's label of a device command, for lines about it.
std::string commandLabel(std::uint8_t code);

}  // namespace tarnlink
