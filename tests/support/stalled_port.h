// A terminal that takes no data: output stopped from a second descriptor and
// its buffer filled, so a write to the port waits until its timeout.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tarnlink::test {

class StalledPort {
public:
    explicit StalledPort(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ < 0) return;
        if (::tcflow(fd_, TCOOFF) != 0) {
            close();
            return;
        }
        const std::vector<char> fill(4096, 'x');
        while (::write(fd_, fill.data(), fill.size()) > 0) {}
    }
    ~StalledPort() { close(); }
    StalledPort(const StalledPort&) = delete;
    StalledPort& operator=(const StalledPort&) = delete;

    // Whether the port was opened, stopped and filled.
    bool ok() const { return fd_ >= 0; }
    // Lets go of the second descriptor; the output stays stopped.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace tarnlink::test
