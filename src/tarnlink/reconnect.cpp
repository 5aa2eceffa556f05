/*
 * Recognises a lost device among the ports present and opens it again. chooseReturn() decides from
 * the listing and the path resolver and opens nothing; ReturnWait holds what was lost, the retry
 * timer and the last lines printed; the Monitor methods tie the two together. A loss runs
 * portLost(), lookAgain() and tryReturn() in turn, and a failed open either schedules tryReturn()
 * again or leaves the wait to a later look. The wait is over once end() has cleared lost_, which
 * waiting() tests.
 */
#include "tarnlink/reconnect.h"

#include <cerrno>
#include <filesystem>

#include "tarnlink/link.h"
#include "tarnlink/monitor.h"
#include "tarnlink/port_list.h"
#include "sink/line_sink.h"

namespace tarnlink {

std::string resolvePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::canonical(path, ec);
    return ec ? std::string() : p.string();
}

const serial::PortInfo* findListed(const std::string& path, const std::vector<serial::PortInfo>& ports,
                                   const PathResolver& resolve) {
    // An empty target is not compared: two paths that both fail to resolve would otherwise count
    // as the same port. The literal comparison still finds a listed port that cannot be resolved.
    const std::string target = resolve(path);
    for (const serial::PortInfo& p : ports)
        if (p.path == path || (!target.empty() && resolve(p.path) == target)) return &p;
    return nullptr;
}

ReturnChoice chooseReturn(const LostDevice& lost, const std::vector<serial::PortInfo>& ports,
                          const PathResolver& resolve) {
    if (lost.anyAtPath) return resolve(lost.path).empty() ? ReturnChoice{} : ReturnChoice{lost.path, {}};
    std::vector<const serial::PortInfo*> kolt4, withoutSerial;
    for (const serial::PortInfo& p : ports) {
        if (!serial::isDevicePort(p)) continue;
        kolt4.push_back(&p);
        if (p.serialNumber.empty()) withoutSerial.push_back(&p);
    }
    const serial::PortInfo* there = resolve(lost.path).empty() ? nullptr : findListed(lost.path, ports, resolve);
    if (!resolve(lost.path).empty()) {
        if (!lost.hasUsbIdentity()) {
            // The path is all the identity it has.
            if (!there || !there->usb) return {lost.path, {}};
        } else if (there && serial::isDevicePort(*there)) {
            // The path is returned as it was opened, not as listed, so a symbolic link the user
            // gave stays in use.
            if (!lost.serialNumber.empty() && there->serialNumber == lost.serialNumber) return {lost.path, {}};
            if (lost.serialNumber.empty() && there->serialNumber.empty() && kolt4.size() == 1) return {lost.path, {}};
        }
    }
    // The serial number decides wherever the port now is: number 12 lost at /dev/ttyACM0 and
    // listed at /dev/ttyACM1 returns the latter. A refusal is given only when another KOLT-4 sits
    // at the old path; otherwise both fields stay empty and the wait goes on silently.
    if (!lost.serialNumber.empty()) {
        for (const serial::PortInfo* p : kolt4)
            if (p->serialNumber == lost.serialNumber) return {p->path, {}};
        if (there && serial::isDevicePort(*there))
            return {{}, "the KOLT-4 at " + lost.path + " has " +
                            (there->serialNumber.empty() ? "no serial number" : "serial number " + there->serialNumber) +
                            ", not " + lost.serialNumber};
        return {};
    }
    // Without a serial number only a single KOLT-4, itself without one, is surely the one.
    if (kolt4.size() == 1 && withoutSerial.size() == 1) return {kolt4.front()->path, {}};
    if (withoutSerial.size() > 1)
        return {{}, std::to_string(withoutSerial.size()) + " KOLT-4 without serial numbers are present; pick one"};
    return {};
}

std::string chooseReturned(const LostDevice& lost, const std::vector<serial::PortInfo>& ports,
                           const PathResolver& resolve) {
    return chooseReturn(lost, ports, resolve).path;
}

bool mayClearSoon(const serial::Status& status) {
    switch (status.err) {
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return true;
    default: return false;
    }
}

ReturnWait::~ReturnWait() {
    // The timer's callback uses this object, so it must not fire after the destructor.
    if (retryTimer_) app_.cancelTimer(*retryTimer_);
}

// An empty reason prints nothing but clears the remembered one, so a refusal that goes away and
// comes back is printed again.
void ReturnWait::refused(const std::string& why) {
    if (!waiting() || why == lastRefusal_) return;
    lastRefusal_ = why;
    if (!why.empty()) outLine("Not reconnecting: " + why);
}

void ReturnWait::begin(LostDevice lost) {
    // Drops an earlier wait without a line. This also closes the retry window, so nodesChanged()
    // has to come after begin(), not before it.
    end("");
    outLine("Waiting for " + lost.path + " to return");
    lost_ = std::move(lost);
}

void ReturnWait::reconnected(const std::string& path) {
    if (!waiting()) return;
    end(path == lost_->path ? "Reconnected to " + path : "Reconnected to " + path + ", where " + lost_->path + " returned");
}

void ReturnWait::giveUp(const std::string& why) {
    if (waiting()) end("Stopped waiting for " + lost_->path + ": " + why);
}

