// The port list, the connect button and the title following the connection:
// what listing the ports, connecting and disconnecting show. They run on the
// GUI thread; the connection itself is the controller's
// (link/connection_controller.h).
#include "tarnlink/connection_view.h"

#include <algorithm>

#include "sink/line_sink.h"
#include "slip/packet.h"
#include "tarnlink/link_status.h"
#include "tarnlink/monitor.h"
#include "tarnlink/port_list.h"

namespace tarnlink {

std::optional<std::vector<std::string>> scan(const PortLister& list, ScanMemory* memory) {
    serial::ListResult r = list();
    if (!r.ok()) {
        if (memory == nullptr || memory->failing.empty()) errLine(logStamp() + " " + r.status.text);
        if (memory != nullptr) memory->failing = r.status.text;
        return std::nullopt;
    }
    if (memory != nullptr) memory->failing.clear();
    std::optional<std::vector<std::string>>* seen = memory ? &memory->seen : nullptr;
    std::vector<std::string> now;
    for (const serial::PortInfo& p : r.ports) now.push_back(p.path);
    const bool first = seen == nullptr || !seen->has_value();
    auto had = [&](const std::vector<std::string>& paths, const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    if (first) {
        for (const std::string& path : now) outLine("Found port: " + path);
    } else {
        for (const std::string& path : now)
            if (!had(**seen, path)) outLine("Found port: " + path);
        for (const std::string& path : **seen)
            if (!had(now, path)) outLine("Port gone: " + path);
    }
    if (now.empty() && (first || !(*seen)->empty())) outLine("No serial ports found!");
    if (seen != nullptr) *seen = now;

    std::vector<std::string> found;
    for (const serial::PortInfo& p : r.ports)
        if (serial::isDevicePort(p)) found.push_back(p.path);
    return found;
}

std::string connectingTitle(const std::string& path) { return std::string(TITLE) + " (" + connectingLine(path) + ")"; }

void Monitor::toggleConnection() {
    if (connection_->connected() || connection_->connecting()) connection_->disconnect(DownReason::User);
    else connection_->connect();
}

void Monitor::rescan() { connection_->listPorts(true); }

void Monitor::picked(const std::string& path) {
    connection_->choose(path);
    // Commands go to the connected port until the next connection: the face
    // keeps naming it, and the pick is told as the next connection's port.
    nextPort = connection_->connected() && path != connectedPath() ? path : "";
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

void Monitor::connecting(const std::string& path) {
    hideConnecting();
    if (path.empty()) {
        btnConnect->setIcon(tk::Icon::Confirm);
        myWindow->setTitle(restingTitle);
        linkStatus.cancelled(std::time(nullptr));
        showLinkStatus();
    } else if (connection_->waiting()) {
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

void Monitor::showConnected(const std::string& path) {
    combo->setPlaceholder(path, tk::Select::Look::Face);  // the port in use, not a hint
    btnConnect->setIcon(tk::Icon::Cancel);
    myWindow->setTitle(TITLE_CONNECTED);
    prefs.setString(PREF_PORT, path);
}

void Monitor::showDisconnected() {
    btnConnect->setIcon(tk::Icon::Confirm);
    myWindow->setTitle(TITLE_NOT_CONNECTED);
}

void Monitor::connected(const std::string& path) {
    hideConnecting();
    showConnected(path);
    // Remembered with the port, so that a missing one is never taken for another device.
    const std::string device = portDevice(connection_->connectedKolt4(), connection_->connectedSerial());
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
    showDisconnected();
    restingTitle = TITLE_NOT_CONNECTED;
    noReplySince.reset();
    nextPort.clear();
    lightIdle();
    // The face names the port a ✓ opens (a pick made while connected), or
    // the lost one waited for; dim again: a hint of the port, not one in use.
    combo->setPlaceholder(combo->placeholder());
    facePath = why == DownReason::Lost ? path : connection_->port();
    showFace();
    if (why == DownReason::Lost) {
        lostAt = std::time(nullptr);
        lostCause = cause;
        history_->markPast();  // the last reading is no longer the device's state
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
    if (connection_->connected() || !combo->selected().empty() || facePath.empty()) return;
    const bool absent = resolvePath(facePath).empty();
    combo->setPlaceholder(absent ? absentFace(facePath) : facePath);
}

tk::Window::DialogId Monitor::showConnectFailed(const std::string& path, const serial::Status& why) {
    // The window says why too: a program started from the desktop's menu
    // has no standard output anyone reads.
    outLine(serial::openFailureLine(path, why));
    return myWindow->showInformation("Information", "Cannot connect\n" + serial::openFailureCause(why));
}

void Monitor::openFailed(const std::string& path, const serial::Status& why, bool byUser) {
    hideConnecting();
    btnConnect->setIcon(tk::Icon::Confirm);
    myWindow->setTitle(restingTitle);
    const std::optional<tk::Window::DialogId> shown =
        byUser ? std::optional(showConnectFailed(path, why)) : std::nullopt;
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
    combo->setOtherOptions(otherPorts(connection_->listed()));
    if (r.ok()) showFace();  // a port gone, or back
}

}  // namespace tarnlink
