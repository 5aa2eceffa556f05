// The connection in one place: the port chosen, the handle and the
// connected flag the workers read, the connected device's USB identity, the
// wait for a lost device with its retry timer, and the watch on the device
// nodes. The user's actions, a loss and a return each pass through here once;
// the owner (the window) hears of each change through ConnectionOwner and
// only shows it.
//
// Everything here runs on the owner's thread, the thread the Scheduler runs
// posted changes on; the workers reach it through workerSink().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/link_events.h"
#include "link/port_slot.h"
#include "link/return_wait.h"
#include "link/scheduler.h"
#include "link/workers.h"
#include "serial/port_watch.h"
#include "serial/serial.h"
#include "utils/panel.h"

namespace tarnlink {

// What the controller tells its owner, on the owner's thread.
class ConnectionOwner {
public:
    virtual ~ConnectionOwner() = default;
    // A port was connected: by the user, at start-up, or a lost device back.
    virtual void connected(const std::string& path) = 0;
    // The connection to `path` ended: the user, a test, or lost with `cause`.
    virtual void disconnected(const std::string& path, DownReason why, const std::string& cause) = 0;
    // A wait for the device at `path` began; "" when a wait ended without it.
    virtual void waitingFor(const std::string& path) = 0;
    // An open of `path` failed; `byUser` for the user's connect (and the
    // start-up's), otherwise a lost device's return.
    virtual void openFailed(const std::string& path, const serial::Status& why, bool byUser) = 0;
    // The ports were listed again; `announce` when the list's changes are to
    // be printed (a rescan, a change of the device nodes).
    virtual void portsListed(const serial::ListResult& r, bool announce) = 0;
    // From the workers: a reply's panel text, and the activity light.
    virtual void replyText(PanelText text) = 0;
    virtual void flash(std::chrono::milliseconds length) = 0;
};

class ConnectionController {
public:
    // `cs` is shared with the workers, which only read it; nothing else
    // changes it. `observer` (a session journal) may be null.
    ConnectionController(ConnectionState& cs, std::shared_ptr<Scheduler> sched, ConnectionOwner& owner,
                         serial::PortLister lister, std::shared_ptr<LinkObserver> observer = nullptr);
    // Stops the watch and cancels the timers; changes posted before and run
    // after do nothing.
    ~ConnectionController();
    ConnectionController(const ConnectionController&) = delete;
    ConnectionController& operator=(const ConnectionController&) = delete;

    // The port the next connect opens: a pick, --port, the remembered one.
    const std::string& port() const { return port_; }
    // A pick: ends a wait for a device at another path.
    void choose(const std::string& path);

    // Lists the ports and tells the owner; the last good list is kept.
    void listPorts(bool announce);
    const std::vector<serial::PortInfo>& listed() const { return listed_; }

    // The user's connect (or the start-up's): ends a wait, opens port().
    // Why the open failed, if it did.
    serial::Status connect();
    // Closes the connection (the user's ✕, or after a test); nothing when
    // not connected.
    void disconnect(DownReason why);
    // A menu command written to the device and told to the observer.
    serial::IoResult send(std::uint8_t code);

    bool connected() const { return cs_.connected.load(); }
    // The path of the port in the slot, "" when there is none.
    std::string connectedPath() const;
    // The USB serial number of the listed port at `path`, "" when none.
    std::string serialAt(const std::string& path) const;
    // The connected device's USB serial number ("" when it has none), kept
    // after it is lost: the device a wait looks for.
    const std::string& connectedSerial() const { return connectedSerial_; }

    bool waiting() const { return returnWait_.waiting(); }
    // Ends a wait for a lost or absent device (the user acted), saying why.
    void stopWaiting(const std::string& why);
    // The chosen port was not there at the start: once the device nodes are
    // followed it is waited for as a lost device is.
    void expectAbsent() { absentAtStart_ = true; }

    // Follows the device nodes in `folders` (and the chosen port's folder):
    // each change lists the ports again and looks for a lost device. A folder
    // that cannot be watched is printed, and while a wait is on the ports are
    // looked at every second. `addWatch` is for tests.
    void followDevices(const std::vector<std::string>& folders, serial::PortWatch::AddWatch addWatch = {});
    // A worker saw `port` stop answering: when it is still the connected
    // one, disconnects and waits for the device to return.
    void portLost(const serial::PortHandle& port, const std::string& cause);

    // Where the workers hand their changes: posted to the owner's thread.
    std::shared_ptr<WorkerSink> workerSink();
    LinkObserver* observer() const { return observer_.get(); }
    void setObserver(std::shared_ptr<LinkObserver> o) { observer_ = std::move(o); }

private:
    void devicesChanged();
    // Lists the ports quietly and looks for the lost device among them: when
    // a wait begins (it may be back already), and every second while the
    // device nodes cannot be followed.
    void lookAgain();
    void pollWhileWaiting();
    void tryReturn();
    void beginWait(LostDevice lost);
    // The handle stored before the flag, so a worker that sees the flag
    // finds the handle.
    void store(serial::PortHandle port);
    // The serial number to recognise the device by, and its path watched.
    void noteConnected(const std::string& path);
    // `f`, doing nothing once this controller is gone.
    std::function<void()> guarded(std::function<void()> f) const;

    ConnectionState& cs_;
    std::shared_ptr<Scheduler> sched_;
    ConnectionOwner& owner_;
    serial::PortLister lister_;
    std::shared_ptr<LinkObserver> observer_;

    std::string port_;
    std::vector<serial::PortInfo> listed_;  // every port of the last good listing
    std::string connectedSerial_;           // the connected port's USB serial number
    bool connectedUsb_ = false;             // the connected port was listed as a USB port
    bool absentAtStart_ = false;
    ReturnWait returnWait_;
    std::optional<Scheduler::TimerId> pollTimer_;
    std::atomic<bool> changePending_{false};  // a devicesChanged is queued
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by posted changes
    // Declared last, so it stops before anything it reports to goes.
    std::unique_ptr<serial::PortWatch> watch_;
};

// o.sent, and o.writeTimedOut when the device took nothing in time.
void tellSent(LinkObserver& o, const Bytes& msg, std::uint8_t addr, const serial::IoResult& r);

}  // namespace tarnlink
