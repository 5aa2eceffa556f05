#include "link/connection_controller.h"

#include "link/send.h"
#include "sink/line_sink.h"
#include "slip/packet.h"

namespace tarnlink {
namespace {

// Hands the workers' changes to the owner's thread, in order. It holds the
// controller only through a token: the workers may outlive it, and what
// they post after it is gone does nothing.
class ControllerSink : public WorkerSink {
public:
    ControllerSink(ConnectionController& c, ConnectionOwner& owner, std::shared_ptr<Scheduler> sched,
                   std::weak_ptr<int> alive)
        : c_(&c), owner_(&owner), sched_(std::move(sched)), alive_(std::move(alive)) {}

    void showText(PanelText text) override {
        post([o = owner_, text = std::move(text)]() mutable { o->replyText(std::move(text)); });
    }
    void flash(std::chrono::milliseconds length) override {
        post([o = owner_, length] { o->flash(length); });
    }
    void portLost(serial::PortHandle port, std::string cause) override {
        post([c = c_, port = std::move(port), cause = std::move(cause)] { c->portLost(port, cause); });
    }
    void sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) override {
        post([c = c_, msg, addr, r] {
            if (LinkObserver* o = c->observer()) tellSent(*o, msg, addr, r);
        });
    }
    void received(const Bytes& frame, const Bytes& msg) override {
        post([c = c_, frame, msg] {
            LinkObserver* o = c->observer();
            if (!o) return;
            if (msg == Bytes{0x00}) o->damagedFrame(frame);
            else o->reply(msg, frame, std::chrono::system_clock::now());
        });
    }

private:
    void post(std::function<void()> f) {
        sched_->post([alive = alive_, f = std::move(f)] {
            if (alive.lock()) f();
        });
    }

    ConnectionController* c_;
    ConnectionOwner* owner_;
    std::shared_ptr<Scheduler> sched_;
    std::weak_ptr<int> alive_;
};

}  // namespace

void tellSent(LinkObserver& o, const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) {
    o.sent(msg, addr, r);
    if (r.status.err == ETIMEDOUT) o.writeTimedOut(msg);
}

ConnectionController::ConnectionController(ConnectionState& cs, std::shared_ptr<Scheduler> sched,
                                           ConnectionOwner& owner, serial::PortLister lister,
                                           std::shared_ptr<LinkObserver> observer)
    : cs_(cs),
      sched_(std::move(sched)),
      owner_(owner),
      lister_(std::move(lister)),
      observer_(std::move(observer)),
      returnWait_(*sched_) {}

ConnectionController::~ConnectionController() {
    if (watch_) watch_->stop();
    if (pollTimer_) sched_->cancel(*pollTimer_);
}

std::function<void()> ConnectionController::guarded(std::function<void()> f) const {
    return [w = std::weak_ptr<int>(alive_), f = std::move(f)] {
        if (w.lock()) f();
    };
}

std::shared_ptr<WorkerSink> ConnectionController::workerSink() {
    return std::make_shared<ControllerSink>(*this, owner_, sched_, alive_);
}

void ConnectionController::choose(const std::string& path) {
    port_ = path;
    if (waiting() && path != returnWait_.lost().path) stopWaiting("another port was picked");
}

void ConnectionController::listPorts(bool announce) {
    serial::ListResult r = lister_();
    if (r.ok()) listed_ = r.ports;
    owner_.portsListed(r, announce);
}

std::string ConnectionController::connectedPath() const {
    const serial::PortHandle port = cs_.ser.get();
    return port ? port->path() : std::string();
}

std::string ConnectionController::serialAt(const std::string& path) const {
    const serial::PortInfo* port = findListed(path, listed_);
    return port ? port->serialNumber : std::string();
}

void ConnectionController::store(serial::PortHandle port) {
    cs_.ser.replace(std::move(port));
    cs_.connected = true;
}

void ConnectionController::noteConnected(const std::string& path) {
    const serial::PortInfo* port = findListed(path, listed_);
    connectedSerial_ = port ? port->serialNumber : std::string();
    connectedUsb_ = port && port->usb;
    if (watch_) watch_->watchPath(path);
}

serial::Status ConnectionController::connect() {
    if (connected() || port_.empty()) return {};
    stopWaiting("the user connected");
    serial::OpenResult r = serial::openPort(port_);
    if (!r.ok()) {
        if (observer_) observer_->openFailed(port_, serialAt(port_), serial::openFailureCause(r.status));
        owner_.openFailed(port_, r.status, true);
        return r.status;
    }
    store(std::move(r.port));
    noteConnected(port_);
    if (observer_) observer_->connected(port_, connectedSerial_);
    owner_.connected(port_);
    return {};
}

