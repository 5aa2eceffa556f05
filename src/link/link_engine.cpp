/*
 * Runs one serial connection on its own detached thread. Callers leave frames, a sampling interval
 * or a close request in the shared Core under a mutex and wake the thread, which opens the port
 * and loops. Each pass collects the requests, queues the timed commands that are due, writes
 * frames until the port takes no more, then sleeps until data, room, a wake or the next due time.
 * Results go back through emit(), on the link thread. Core is held by shared pointer, so the
 * thread can finish its close after the LinkEngine is gone.
 */
#include "link/link_engine.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "link/thread_name.h"
#include "serial/device.h"
#include "slip/packet.h"

namespace tarnlink {

using Steady = std::chrono::steady_clock;

// State shared by the LinkEngine and its thread. Requests, the end flag and the report function
// each have their own mutex, so a slow report does not hold up send() or awaitEnd().
struct LinkEngine::Core {
    struct Request {
        Bytes msg;
        std::uint8_t addr = 0;
        Steady::time_point deadline;
        bool clock = false;  // a clock-set, built with the time when it starts going out
        bool requested = false;
    };

    Options opt;
    serial::Waker waker;

    std::mutex mu;  // guards the requests below
    std::deque<Request> sends;
    // Set only while a change is pending. Two changes before the thread looks leave just the later
    // one.
    std::optional<std::chrono::milliseconds> sampling;
    bool closeAsked = false;

    std::mutex endMu;
    std::condition_variable endCv;
    bool ended = false;  // guarded by endMu

    std::mutex reportMu;  // held while reporting, so that detach() ends reports for good
    Report report;

    // Stamps the event before taking the lock, so waiting for the lock does not shift its time.
    // The report function runs with reportMu held and so must not destroy its own engine: detach()
    // would lock the same non-recursive mutex again.
    void emit(EngineEvent e) {
        e.engine = opt.id;
        e.path = opt.path;
        e.at = std::chrono::system_clock::now();
        std::lock_guard lock(reportMu);
        if (report) report(std::move(e));
    }
    // Waits for a report in progress to return; after that emit() finds no function and drops its
    // events.
    void detach() {
        std::lock_guard lock(reportMu);
        report = nullptr;
    }
    bool closing() {
        std::lock_guard lock(mu);
        return closeAsked;
    }

