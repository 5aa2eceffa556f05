#include "sink/line_sink.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes all of `text`, however long the descriptor makes it wait: only the
// writer threads come here. A descriptor another process made
// non-blocking is waited on in poll instead. False when it fails (closed
// pipe, hung-up terminal): the line is lost, the writer goes on.
bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd w{fd, POLLOUT, 0};
            ::poll(&w, 1, -1);
            continue;
        }
        return false;
    }
    return true;
}

// Until `fd` takes bytes again, or fails.
void waitForRoom(int fd) {
    pollfd w{fd, POLLOUT, 0};
    while (::poll(&w, 1, -1) < 0 && errno == EINTR) {}
}

const char* streamName(Stream s) { return s == OUT ? "standard output" : "standard error"; }

// Two descriptors on one terminal, pipe or file.
bool sameFile(int a, int b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev) return true;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
        writeAll(s->fds[stream], text);
        lock.lock();
        s->lanes[stream].writing = false;
        if (s->drained()) s->idle.notify_all();
    }
}

// Starts a writer with every signal blocked, so that a program that takes its
// signals on one thread of its own (tarnlink-cli watch) still gets them there,
// and a write to a closed pipe fails rather than ending the process.
bool startWriter(const std::shared_ptr<LineSink::State>& s, int writer) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool ok = true;
    try {
        std::thread([s, writer] { writerLoop(s, writer); }).detach();
    } catch (const std::system_error&) {
        ok = false;  // tried again with the next line; until then lines wait or drop
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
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
        pthread_atfork(nullptr, nullptr, forgetSinkInChild);
        std::atexit(flushAtExit);
        return true;
    }();
    (void)hooked;
    auto* fresh = new LineSink(STDOUT_FILENO, STDERR_FILENO);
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

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::string logStamp(std::time_t t) {
    std::tm tm{};
    char buf[32] = "0000/00/00 00:00:00";
    if (localtime_r(&t, &tm) != nullptr) std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace tarnlink