void ConnectionController::disconnect(DownReason why) {
    const bool was = connected();
    const std::string path = connectedPath();
    cs_.ser.close();
    cs_.connected = false;
    if (!was) return;
    if (observer_) observer_->disconnected(path, why, "");
    owner_.disconnected(path, why, "");
}

serial::IoResult ConnectionController::send(std::uint8_t code) {
    const Bytes msg{code};
    const serial::IoResult r = transmit(msg, ADDR_CMD, cs_.ser);
    if (observer_) tellSent(*observer_, msg, ADDR_CMD, r);
    return r;
}

void ConnectionController::stopWaiting(const std::string& why) {
    if (!waiting()) return;
    returnWait_.giveUp(why);
    owner_.waitingFor("");
}

void ConnectionController::followDevices(const std::vector<std::string>& folders,
                                         serial::PortWatch::AddWatch addWatch) {
    watch_ = std::make_unique<serial::PortWatch>([this] {
        // Changes that come while one is queued are looked at with it.
        if (!changePending_.exchange(true)) sched_->post(guarded([this] { devicesChanged(); }));
    }, [this](const std::string& line) {
        outLine(line);
        // A watch lost while waiting: look every second instead.
        sched_->post(guarded([this] { pollWhileWaiting(); }));
    }, std::move(addWatch));
    for (const std::string& folder : folders) watch_->watchFolder(folder);
    if (!port_.empty()) watch_->watchPath(port_);
    // A port absent at the start is waited for as a lost one is.
    if (absentAtStart_ && !connected() && watch_->active()) beginWait({port_, {}, false, true});
}

void ConnectionController::devicesChanged() {
    changePending_ = false;
    listPorts(true);
    if (!waiting()) return;
    returnWait_.nodesChanged();
    tryReturn();
}

void ConnectionController::portLost(const serial::PortHandle& port, const std::string& cause) {
    if (!connected() || cs_.ser.get() != port) return;  // already disconnected or replaced
    const std::string path = port->path();
    outLine("Connection to " + path + " lost: " + cause);
    cs_.ser.close();
    cs_.connected = false;
    if (observer_) observer_->disconnected(path, DownReason::Lost, cause);
    owner_.disconnected(path, DownReason::Lost, cause);
    // Where nothing watches the device nodes nothing would end the wait.
    if (!watch_ || !watch_->active()) return;
    watch_->watchPath(path);
    beginWait({path, connectedSerial_, connectedUsb_});
}

void ConnectionController::beginWait(LostDevice lost) {
    const std::string path = lost.path;
    returnWait_.begin(std::move(lost));
    if (observer_) observer_->waiting(path);
    owner_.waitingFor(path);
    // The device may be back already: its return can be seen before its
    // loss, when the receiver reports the hang-up after its pause.
    returnWait_.nodesChanged();
    lookAgain();
    pollWhileWaiting();
}

void ConnectionController::lookAgain() {
    listPorts(false);
    tryReturn();
}

void ConnectionController::pollWhileWaiting() {
    if (pollTimer_ || !waiting() || !watch_ || watch_->complete()) return;
    pollTimer_ = sched_->postAfter(1s, guarded([this] {
        pollTimer_.reset();
        if (!waiting()) return;
        lookAgain();
        pollWhileWaiting();
    }));
}

void ConnectionController::tryReturn() {
    if (!waiting() || connected()) return;
    const ReturnChoice choice = chooseReturn(returnWait_.lost(), listed_);
    returnWait_.refused(choice.refusal);
    const std::string path = choice.path;
    if (path.empty()) return;
    serial::OpenResult r = serial::openPort(path);
    if (!r.ok()) {
        if (returnWait_.retryAfterFailure(path, r.status)) {
            returnWait_.scheduleRetry(guarded([this] { tryReturn(); }));
        } else {
            if (observer_) observer_->openFailed(path, serialAt(path), serial::openFailureCause(r.status));
            owner_.openFailed(path, r.status, false);
        }
        return;
    }
    store(std::move(r.port));
    const LostDevice lost = returnWait_.lost();
    returnWait_.reconnected(path);
    noteConnected(path);
    if (connectedSerial_.empty()) connectedSerial_ = lost.serialNumber;
    connectedUsb_ = connectedUsb_ || lost.usb;
    port_ = path;
    if (observer_) observer_->reconnected(path, lost.path, connectedSerial_);
    owner_.connected(path);
}

}  // namespace tarnlink
