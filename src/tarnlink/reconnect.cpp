#include "tarnlink/reconnect.h"

#include <cerrno>
#include <filesystem>

#include "tarnlink/link.h"
#include "tarnlink/monitor.h"
#include "sink/line_sink.h"

namespace tarnlink {

std::string resolvePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::canonical(path, ec);
    return ec ? std::string() : p.string();
}

const serial::PortInfo* findListed(const std::string& path, const std::vector<serial::PortInfo>& ports,
                                   const PathResolver& resolve) {
    const std::string target = resolve(path);
    for (const serial::PortInfo& p : ports)
        if (p.path == path || (!target.empty() && resolve(p.path) == target)) return &p;
    return nullptr;
}

std::string chooseReturned(const LostDevice& lost, const std::vector<serial::PortInfo>& ports,
                           const PathResolver& resolve) {
    if (!resolve(lost.path).empty()) {
        // The old path, unless another device has it now.
        const serial::PortInfo* there = findListed(lost.path, ports, resolve);
        const bool other = there && (!serial::isDevicePort(*there) || (!lost.serialNumber.empty() && !there->serialNumber.empty() &&
                                                          there->serialNumber != lost.serialNumber));
        if (!other) return lost.path;
    }
    if (!lost.serialNumber.empty()) {
        for (const serial::PortInfo& p : ports)
            if (serial::isDevicePort(p) && p.serialNumber == lost.serialNumber) return p.path;
        return {};
    }
    // Without a serial number only a single KOLT-4 is surely the one.
    const serial::PortInfo* only = nullptr;
    for (const serial::PortInfo& p : ports) {
        if (!serial::isDevicePort(p)) continue;
        if (only) return {};
        only = &p;
    }
    return only ? only->path : std::string();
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

void ReturnWait::begin(LostDevice lost) {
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

void ReturnWait::end(const std::string& line) {
    if (retryTimer_) app_.cancelTimer(*retryTimer_);
    retryTimer_.reset();
    if (!line.empty()) outLine(line);
    lost_.reset();
    retryUntil_ = {};
    lastFailure_.clear();
}

void ReturnWait::nodesChanged(Clock::time_point now) { retryUntil_ = now + RETRY_WINDOW; }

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
        retryTimer_.reset();
        retry();
    });
}

// The monitor's side: a loss starts the wait, every change of the device
// nodes (and a retry) looks for the device, and the same steps as the
// connect button connect it, with no dialog when the open fails.

void Monitor::portLost(const serial::PortHandle& port, const std::string& cause) {
    if (!handlePortLost(cs, port, cause, *btnConnect, *myWindow)) return;
    // Where nothing watches the device nodes nothing would end the wait.
    if (!watch || !watch->active()) return;
    returnWait.begin({port->path(), connectedSerial});
    watch->watchPath(port->path());
}

void Monitor::tryReturn() {
    if (!returnWait.waiting() || cs.connected.load()) return;
    const std::string path = chooseReturned(returnWait.lost(), listed);
    if (path.empty()) return;
    serial::OpenResult r = serial::openPort(path);
    if (!r.ok()) {
        if (returnWait.retryAfterFailure(path, r.status)) returnWait.scheduleRetry([this] { tryReturn(); });
        return;
    }
    showConnected(path, *myWindow, *combo, *btnConnect, myApp);
    cs.ser.replace(std::move(r.port));  // the handle is stored before the flag
    cs.connected = true;
    const std::string serialNumber = returnWait.lost().serialNumber;
    returnWait.reconnected(path);
    noteConnected(path);
    if (connectedSerial.empty()) connectedSerial = serialNumber;
    if (path != portName) {
        portName = path;
        // A pick would hide the placeholder that names the new path.
        if (!combo->selected().empty()) combo->pick(path);
    }
}

}  // namespace tarnlink