// The callers build their line from lost_, so it is cleared only here, after they have done so.
void ReturnWait::end(const std::string& line) {
    if (retryTimer_) app_.cancelTimer(*retryTimer_);
    retryTimer_.reset();
    if (!line.empty()) outLine(line);
    lost_.reset();
    retryUntil_ = {};
    lastFailure_.clear();
    lastRefusal_.clear();
}

void ReturnWait::nodesChanged(Clock::time_point now) { retryUntil_ = now + RETRY_WINDOW; }

// With a change of the nodes at 0 s, a busy port at 4.9 s is tried again, while at 5 s the failure
// is printed. A cause that does not clear by itself is printed at once, even inside the window.
bool ReturnWait::retryAfterFailure(const std::string& path, const serial::Status& status, Clock::time_point now) {
    if (mayClearSoon(status) && now < retryUntil_) return true;
    const std::string line = serial::openFailureLine(path, status);
    if (line != lastFailure_) outLine(line);
    lastFailure_ = line;
    return false;
}

void ReturnWait::scheduleRetry(std::function<void()> retry) {
    if (retryTimer_) app_.cancelTimer(*retryTimer_);
    retryTimer_ = app_.postAfter(RETRY_EVERY, [this, retry = std::move(retry)] {
        // Forgotten before the call, because retry() may schedule another or end the wait, and
        // either would cancel a timer that has already fired.
        retryTimer_.reset();
        retry();
    });
}

// The monitor's side: a loss starts the wait, every change of the device
// nodes (and a retry) looks for the device, and the same steps as the
// connect button connect it, with no dialog when the open fails.

void Monitor::portLost(const serial::PortHandle& port, const std::string& cause) {
    if (!handlePortLost(cs, port, cause, *btnConnect, *myWindow)) return;
    if (observer) observer->disconnected(port->path(), DownReason::Lost, cause);
    linkStatus.lost(port->path(), cause, std::time(nullptr));
    showLinkStatus();
    // Where nothing watches the device nodes nothing would end the wait.
    if (!watch || !watch->active()) return;
    returnWait.begin({port->path(), connectedSerial, connectedUsb});
    if (observer) observer->waiting(port->path());
    linkStatus.waiting(true);
    showLinkStatus();
    watch->watchPath(port->path());
    // The device may be back already: its return can be seen before its
    // loss, when the receiver reports the hang-up after its pause.
    returnWait.nodesChanged();
    // If this look already reconnects, the wait is over and the polling below does not start.
    lookAgain();
    pollWhileWaiting();
}

void Monitor::lookAgain() {
    serial::ListResult r = lister();
    // A failed listing leaves the previous one in place, and the choice is then made from that.
    if (r.ok()) {
        listed = std::move(r.ports);
        std::vector<std::string> paths = serial::devicePaths(listed);
        if (paths != combo->options()) combo->setOptions(std::move(paths));
        combo->setOtherOptions(otherPorts(listed));
    }
    tryReturn();
}

// The fallback for a watch that is not complete: one look a second. A set pollTimer keeps a second
// chain from starting, so the callback resets it before calling this again; the chain stops by
// itself once the wait ends.
void Monitor::pollWhileWaiting() {
    if (pollTimer || !returnWait.waiting() || !watch || watch->complete()) return;
    pollTimer = myApp.postAfter(1s, guarded([this] {
        pollTimer.reset();
        if (!returnWait.waiting()) return;
        lookAgain();
        pollWhileWaiting();
    }));
}

void Monitor::tryReturn() {
    if (!returnWait.waiting() || cs.connected.load()) return;
    const ReturnChoice choice = chooseReturn(returnWait.lost(), listed);
    returnWait.refused(choice.refusal);
    const std::string path = choice.path;
    if (path.empty()) return;
    serial::OpenResult r = serial::openPort(path);
    if (!r.ok()) {
        // The retry chooses again from the same listing, without a new one. If the wait has ended
        // or a port is connected by then, tryReturn() returns at its first check.
        if (returnWait.retryAfterFailure(path, r.status)) returnWait.scheduleRetry(guarded([this] { tryReturn(); }));
        else {
            if (observer) observer->openFailed(path, serialAt(path), serial::openFailureCause(r.status));
            linkStatus.openFailed(path, serial::openFailureCause(r.status), std::time(nullptr));
            showLinkStatus();
        }
        return;
    }
    showConnected(path, *myWindow, *combo, *btnConnect, myApp);
    cs.ser.replace(std::move(r.port));  // the handle is stored before the flag
    cs.connected = true;
    // Copied, because reconnected() clears the wait and lost() would then refer to nothing.
    const LostDevice lost = returnWait.lost();
    returnWait.reconnected(path);
    noteConnected(path);
    // If the number is still empty here, the lost device's is carried over, so that the next loss
    // hands it to begin() and the device can be matched by it again.
    if (connectedSerial.empty()) connectedSerial = lost.serialNumber;
    connectedUsb = connectedUsb || lost.usb;
    historyFollows(path);
    if (observer) observer->reconnected(path, lost.path, connectedSerial);
    linkStatus.connected(path, std::time(nullptr));
    showLinkStatus();
    if (path != portName) {
        portName = path;
        // A pick would hide the placeholder that names the new path.
        if (!combo->selected().empty()) combo->pick(path);
    }
}

}  // namespace tarnlink
