// The line sink's writes on POSIX systems: write(2), poll(2) for room, signals
// blocked on the writer threads.
#include "sink/line_sink.h"
#include "sink/stream_out.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnlink::sink_detail {

// A descriptor another process made non-blocking is waited on in poll.
bool writeWhole(int fd, const std::string& text) {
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

void waitForRoom(int fd) {
    pollfd w{fd, POLLOUT, 0};
    while (::poll(&w, 1, -1) < 0 && errno == EINTR) {}
}

bool sameFile(int a, int b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev) return true;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// With every signal blocked, so that a program that takes its signals on one
// thread of its own (tarnlink-cli watch) still gets them there, and a write
// to a closed pipe fails rather than ending the process.
bool startQuietThread(std::function<void()> body) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool ok = true;
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        ok = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

void atForkChild(void (*hook)()) { pthread_atfork(nullptr, nullptr, hook); }

}  // namespace tarnlink::sink_detail

namespace tarnlink {

void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace tarnlink
