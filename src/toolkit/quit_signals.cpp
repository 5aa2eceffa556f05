// Signals that end the loop as the close button does. The handler does no
// more than write the signal's number to a pipe (async-signal-safe); a thread
// of the App's own reads it and calls quit(), which wakes the sleeping loop.
#include "toolkit/quit_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "sink/line_sink.h"
#include "toolkit/handoff.h"

namespace tarnlink::tk {

namespace {

// A handler is handed nothing but the signal's number: where it writes is
// the one thing it has to find on its own.
std::atomic<int> pipeForHandler{-1};
std::vector<int> caught;  // main thread: the signals given the handler

void onSignal(int sig) {
    const int saved = errno;
    const int fd = pipeForHandler.load();
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
        // A full pipe already holds a quit.
    }
    errno = saved;
}

}  // namespace

void App::quitOnSignals(std::initializer_list<int> signals) {
    if (signals_) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        errLine(std::string("signals end the program at once: no pipe (") + std::strerror(errno) + ")");
        return;
    }
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);  // the handler never waits
    signals_ = std::make_unique<SignalWatch>();
    signals_->readEnd = fds[0];
    signals_->writeEnd = fds[1];
    signals_->reader = std::thread([this, fd = fds[0]] {
        pthread_setname_np(pthread_self(), "tl-signals");
        for (;;) {
            unsigned char sig = 0;
            const ssize_t n = ::read(fd, &sig, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || sig == 0) return;  // 0: the watch ends
            quit();
        }
    });
    pipeForHandler = fds[1];
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : signals) {
        // One ignored from the start stays ignored: nohup, or a background
        // job of a script, asked for that.
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        if (::sigaction(s, &sa, nullptr) == 0) caught.push_back(s);
    }
}

App::SignalWatch::~SignalWatch() {
    for (const int s : caught) std::signal(s, SIG_DFL);
    caught.clear();
    pipeForHandler = -1;
    const unsigned char end = 0;
    // The reader drains the pipe: a full one has room again soon.
    while (::write(writeEnd, &end, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {}
    if (reader.joinable()) reader.join();
    ::close(readEnd);
    ::close(writeEnd);
}

}  // namespace tarnlink::tk
