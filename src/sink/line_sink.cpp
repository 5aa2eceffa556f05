#include "sink/line_sink.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "base/local_clock.h"
#include "sink/stream_out.h"

namespace tarnlink {

enum Stream { OUT = 0, ERR = 1 };

struct LineSink::State {
    struct Entry {
        std::uint64_t seq;  // order of arrival across both streams
        std::string text;   // with its newline
    };
    // One stream's lines.
    struct Lane {
        std::deque<Entry> queue;
        std::size_t bytes = 0;  // of the queued texts
        std::size_t dropped = 0;
        bool writing = false;

        bool drained() const { return queue.empty() && !writing && dropped == 0; }
    };
    // A thread that writes lanes out: one for each stream, so that a stream
    // whose output is not read holds only its own lines; or one for both when
    // they go to the same file (a terminal, `2>&1`), where one stuck means
    // both are and their lines stay in the order they came.
    struct Writer {
        std::condition_variable wake;  // a line, a count to report, or the end
        bool started = false;
        bool ended = false;  // has left, never to touch the descriptors again
    };

    int fds[2];
    SinkLimits limits;  // for each stream
    bool oneFile = false;

    std::mutex mu;
    std::condition_variable idle;  // flush and stop: nothing left to write, a writer has left
    Lane lanes[2];
    Writer writers[2];
    std::uint64_t nextSeq = 0;
    bool stopping = false;