    void run();
    void serve(const serial::PortHandle& port);
};

namespace {

// An event with its message and the write's outcome.
EngineEvent sendEvent(bool ok, Bytes msg, std::uint8_t addr, bool requested, serial::IoResult r) {
    EngineEvent e;
    e.kind = ok ? EngineEvent::Kind::Sent : EngineEvent::Kind::SendFailed;
    e.msg = std::move(msg);
    e.addr = addr;
    e.requested = requested;
    e.result = std::move(r);
    return e;
}

EngineEvent only(EngineEvent::Kind kind) {
    EngineEvent e;
    e.kind = kind;
    return e;
}

// A read that succeeds with zero bytes carries no error text, so the general hang-up text stands
// in for it.
std::string hangupCause(const serial::IoResult& r) { return r.ok() ? std::string(serial::HANGUP_TEXT) : r.status.text; }

}  // namespace

void LinkEngine::Core::run() {
    // Named, so that ps, top and the benchmarks can tell it.
    nameThisThread("tl-link");
    serial::OpenResult r;
    // A port handed over is used as it is: beforeOpen is skipped along with the open.
    if (opt.port) {
        r.port = std::move(opt.port);
    } else {
        if (opt.beforeOpen) opt.beforeOpen();
        r = serial::openPort(opt.path);
    }
    if (!r.ok()) {
        EngineEvent e;
        e.kind = EngineEvent::Kind::OpenFailed;
        e.status = r.status;
        emit(std::move(e));
        return;
    }
    // A close asked for while the port was opening ends here with Closed alone; Connected is not
    // reported first.
    if (closing()) {
        r.port->closeInBackground();
        emit(only(EngineEvent::Kind::Closed));
        return;
    }
    emit(only(EngineEvent::Kind::Connected));
    serve(r.port);
}

void LinkEngine::Core::serve(const serial::PortHandle& port) {
    _sdstate decoder;  // this connection's alone: a frame cut off by a loss ends with it
    std::array<std::uint8_t, READ_SIZE> rx{};
    std::deque<Request> queue;
    std::optional<Request> current;  // the frame going out
    Bytes out;
    std::size_t written = 0;

    std::chrono::milliseconds every = opt.sampling;
    // The first keep-alive, clock-set and reading of a connection go out at once.
    const Steady::time_point never = Steady::time_point::max();
    const Steady::time_point start = Steady::now();
    Steady::time_point nextKeepAlive = opt.timing.keepAlive.count() > 0 ? start : never;
    Steady::time_point nextClock = opt.timing.clockSync.count() > 0 ? start : never;
    Steady::time_point nextSample = every.count() > 0 ? start : never;
    // The next due time after `due` that is still ahead: a late wake-up does
    // not send twice.
    auto advance = [](Steady::time_point& due, std::chrono::milliseconds period, Steady::time_point now) {
        // With a 3 s period, a due time of 3 s handled at 3.01 s moves to 6 s, keeping the rhythm.
        // Handled at 7 s, 6 s is already past, so it moves to 10 s.
        due += period;
        if (due <= now) due = now + period;
    };

    // Ends the connection: what is still queued did not go out.
    auto lose = [&](const std::string& cause) {
        port->closeInBackground();
        const serial::IoResult gone{0, {serial::ERR_CLOSED, "port closed"}};
        // The frame under way reports the bytes that had gone out, the queued ones zero. Lost
        // comes last, after the failures it caused.
        if (current) emit(sendEvent(false, current->msg, current->addr, current->requested, {written, gone.status}));
        for (Request& q : queue) emit(sendEvent(false, std::move(q.msg), q.addr, q.requested, gone));
        EngineEvent e;
        e.kind = EngineEvent::Kind::Lost;
        e.cause = cause;
        emit(std::move(e));
    };

    for (;;) {
        // Cleared before the requests are read: a wake arriving in between costs one extra pass,
        // while clearing afterwards could erase the wake of a request not yet seen.
        waker.clear();
        bool closeNow = false;
        {
            std::lock_guard lock(mu);
            for (Request& q : sends) queue.push_back(std::move(q));
            sends.clear();
            if (sampling) {
                every = *sampling;
                // Due now, so a new interval sends its first reading in this same pass.
                nextSample = every.count() > 0 ? Steady::now() : never;
                sampling.reset();
            }
            closeNow = closeAsked;
        }

        const Steady::time_point now = Steady::now();
        const Steady::time_point deadline = now + serial::WRITE_TIMEOUT;
        // Once a close is asked for, the timers add nothing more, so the queue can run empty.
        if (!closeNow) {
            if (now >= nextKeepAlive) {
                queue.push_back({Bytes{CMD_KEEP_ALIVE}, ADDR_CMD, deadline});
                advance(nextKeepAlive, opt.timing.keepAlive, now);
            }
            if (now >= nextClock) {
                queue.push_back({{}, ADDR_CLOCK, deadline, true});
                advance(nextClock, opt.timing.clockSync, now);
            }
            if (now >= nextSample) {
                queue.push_back({Bytes{CMD_TEMPERATURE}, ADDR_CMD, deadline});
                advance(nextSample, every, now);
            }
        }

        // Whole frames in order, each by its deadline; a frame the device
        // takes only in part waits for room.
        for (;;) {
            if (!current) {
                if (queue.empty()) break;
                current = std::move(queue.front());
                queue.pop_front();
                if (current->clock) current->msg = clockSetMsg(std::time(nullptr));
                out = pack(current->msg, current->addr);
                written = 0;
            }
            // Checked before each write, so a frame held up behind a slow one can expire with
            // nothing of it written.
            if (Steady::now() >= current->deadline) {
                emit(sendEvent(false, std::move(current->msg), current->addr, current->requested,
                               {written, serial::writeTimedOut()}));
                current.reset();
                continue;
            }
            const serial::IoResult w = port->writeNow(std::span<const std::uint8_t>(out).subspan(written));
            if (!w.ok()) {
                if (serial::isHangup(w, false)) {
                    lose(w.status.text);
                    return;
                }
                emit(sendEvent(false, std::move(current->msg), current->addr, current->requested, {written, w.status}));
                current.reset();
                continue;
            }
            written += w.count;
            // If 6 of 10 bytes were taken, the frame stays current and the next pass offers the
            // remaining 4.
            if (written < out.size()) break;
            emit(sendEvent(true, std::move(current->msg), current->addr, current->requested, {written, {}}));
            current.reset();
        }

        if (closeNow && !current && queue.empty()) {
            port->closeInBackground();
            emit(only(EngineEvent::Kind::Closed));
            return;
        }

        // While closing, only the current frame's deadline limits the sleep. One is sure to be
        // there, since an empty queue with no current frame has returned above.
        Steady::time_point wakeAt = closeNow ? never : std::min({nextKeepAlive, nextClock, nextSample});
        if (current) wakeAt = std::min(wakeAt, current->deadline);
        // Room for writing is waited for only with a frame under way; otherwise a port with free
        // room would end the sleep at once.
        const serial::Readiness ready = port->wait(
            waker, current.has_value(), wakeAt == never ? std::nullopt : std::optional<Steady::time_point>(wakeAt));
        if (!ready.status.ok()) {
            lose(ready.status.text);
            return;
        }
        if (!ready.readable) continue;
        // Everything there now, every frame it completes decoded at once.
        for (;;) {
            const serial::IoResult r = port->readNow(rx);
            if (!r.ok() && r.status.err == EAGAIN) break;
            if (!r.ok() || r.count == 0) {
                lose(hangupCause(r));
                return;
            }
            slipAppend(decoder, std::span<const std::uint8_t>(rx.data(), r.count));
            for (;;) {
                // slipDec cannot tell an empty frame from none; a call that
                // consumed nothing found none.
                const std::size_t before = decoder.buf.size();
                Bytes frame = slipDec(decoder);
                if (decoder.buf.size() == before) break;
                EngineEvent e;
                e.kind = EngineEvent::Kind::Reply;
                e.msg = unpack(frame);
                e.frame = std::move(frame);
                emit(std::move(e));
            }
            // A short read means the port is drained for now; a full buffer may have left more
            // behind.
            if (r.count < rx.size()) break;
        }
    }
}

LinkEngine::LinkEngine(Options options, Report report) : core_(std::make_shared<Core>()) {
    core_->opt = std::move(options);
    core_->report = std::move(report);
    // The thread's own reference keeps Core alive. The end flag is set only after run() has
    // returned.
    std::thread([core = core_] {
        core->run();
        {
            std::lock_guard lock(core->endMu);
            core->ended = true;
        }
        core->endCv.notify_all();
    }).detach();
}

LinkEngine::~LinkEngine() {
    // Detached first, so the close that follows is not reported.
    core_->detach();
    close();
}

void LinkEngine::send(Bytes msg, std::uint8_t addr) {
    send(std::move(msg), addr, Steady::now() + serial::WRITE_TIMEOUT);
}

void LinkEngine::send(Bytes msg, std::uint8_t addr, Steady::time_point deadline) {
    {
        std::lock_guard lock(core_->mu);
        core_->sends.push_back({std::move(msg), addr, deadline, false, true});
    }
    core_->waker.wake();
}

void LinkEngine::setSampling(std::chrono::milliseconds every) {
    {
        std::lock_guard lock(core_->mu);
        // A negative interval counts as zero, which turns sampling off.
        core_->sampling = std::max(every, std::chrono::milliseconds(0));
    }
    core_->waker.wake();
}

void LinkEngine::close() {
    {
        std::lock_guard lock(core_->mu);
        core_->closeAsked = true;
    }
    core_->waker.wake();
}

bool LinkEngine::awaitEnd(std::chrono::milliseconds bound) const { return endWaiter()(bound); }

std::function<bool(std::chrono::milliseconds)> LinkEngine::endWaiter() const {
    return [core = core_](std::chrono::milliseconds bound) {
        std::unique_lock lock(core->endMu);
        // The flag is tested before sleeping, so a thread that ended earlier gives true at once.
        return core->endCv.wait_for(lock, bound, [&] { return core->ended; });
    };
}

const std::string& LinkEngine::path() const { return core_->opt.path; }
std::uint64_t LinkEngine::id() const { return core_->opt.id; }

}  // namespace tarnlink
