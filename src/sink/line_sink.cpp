#include "sink/line_sink.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace tarnlink {
namespace {

// How long a line waits for room on a full pipe or a stopped terminal before
// it is dropped.
constexpr int PATIENCE_MS = 200;

// Whether fd takes bytes now or within PATIENCE_MS.
bool writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    int n;
    do n = ::poll(&p, 1, PATIENCE_MS);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLOUT) != 0;
}

void writeLine(int fd, std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    const char* p = buf.data();
    std::size_t left = buf.size();
    // A pipe may take a long line in parts; finish it rather than lose the tail.
    while (left > 0) {
        if (!writable(fd)) return;
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void outLine(std::string_view line) { writeLine(STDOUT_FILENO, line); }
void errLine(std::string_view line) { writeLine(STDERR_FILENO, line); }

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::string logStamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace tarnlink
