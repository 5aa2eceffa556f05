#include "sink/line_sink.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace tarnlink {

enum Stream { OUT = 0, ERR = 1 };

struct LineSink::State {
    struct Entry {
        Stream stream;
        std::string text;  // with its newline
    };

    int fds[2];
    SinkLimits limits;

    std::mutex mu;
    std::condition_variable wake;  // the writer: a line, a count to report, or the end
    std::condition_variable idle;  // flush: nothing left to write
    std::deque<Entry> queue;
    std::size_t bytes = 0;          // of the queued texts
    std::size_t dropped[2] = {0, 0};
    bool writing = false;
    bool started = false;
    bool stopping = false;
    bool ended = false;  // the writer has left, never to touch the descriptors again

    bool drained() const { return queue.empty() && !writing && dropped[OUT] == 0 && dropped[ERR] == 0; }
};

namespace {

// Writes all of `text`, however long the descriptor makes it wait: only the
// writer thread comes here. A descriptor another process made non-blocking is
// waited on in poll instead. False when it fails (closed pipe, hung-up
// terminal): the line is lost, the writer goes on.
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
    while (::poll(&w, 1, -1) < 0 && errno == EINTR) {
    }
}

const char* streamName(Stream s) { return s == OUT ? "standard output" : "standard error"; }

void writerLoop(const std::shared_ptr<LineSink::State>& s) {
    std::unique_lock lock(s->mu);
    for (;;) {
        s->wake.wait(lock, [&] {
            return s->stopping || !s->queue.empty() || s->dropped[OUT] != 0 || s->dropped[ERR] != 0;
        });
        if (s->stopping) {
            s->ended = true;
            s->idle.notify_all();
            return;
        }
        // The count of dropped lines goes first: those lines were older than
        // everything still queued. It is taken once the output has room
        // again, so that it counts every line dropped while it was stuck.
        Stream stream;
        std::string text;
        if (s->dropped[OUT] != 0 || s->dropped[ERR] != 0) {
            stream = s->dropped[OUT] != 0 ? OUT : ERR;
            s->writing = true;
            lock.unlock();
            waitForRoom(s->fds[stream]);
            lock.lock();
            text = droppedLine(s->dropped[stream], streamName(stream)) + "\n";
            s->dropped[stream] = 0;
        } else {
            stream = s->queue.front().stream;
            text = std::move(s->queue.front().text);
            s->bytes -= text.size();
            s->queue.pop_front();
        }
        s->writing = true;
        lock.unlock();
        writeAll(s->fds[stream], text);
        lock.lock();
        s->writing = false;
        if (s->drained()) s->idle.notify_all();
    }
}

// Starts the writer with every signal blocked, so that a program that takes
// its signals on one thread of its own (tarnlink-cli watch) still gets them
// there, and a write to a closed pipe fails rather than ending the process.
bool startWriter(const std::shared_ptr<LineSink::State>& s) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool ok = true;
    try {
        std::thread([s] { writerLoop(s); }).detach();
    } catch (const std::system_error&) {
        ok = false;  // tried again with the next line; until then lines wait or drop
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

void push(const std::shared_ptr<LineSink::State>& shared, Stream stream, std::string_view line) {
    LineSink::State& s = *shared;
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    {
        std::lock_guard lock(s.mu);
        if (s.stopping) return;
        // The oldest lines make room. A line longer than the whole budget is
        // still taken, alone.
        while (!s.queue.empty() &&
               (s.queue.size() >= s.limits.lines || s.bytes + text.size() > s.limits.bytes)) {
            s.bytes -= s.queue.front().text.size();
            ++s.dropped[s.queue.front().stream];
            s.queue.pop_front();
        }
        s.bytes += text.size();
        s.queue.push_back({stream, std::move(text)});
        if (!s.started) s.started = startWriter(shared);
    }
    s.wake.notify_one();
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
}

LineSink::~LineSink() {
    std::unique_lock lock(state_->mu);
    state_->stopping = true;
    state_->queue.clear();
    state_->wake.notify_all();
    state_->idle.wait_for(lock, STOP_WAIT, [this] { return !state_->started || state_->ended; });
}

void LineSink::out(std::string_view line) { push(state_, OUT, line); }
void LineSink::err(std::string_view line) { push(state_, ERR, line); }

bool LineSink::flush(std::chrono::milliseconds bound) {
    std::unique_lock lock(state_->mu);
    return state_->idle.wait_for(lock, bound, [this] { return state_->drained(); });
}

std::string droppedLine(std::size_t count, std::string_view stream) {
    return "\u2026 " + std::to_string(count) + (count == 1 ? " line" : " lines") + " dropped: " +
           std::string(stream) + " was not being read";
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
