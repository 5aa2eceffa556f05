#include "tarnlink/out.h"

#include <cerrno>
#include <unistd.h>

namespace tarnlink {
namespace {

void writeLine(int fd, std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    const char* p = buf.data();
    std::size_t left = buf.size();
    // A pipe may take a long line in parts; finish it rather than lose the tail.
    while (left > 0) {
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

std::string logStamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace tarnlink
