// The connection in one place: the port chosen, the link engine of the
// connection (connecting or connected), the connected device's USB identity,
// the wait for a lost device with its retry timer, and the watch on the
// device nodes. The user's actions, a loss and a return each pass through
// here once; the owner hears of each change through ConnectionOwner and
// only shows it.
//
// Everything here runs on the owner's thread, the thread the Scheduler runs
// posted changes on, and returns at once: the engine's thread opens, writes
// and closes the port, and its events are posted here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/link_engine.h"
#include "link/link_events.h"
#include "link/return_wait.h"
#include "link/scheduler.h"
#include "link/silence_watch.h"
#include "panel_text/panel.h"
#include "serial/port_watch.h"
#include "serial/serial.h"

namespace tarnlink {

// What the controller tells its owner, on the owner's thread.
class ConnectionOwner {
public:
    virtual ~ConnectionOwner() = default;
    // An open of `path` is under way; "" when one ended without connecting
    // (cancelled; a failure is told by openFailed).
    virtual void connecting(const std::string& /*path*/) {}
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
    // From the link: a reply's panel text, handled at `at` (the time its
    // journal record has), and a sign of activity `length` long.
    virtual void replyText(PanelText text, std::chrono::system_clock::time_point at) = 0;
    virtual void flash(std::chrono::milliseconds length) = 0;
    // The connected device went silent (no reply since `since`: its last
    // reply, or the connection), and answered again; the first comes with
    // the connection's SilenceWatch, the second before the reply is told.
    virtual void silent(std::chrono::system_clock::time_point /*since*/) {}
    virtual void answering() {}
    // A command asked for with send() went out whole.
    virtual void commandSent(std::uint8_t /*code*/) {}
    // A command asked for with send() did not go out: `r` says why.
    virtual void sendFailed(std::uint8_t /*code*/, const serial::IoResult& /*r*/) {}
};

class ConnectionController {
public:
    // `observer` (a session journal) may be null.
    ConnectionController(std::shared_ptr<Scheduler> sched, ConnectionOwner& owner, serial::PortLister lister,
                         std::shared_ptr<LinkObserver> observer = nullptr, Timing timing = {});
    // Stops the watch, cancels the timers and closes the link; events posted
    // before and run after do nothing.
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

    // The user's connect (or the start-up's, `atStart`): ends a wait, starts
    // opening port(); the owner hears how it went. A start-up port that is
    // missing is waited for once the device nodes are followed.
    void connect(bool atStart = false);
    // Closes the connection (the user's disconnect, or after a test), or cancels an
    // open under way; nothing otherwise.
    void disconnect(DownReason why);
    // A device command queued for the device; told to the observer once it
    // went out or failed. Fails at once when nothing is connected.
    serial::IoResult send(std::uint8_t code);
    // The temperature command's interval, for this and later connections; zero: off.
    void setSampling(std::chrono::milliseconds every);
    std::chrono::milliseconds sampling() const { return sampling_; }

    // At the end of a program: waits at most `bound` for the links closed
    // to have closed their ports; true when they have. Their last events are
    // then posted: the owner runs what its loop has queued.
    bool awaitClosed(std::chrono::milliseconds bound) const;

    bool connected() const { return phase_ == Phase::Connected; }
    // While connected: no reply for the silence rule's while, and since when.
    bool silent() const { return silence_.silent(); }
    std::chrono::system_clock::time_point silentSince() const { return silence_.since(); }
    bool connecting() const { return phase_ == Phase::Connecting; }
    // The path of the port connected, "" when there is none.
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
    // What the chosen port was when it was remembered: a KOLT-4 (with its
    // serial number, "" when it has none). Missing at the start, it is then
    // taken back only as that device, never as whatever appears at its path.
    void expectKolt4(const std::string& serialNumber) { expected_ = LostDevice{port_, serialNumber, true}; }
    // The connected port is a KOLT-4 on USB, as listed when it was connected.
    bool connectedKolt4() const { return connectedKolt4_; }

    // Follows the device nodes in `folders` (and the chosen port's folder):
    // each change lists the ports again and looks for a lost device. A folder
    // that cannot be watched is printed, and while a wait is on the ports are
    // looked at every second, as they are where nothing watches (Windows).
    // A lost device is waited for only once this was called. `addWatch` is for tests.
    void followDevices(const std::vector<std::string>& folders, serial::PortWatch::AddWatch addWatch = {});
    LinkObserver* observer() const { return observer_.get(); }
    void setObserver(std::shared_ptr<LinkObserver> o) { observer_ = std::move(o); }

private:
    enum class Phase { Idle, Connecting, Connected };
    enum class Opening { User, AtStart, Return };
    // Starts an engine opening `path`.
    void open(const std::string& path, Opening why);
    void onEvent(const EngineEvent& e);
    void opened(const std::string& path);
    void openFailedEvent(const std::string& path, const serial::Status& status);
    void sentEvent(const EngineEvent& e);
    void reply(const EngineEvent& e);
    // The device went away: disconnects and waits for it to return.
    void lost(const std::string& path, const std::string& cause);
    void devicesChanged();
    // Lists the ports quietly and looks for the lost device among them: when
    // a wait begins (it may be back already), and every second while the
    // device nodes cannot be followed.
    void lookAgain();
    void pollWhileWaiting();
    void tryReturn();
    void beginWait(LostDevice lost);
    // The wait for the chosen port absent at the start.
    void waitForAbsent();
    // The serial number to recognise the device by, and its path watched.
    void noteConnected(const std::string& path);
    // The silence rule's changes, told to the observer and the owner.
    void silenceChanged(bool silent);
    // `f`, doing nothing once this controller is gone.
    std::function<void()> guarded(std::function<void()> f) const;

    std::shared_ptr<Scheduler> sched_;
    ConnectionOwner& owner_;
    serial::PortLister lister_;
    std::shared_ptr<LinkObserver> observer_;

    Timing timing_;
    std::chrono::milliseconds sampling_{0};
    std::string port_;
    Phase phase_ = Phase::Idle;
    Opening opening_ = Opening::User;
    std::uint64_t engines_ = 0;           // engines started, for their ids
    std::unique_ptr<LinkEngine> engine_;  // the connection, connecting or connected
    // Engines closed by the user or a test, until they report the close:
    // what they still write is told to the observer, and after a test the
    // end of the connection too, so that the test's command comes first.
    struct Closing {
        std::unique_ptr<LinkEngine> engine;
        std::optional<std::string> testedPath;  // the observer is yet to hear of its end
    };
    std::vector<Closing> closing_;
    // Tells the observer of the test's end of `c`, once.
    void tellTestEnded(Closing& c);
    std::vector<serial::PortInfo> listed_;  // every port of the last good listing
    std::string connectedSerial_;           // the connected port's USB serial number
    bool connectedUsb_ = false;             // the connected port was listed as a USB port
    bool connectedKolt4_ = false;           // ... as a KOLT-4
    std::optional<LostDevice> expected_;    // the chosen port's remembered device
    bool absentAtStart_ = false;
    ReturnWait returnWait_;
    std::optional<Scheduler::TimerId> pollTimer_;
    SilenceWatch silence_;                                   // of the connected device
    std::atomic<bool> changePending_{false};                 // a devicesChanged is queued
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by posted changes
    // Declared last, so it stops before anything it reports to goes.
    std::unique_ptr<serial::PortWatch> watch_;
};

// o.sent, and o.writeTimedOut when the device took nothing in time.
void tellSent(LinkObserver& o, const Bytes& msg, std::uint8_t addr, const serial::IoResult& r);

}  // namespace tarnlink