    int writerOf(Stream s) const { return oneFile ? 0 : s; }
    bool drained() const { return lanes[OUT].drained() && lanes[ERR].drained(); }
    bool stopped() const {
        for (const Writer& w : writers)
            if (w.started && !w.ended) return false;
        return true;
    }
};

namespace {

const char* streamName(Stream s) { return s == OUT ? "standard output" : "standard error"; }

using sink_detail::sameFile;
using sink_detail::waitForRoom;

void writerLoop(const std::shared_ptr<LineSink::State>& s, int self) {
    LineSink::State::Writer& me = s->writers[self];
    const auto mine = [&](Stream st) { return s->writerOf(st) == self; };
    const auto owesCount = [&](Stream st) { return mine(st) && s->lanes[st].dropped != 0; };
    const auto hasLine = [&](Stream st) { return mine(st) && !s->lanes[st].queue.empty(); };
    std::unique_lock lock(s->mu);
    for (;;) {
        me.wake.wait(lock,
                     [&] { return s->stopping || owesCount(OUT) || owesCount(ERR) || hasLine(OUT) || hasLine(ERR); });
        if (s->stopping) {
            me.ended = true;
            s->idle.notify_all();
            return;
        }
        // The count of dropped lines goes first: those lines were older than
        // everything still queued. It is taken once the output has room
        // again, so that it counts every line dropped while it was stuck.
        Stream stream;
        std::string text;
        if (owesCount(OUT) || owesCount(ERR)) {
            stream = owesCount(OUT) ? OUT : ERR;
            LineSink::State::Lane& lane = s->lanes[stream];
            lane.writing = true;
            lock.unlock();
            waitForRoom(s->fds[stream]);
            lock.lock();
            text = droppedLine(lane.dropped, streamName(stream)) + "\n";
            lane.dropped = 0;
        } else {
            // The older of the two fronts, for a writer that serves both.
            const bool outFirst =
                !hasLine(ERR) || (hasLine(OUT) && s->lanes[OUT].queue.front().seq < s->lanes[ERR].queue.front().seq);
            stream = outFirst ? OUT : ERR;
            LineSink::State::Lane& lane = s->lanes[stream];
            text = std::move(lane.queue.front().text);
            lane.bytes -= text.size();
            lane.queue.pop_front();
            lane.writing = true;
        }
        lock.unlock();
        sink_detail::writeWhole(s->fds[stream], text);
        lock.lock();
        s->lanes[stream].writing = false;
        if (s->drained()) s->idle.notify_all();
    }
}

// A writer takes no signals (see startQuietThread). When it cannot start, it
// is tried again with the next line; until then lines wait or drop.
bool startWriter(const std::shared_ptr<LineSink::State>& s, int writer) {
    return sink_detail::startQuietThread([s, writer] { writerLoop(s, writer); });
}

void push(const std::shared_ptr<LineSink::State>& shared, Stream stream, std::string_view line) {
    LineSink::State& s = *shared;
    LineSink::State::Lane& lane = s.lanes[stream];
    LineSink::State::Writer& writer = s.writers[s.writerOf(stream)];
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    {
        std::lock_guard lock(s.mu);
        if (s.stopping) return;
        // The oldest lines of the stream make room. A line longer than the
        // whole budget is still taken, alone.
        while (!lane.queue.empty() &&
               (lane.queue.size() >= s.limits.lines || lane.bytes + text.size() > s.limits.bytes)) {
            lane.bytes -= lane.queue.front().text.size();
            ++lane.dropped;
            lane.queue.pop_front();
        }
        lane.bytes += text.size();
        lane.queue.push_back({s.nextSeq++, std::move(text)});
        if (!writer.started) writer.started = startWriter(shared, s.writerOf(stream));
    }
    writer.wake.notify_one();
}

// The process's sink, made at its first line and never destroyed, so its
// writer can finish a line while static objects are being destroyed. A child
// made by fork has no writer thread, and the sink's lock may have been held by
// a thread that the child does not have: the child starts a sink of its own.
std::atomic<LineSink*> processSink{nullptr};
std::atomic<LineSink*> parentSink{nullptr};  // kept reachable, never used again

void forgetSinkInChild() {
    parentSink.store(processSink.load());
    processSink.store(nullptr);
}

void flushAtExit() { flushLines(LINE_FLUSH); }

LineSink& theSink() {
    if (LineSink* s = processSink.load(std::memory_order_acquire)) return *s;
    static const bool hooked = [] {
        sink_detail::atForkChild(forgetSinkInChild);
        std::atexit(flushAtExit);
        return true;
    }();
    (void)hooked;
    auto* fresh = new LineSink(1, 2);  // standard output and standard error
    LineSink* expected = nullptr;
    if (processSink.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;  // another thread's first line made it first
    return *expected;
}

}  // namespace

LineSink::LineSink(int outFd, int errFd, SinkLimits limits) : state_(std::make_shared<State>()) {
    state_->fds[OUT] = outFd;
    state_->fds[ERR] = errFd;
    state_->limits = limits;
    state_->oneFile = sameFile(outFd, errFd);
}

LineSink::~LineSink() {
    std::unique_lock lock(state_->mu);
    state_->stopping = true;
    for (State::Lane& lane : state_->lanes) lane.queue.clear();
    for (State::Writer& w : state_->writers) w.wake.notify_all();
    state_->idle.wait_for(lock, STOP_WAIT, [this] { return state_->stopped(); });
}

void LineSink::out(std::string_view line) { push(state_, OUT, line); }
void LineSink::err(std::string_view line) { push(state_, ERR, line); }

bool LineSink::flush(std::chrono::milliseconds bound) {
    std::unique_lock lock(state_->mu);
    return state_->idle.wait_for(lock, bound, [this] { return state_->drained(); });
}

std::string droppedLine(std::size_t count, std::string_view stream) {
    return "\u2026 " + std::to_string(count) + (count == 1 ? " line" : " lines") + " dropped: " + std::string(stream) +
           " was not being read";
}

void outLine(std::string_view line) { theSink().out(line); }
void errLine(std::string_view line) { theSink().err(line); }

bool flushLines(std::chrono::milliseconds bound) {
    LineSink* s = processSink.load(std::memory_order_acquire);
    return s == nullptr || s->flush(bound);
}

std::string logStamp(std::time_t t) {
    std::tm tm{};
    char buf[32] = "0000/00/00 00:00:00";
    if (localTime(t, tm)) std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace tarnlink
