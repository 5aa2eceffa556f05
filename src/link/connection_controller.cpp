#include "link/connection_controller.h"

#include <algorithm>

#include "sink/line_sink.h"
#include "slip/packet.h"

namespace tarnlink {

void tellSent(LinkObserver& o, const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) {
    o.sent(msg, addr, r);
    if (r.status.err == ETIMEDOUT) o.writeTimedOut(msg);
}

ConnectionController::ConnectionController(std::shared_ptr<Scheduler> sched, ConnectionOwner& owner,
                                           serial::PortLister lister, std::shared_ptr<LinkObserver> observer,
                                           Timing timing)
    : sched_(std::move(sched)),
      owner_(owner),
      lister_(std::move(lister)),
      observer_(std::move(observer)),
      timing_(timing),
      returnWait_(*sched_),
      silence_(*sched_, timing_.silentAfter, [this](bool silent) { silenceChanged(silent); }) {}

ConnectionController::~ConnectionController() {
    if (watch_) watch_->stop();
    if (pollTimer_) sched_->cancel(*pollTimer_);
    silence_.stop();
    // The engines close their ports on their own threads.
    engine_.reset();
    for (Closing& c : closing_) tellTestEnded(c);
    closing_.clear();
}

std::function<void()> ConnectionController::guarded(std::function<void()> f) const {
    return [w = std::weak_ptr<int>(alive_), f = std::move(f)] {
        if (w.lock()) f();
    };
}

void ConnectionController::tellTestEnded(Closing& c) {
    if (!c.testedPath) return;
    if (observer_) observer_->disconnected(*c.testedPath, DownReason::Test, "");
    c.testedPath.reset();
}

void ConnectionController::open(const std::string& path, Opening why) {
    // A test's end is told before any new connection.
    for (Closing& c : closing_) tellTestEnded(c);
    opening_ = why;
    phase_ = Phase::Connecting;
    LinkEngine::Options options;
    options.path = path;
    options.timing = timing_;
    options.sampling = sampling_;
    options.id = ++engines_;
    // Our own link on the same port, closed a moment ago, may still be
    // writing what was queued: the new open waits for it on its own thread,
    // as long as those writes may take and its close needs to begin.
    std::vector<std::function<bool(std::chrono::milliseconds)>> earlier;
    for (const Closing& c : closing_)
        if (c.engine->path() == path) earlier.push_back(c.engine->endWaiter());
    if (!earlier.empty()) {
        options.beforeOpen = [earlier = std::move(earlier)] {
            for (const auto& ended : earlier) ended(serial::WRITE_TIMEOUT + std::chrono::milliseconds(400));
        };
    }
    // Events are posted to the owner's thread; once this controller is gone
    // they do nothing.
    engine_ = std::make_unique<LinkEngine>(std::move(options),
                                           [this, sched = sched_, alive = std::weak_ptr<int>(alive_)](EngineEvent e) {
                                               sched->post([this, alive, e = std::move(e)] {
                                                   if (alive.lock()) onEvent(e);
                                               });
                                           });
    owner_.connecting(path);
}

void ConnectionController::onEvent(const EngineEvent& e) {
    using Kind = EngineEvent::Kind;
    if (!engine_ || engine_->id() != e.engine) {
        // An engine closed by the user or a test: what it wrote before its
        // close is still told; nothing else of it matters any more.
        auto it = std::find_if(closing_.begin(), closing_.end(),
                               [&](const Closing& c) { return c.engine->id() == e.engine; });
        if (it == closing_.end()) return;
        if (e.kind == Kind::Sent || e.kind == Kind::SendFailed) sentEvent(e);
        if (e.kind == Kind::Closed || e.kind == Kind::Lost || e.kind == Kind::OpenFailed) {
            tellTestEnded(*it);
            closing_.erase(it);
        }
        return;
    }
    switch (e.kind) {
    case Kind::Connected: opened(e.path); break;
    case Kind::OpenFailed: openFailedEvent(e.path, e.status); break;
    case Kind::Reply: reply(e); break;
    case Kind::Sent:
    case Kind::SendFailed: sentEvent(e); break;
    case Kind::Lost: lost(e.path, e.cause); break;
    case Kind::Closed: break;
    }
}

void ConnectionController::opened(const std::string& path) {
    phase_ = Phase::Connected;
    silence_.start(std::chrono::system_clock::now());
    if (opening_ != Opening::Return) {
        noteConnected(path);
        if (observer_) observer_->connected(path, connectedSerial_);
        owner_.connected(path);
        return;
    }
    const LostDevice lost = returnWait_.lost();
    returnWait_.reconnected(path);
    noteConnected(path);
    if (connectedSerial_.empty()) connectedSerial_ = lost.serialNumber;
    connectedUsb_ = connectedUsb_ || lost.usb;
    port_ = path;
    if (observer_) observer_->reconnected(path, lost.path, connectedSerial_);
    owner_.connected(path);
}

void ConnectionController::openFailedEvent(const std::string& path, const serial::Status& status) {
    engine_.reset();
    phase_ = Phase::Idle;
    if (opening_ == Opening::Return) {
        // The owner hears the open under way is over, whatever comes next.
        owner_.connecting("");
        if (!waiting()) return;
        if (returnWait_.retryAfterFailure(path, status)) {
            returnWait_.scheduleRetry(guarded([this] { tryReturn(); }));
            return;
        }
        if (observer_) observer_->openFailed(path, serialAt(path), serial::openFailureCause(status));
        owner_.openFailed(path, status, false);
        return;
    }
    if (observer_) observer_->openFailed(path, serialAt(path), serial::openFailureCause(status));
    owner_.openFailed(path, status, true);
    // A port missing at the start is waited for as a lost one is.
    if (opening_ == Opening::AtStart && (status.err == ENOENT || status.err == ENODEV || status.err == ENXIO)) {
        absentAtStart_ = true;
        if (watch_) waitForAbsent();
    }
}

void ConnectionController::sentEvent(const EngineEvent& e) {
    if (observer_) tellSent(*observer_, e.msg, e.addr, e.result);
    if (e.result.ok()) {
        if (e.requested && !e.msg.empty()) owner_.commandSent(e.msg[0]);
        return;
    }
    if (e.requested) {
        owner_.sendFailed(e.msg.empty() ? 0 : e.msg[0], e.result);
    } else if (e.result.status.err != serial::ERR_CLOSED) {
        // The keep-alive, the clock-set and the sampler print a failure, except
        // one a close cut short.
        outLine(e.result.status.text);
    }
}

void ConnectionController::reply(const EngineEvent& e) {
    if (e.msg == Bytes{0x00}) {
        if (observer_) observer_->damagedFrame(e.frame);
        return;
    }
    if (!e.msg.empty()) silence_.heard(e.at);  // an end of silence is told before the reply
    if (observer_) observer_->reply(e.msg, e.frame, e.at);
    if (e.msg.empty()) return;
    if (e.msg[0] == CMD_KEEP_ALIVE) {
        owner_.flash(timing_.flash);
    } else if (std::optional<PanelText> text = replyPanel(e.msg, std::chrono::system_clock::to_time_t(e.at))) {
        owner_.replyText(std::move(*text), e.at);
    }
}

void ConnectionController::silenceChanged(bool silent) {
    if (silent) {
        if (observer_) observer_->silent(silence_.after());
        owner_.silent(silence_.since());
    } else {
        if (observer_) observer_->answering();
        owner_.answering();
    }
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

std::string ConnectionController::connectedPath() const { return connected() ? engine_->path() : std::string(); }

std::string ConnectionController::serialAt(const std::string& path) const {
    const serial::PortInfo* port = findListed(path, listed_);
    return port ? port->serialNumber : std::string();
}

void ConnectionController::noteConnected(const std::string& path) {
    const serial::PortInfo* port = findListed(path, listed_);
    connectedSerial_ = port ? port->serialNumber : std::string();
    connectedUsb_ = port && port->usb;
    connectedKolt4_ = port && serial::isDevicePort(*port);
    if (watch_) watch_->watchPath(path);
}

void ConnectionController::connect(bool atStart) {
    if (phase_ != Phase::Idle || port_.empty()) return;
    stopWaiting("the user connected");
    open(port_, atStart ? Opening::AtStart : Opening::User);
}

void ConnectionController::disconnect(DownReason why) {
    if (phase_ == Phase::Connecting) {
        // The open goes on to its end on the engine's thread, then closes;
        // kept until then, so that a new open of the port waits for it.
        engine_->close();
        closing_.push_back(Closing{std::move(engine_), std::nullopt});
        phase_ = Phase::Idle;
        owner_.connecting("");
        return;
    }
    if (phase_ != Phase::Connected) return;
    const std::string path = connectedPath();
    silence_.stop();
    engine_->close();
    Closing& c = closing_.emplace_back(Closing{std::move(engine_), std::nullopt});
    phase_ = Phase::Idle;
    if (why == DownReason::Test) c.testedPath = path;
    else if (observer_) observer_->disconnected(path, why, "");
    owner_.disconnected(path, why, "");
}

bool ConnectionController::awaitClosed(std::chrono::milliseconds bound) const {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (const Closing& c : closing_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!c.engine->awaitEnd(std::max(left, std::chrono::milliseconds(0)))) return false;
    }
    return true;
}

serial::IoResult ConnectionController::send(std::uint8_t code) {
    if (!connected()) return {0, {serial::ERR_CLOSED, "not connected"}};
    engine_->send(Bytes{code}, ADDR_CMD);
    return {};
}

void ConnectionController::setSampling(std::chrono::milliseconds every) {
    every = std::max(every, std::chrono::milliseconds(0));
    if (every == sampling_) return;  // the interval already set changes nothing
    sampling_ = every;
    if (engine_) engine_->setSampling(sampling_);
}

void ConnectionController::stopWaiting(const std::string& why) {
    if (!waiting()) return;
    returnWait_.giveUp(why);
    owner_.waitingFor("");
}

void ConnectionController::followDevices(const std::vector<std::string>& folders,
                                         serial::PortWatch::AddWatch addWatch) {
    watch_ = std::make_unique<serial::PortWatch>(
        [this] {
            // Changes that come while one is queued are looked at with it.
            if (!changePending_.exchange(true)) sched_->post(guarded([this] { devicesChanged(); }));
        },
        [this](const std::string& line) {
            outLine(line);
            // A watch lost while waiting: look every second instead.
            sched_->post(guarded([this] { pollWhileWaiting(); }));
        },
        std::move(addWatch));
    for (const std::string& folder : folders) watch_->watchFolder(folder);
    if (!port_.empty()) watch_->watchPath(port_);
    // A port absent at the start is waited for as a lost one is.
    if (absentAtStart_ && phase_ == Phase::Idle) waitForAbsent();
}

void ConnectionController::devicesChanged() {
    changePending_ = false;
    listPorts(true);
    if (!waiting()) return;
    returnWait_.nodesChanged();
    tryReturn();
}

void ConnectionController::lost(const std::string& path, const std::string& cause) {
    silence_.stop();
    engine_.reset();
    phase_ = Phase::Idle;
    outLine("Connection to " + path + " lost: " + cause);
    if (observer_) observer_->disconnected(path, DownReason::Lost, cause);
    owner_.disconnected(path, DownReason::Lost, cause);
    // Only once the device nodes are followed; where nothing can watch them
    // (Windows, or no inotify) the wait looks every second.
    if (!watch_) return;
    watch_->watchPath(path);
    beginWait({path, connectedSerial_, connectedUsb_});
}

void ConnectionController::waitForAbsent() {
    if (expected_ && expected_->path == port_) beginWait(*expected_);
    else beginWait({port_, {}, false, true});
}

void ConnectionController::beginWait(LostDevice lost) {
    const std::string path = lost.path;
    returnWait_.begin(std::move(lost));
    if (observer_) observer_->waiting(path);
    owner_.waitingFor(path);
    // The device may be back already: its return can be seen before its
    // loss is handled here.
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
    if (!waiting() || phase_ != Phase::Idle) return;
    const ReturnChoice choice = chooseReturn(returnWait_.lost(), listed_);
    returnWait_.refused(choice.refusal);
    if (!choice.path.empty()) open(choice.path, Opening::Return);
}

}  // namespace tarnlink
