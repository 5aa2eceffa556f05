// Open, read, write and close of a serial port over POSIX terminal control.
//
// The descriptor is non-blocking. Reads and writes wait in poll() (select()
// on macOS, where poll() does not serve terminal devices) on the port
// together with a wake descriptor, writes until a deadline; close makes the
// wake descriptor readable, waits until every read and write in progress has
// left, and only then closes the port, so no thread ever waits on a
// descriptor number that may already belong to something else.
#include "serial/serial.h"

#include "serial/closing.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__)
#include <poll.h>
#include <sys/eventfd.h>
#else
#include <sys/select.h>
#endif

namespace tarnlink::serial {

struct Port::Waiters {
    std::condition_variable idle;  // signalled when readers_ drops to 0
};

namespace {

Status errnoStatus(int err) { return Status{err, std::strerror(err)}; }

// A read that a close ended.
Status closedWhileWaiting() { return Status{ERR_CLOSED, "port closed"}; }

// Any operation on a handle that is already closed: the text the system gives
// for a closed descriptor.
Status closedHandle() { return Status{ERR_CLOSED, std::strerror(EBADF)}; }

// Closes fd, keeping errno of the failure being reported.
void closeQuietly(int fd) {
    if (fd < 0) return;
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// 115200 baud in and out, no parity, 8 data bits, 1 stop bit.
bool applyLineSettings(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    tio.c_cflag |= CS8;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Raw mode, no flow control, receiver on, modem status ignored, hang-up on
// close, and a read that completes at the first byte.
bool applyRawMode(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    tio.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
#ifdef CRTSCTS
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    tio.c_cflag |= CREAD | CLOCAL | HUPCL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;

    // tcsetattr succeeds when any part of the request took; make sure the
    // parts the device depends on did.
    termios got{};
    if (tcgetattr(fd, &got) != 0) return false;
    if (cfgetispeed(&got) != B115200 || cfgetospeed(&got) != B115200 || (got.c_cflag & CSIZE) != CS8 ||
        (got.c_cflag & (PARENB | CSTOPB)) != 0 || (got.c_lflag & ICANON) != 0 || got.c_cc[VMIN] != 1) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// The wake descriptor pair: an eventfd on Linux (one descriptor serves both
// ends), a pipe elsewhere. It is made readable once and never drained.
bool makeWake(int& readEnd, int& writeEnd) {
#if defined(__linux__)
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return false;
    readEnd = writeEnd = fd;
    return true;
#else
    int p[2];
    if (pipe(p) != 0) return false;
    for (int fd : p) {
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
            closeQuietly(p[0]);
            closeQuietly(p[1]);
            return false;
        }
    }
    readEnd = p[0];
    writeEnd = p[1];
    return true;
#endif
}

void signalWake(int writeEnd) {
#if defined(__linux__)
    const std::uint64_t one = 1;
    ssize_t n;
    do n = ::write(writeEnd, &one, sizeof one);
    while (n < 0 && errno == EINTR);
#else
    const char one = 1;
    ssize_t n;
    do n = ::write(writeEnd, &one, 1);
    while (n < 0 && errno == EINTR);
#endif
}

enum class Ready { Port, Woken, TimedOut, Failed };

// Milliseconds left until deadline for poll(), rounded up; -1 without one.
int msLeft(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for reading (or writing when forWrite), the wake
// descriptor is readable or the deadline (if any) passes. A wake wins over a
// ready port. Resumes after EINTR. On Failed, errno is set.
Ready waitReady(int fd, int wake, bool forWrite, std::optional<Clock::time_point> deadline = {}) {
#if defined(__linux__)
    pollfd fds[2] = {
        {fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
        {wake, POLLIN, 0},
    };
    for (;;) {
        const int n = ::poll(fds, 2, msLeft(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Ready::Failed;
        }
        if (fds[1].revents != 0) return Ready::Woken;
        if (n == 0) {
            if (msLeft(deadline) == 0) return Ready::TimedOut;
            continue;
        }
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return Ready::Failed;
        }
        // A hang-up or error also ends the wait: the read or write that
        // follows reports what happened.
        if (fds[0].revents != 0) return Ready::Port;
    }
#else
    if (fd >= FD_SETSIZE || wake >= FD_SETSIZE) {
        errno = EBADF;
        return Ready::Failed;
    }
    for (;;) {
        fd_set rd, wr, ex;
        FD_ZERO(&rd);
        FD_ZERO(&wr);
        FD_ZERO(&ex);
        FD_SET(wake, &rd);
        FD_SET(fd, forWrite ? &wr : &rd);
        FD_SET(fd, &ex);
        const int ms = msLeft(deadline);
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        const int n = ::select((fd > wake ? fd : wake) + 1, &rd, &wr, &ex, ms < 0 ? nullptr : &tv);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Ready::Failed;
        }
        if (FD_ISSET(wake, &rd)) return Ready::Woken;
        if (n > 0) return Ready::Port;
        if (msLeft(deadline) == 0) return Ready::TimedOut;
    }
#endif
}

// Gives bytes already written up to CLOSE_DRAIN to leave the output queue;
// returns whether some are still there. Polls the queue's length rather than
// calling tcdrain(), which would wait without a limit for a device that takes
// nothing.
bool drainBriefly(int fd) {
    const Clock::time_point deadline = Clock::now() + CLOSE_DRAIN;
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (Clock::now() >= deadline) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The second half of a close: lets written bytes leave, discards the rest,
// then gives up exclusive access and closes. What the device did not take is
// dropped, so that closing the last descriptor never sits in the driver's
// closing wait (30 s by default on USB ports); only then: on a
// pseudo-terminal the flush would also drop what the far side has not read
// yet. The lock and TIOCEXCL go last: released before the flush, they would
// let another program open the port and have the frame it wrote discarded.
// Closing drops the modem lines (HUPCL).
void finishClose(int fd, const std::string& path) {
    closing::beforeDrain(path);
    if (drainBriefly(fd)) tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace

Status writeTimedOut() { return Status{ETIMEDOUT, "write timed out: the device is not taking data"}; }

OpenResult openPort(const std::string& path) {
    // Our own close of this port may still hold it; it ends within
    // CLOSE_DRAIN and the kernel's close.
    closing::awaitPath(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, errnoStatus(errno)};

    auto fail = [fd](int err) {
        closeQuietly(fd);
        return OpenResult{nullptr, errnoStatus(err)};
    };

    if (!isatty(fd)) return fail(ENOTTY);

    // The lock comes before any setting: a refused opener must not change
    // the line settings of a port that another process holds. TIOCEXCL does
    // not stop root from opening; the lock does. Closing fd releases it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return fail(err == EWOULDBLOCK ? EBUSY : err);
    }
    if (!applyLineSettings(fd)) return fail(errno);
    if (!applyRawMode(fd)) return fail(errno);
    if (ioctl(fd, TIOCEXCL) != 0) return fail(errno);

    int wakeRead = -1;
    int wakeWrite = -1;
    if (!makeWake(wakeRead, wakeWrite)) {
        const int err = errno;
        ioctl(fd, TIOCNXCL);
        return fail(err);
    }
    return {PortHandle(new Port(path, fd, wakeRead, wakeWrite)), Status{}};
}

Port::Port(std::string path, int fd, int wakeRead, int wakeWrite)
    : path_(std::move(path)),
      fd_(fd),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite),
      waiters_(std::make_unique<Waiters>()) {}

Port::~Port() { close(); }

bool Port::isOpen() const {
    std::lock_guard lock(mu_);
    return !closed_;
}

IoResult Port::read(std::span<std::uint8_t> buf) {
    int fd;
    int wake;
    {
        std::lock_guard lock(mu_);
        if (closed_) return {0, closedHandle()};
        if (buf.empty()) return {0, errnoStatus(EINVAL)};
        ++readers_;
        fd = fd_;
        wake = wakeRead_;
    }

    IoResult result;
    for (;;) {
        const Ready ready = waitReady(fd, wake, false);
        if (ready == Ready::Woken) {
            result = {0, closedWhileWaiting()};
            break;
        }
        if (ready == Ready::Failed) {
            result = {0, errnoStatus(errno)};
            break;
        }
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) result = {0, errnoStatus(errno)};
        else result = {static_cast<std::size_t>(n), Status{}};
        break;
    }

    std::lock_guard lock(mu_);
    if (--readers_ == 0) waiters_->idle.notify_all();
    return result;
}

IoResult Port::write(std::span<const std::uint8_t> data, Clock::time_point deadline) {
    int fd;
    int wake;
    {
        std::lock_guard lock(mu_);
        if (closed_) return {0, closedHandle()};
        ++readers_;
        fd = fd_;
        wake = wakeRead_;
    }

    // Waiting for room before every part lets a close end a write the device
    // never takes, and the deadline bounds a device that takes it too slowly.
    IoResult result;
    std::size_t done = 0;
    while (done < data.size()) {
        const Ready ready = waitReady(fd, wake, true, deadline);
        if (ready == Ready::Woken) {
            result.status = closedHandle();
            break;
        }
        if (ready == Ready::TimedOut) {
            result.status = writeTimedOut();
            break;
        }
        if (ready == Ready::Failed) {
            result.status = errnoStatus(errno);
            break;
        }
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            result.status = errnoStatus(errno);
            break;
        }
    }
    result.count = done;

    std::lock_guard lock(mu_);
    if (--readers_ == 0) waiters_->idle.notify_all();
    return result;
}

Waker::Waker() {
    if (!makeWake(readFd_, writeFd_)) readFd_ = writeFd_ = -1;
}

Waker::~Waker() {
    if (writeFd_ >= 0 && writeFd_ != readFd_) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
}

void Waker::wake() {
    if (writeFd_ >= 0) signalWake(writeFd_);
}

void Waker::clear() {
    if (readFd_ < 0) return;
    char buf[64];
    ssize_t n;
    do n = ::read(readFd_, buf, sizeof buf);
    while (n > 0 || (n < 0 && errno == EINTR));
}

namespace {

// One poll over the port, its own close descriptor and the waker. Resumes after EINTR; returns with nothing set when
// the deadline passes.
Readiness pollAll(int fd, bool forWrite, int closeWake, int waker, std::optional<Clock::time_point> deadline) {
    Readiness r;
#if defined(__linux__)
    pollfd fds[3] = {
        {waker, POLLIN, 0},
        {closeWake, POLLIN, 0},
        {fd, static_cast<short>(POLLIN | (forWrite ? POLLOUT : 0)), 0},
    };
    const nfds_t count = fd >= 0 ? 3 : 1;
    for (;;) {
        const int n = ::poll(fds, count, msLeft(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            r.status = errnoStatus(errno);
            return r;
        }
        if (n == 0 && msLeft(deadline) != 0) continue;
        break;
    }
    r.woken = fds[0].revents != 0;
    if (count > 1) {
        if (fds[1].revents != 0) {
            r.status = closedWhileWaiting();
            return r;
        }
        if (fds[2].revents & POLLNVAL) {
            r.status = errnoStatus(EBADF);
            return r;
        }
        // A hang-up or error counts as readable: the read that follows says which.
        r.readable = (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        r.writable = forWrite && (fds[2].revents & POLLOUT) != 0;
    }
#else
    const int top = std::max({fd, closeWake, waker});
    if (top >= FD_SETSIZE) {
        r.status = errnoStatus(EBADF);
        return r;
    }
    for (;;) {
        fd_set rd, wr, ex;
        FD_ZERO(&rd);
        FD_ZERO(&wr);
        FD_ZERO(&ex);
        FD_SET(waker, &rd);
        if (fd >= 0) {
            FD_SET(closeWake, &rd);
            FD_SET(fd, &rd);
            FD_SET(fd, &ex);
            if (forWrite) FD_SET(fd, &wr);
        }
        const int ms = msLeft(deadline);
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        const int n = ::select(top + 1, &rd, &wr, &ex, ms < 0 ? nullptr : &tv);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.status = errnoStatus(errno);
            return r;
        }
        if (n == 0 && msLeft(deadline) != 0) continue;
        r.woken = FD_ISSET(waker, &rd);
        if (fd >= 0) {
            if (FD_ISSET(closeWake, &rd)) {
                r.status = closedWhileWaiting();
                return r;
            }
            r.readable = FD_ISSET(fd, &rd) || FD_ISSET(fd, &ex);
            r.writable = forWrite && FD_ISSET(fd, &wr);
        }
        break;
    }
#endif
    return r;
}

}  // namespace

Readiness Port::wait(Waker& waker, bool forWrite, std::optional<Clock::time_point> deadline) {
    int fd;
    int wake;
    {
        std::lock_guard lock(mu_);
        Readiness r;
        if (closed_) r.status = closedHandle();
        else if (!waker.ok()) r.status = errnoStatus(EBADF);
        if (!r.status.ok()) return r;
        ++readers_;
        fd = fd_;
        wake = wakeRead_;
    }
    const Readiness r = pollAll(fd, forWrite, wake, waker.readFd_, deadline);
    std::lock_guard lock(mu_);
    if (--readers_ == 0) waiters_->idle.notify_all();
    return r;
}

IoResult Port::readNow(std::span<std::uint8_t> buf) {
    std::lock_guard lock(mu_);
    if (closed_) return {0, closedHandle()};
    if (buf.empty()) return {0, errnoStatus(EINVAL)};
    ssize_t n;
    do n = ::read(fd_, buf.data(), buf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return {0, errnoStatus(errno)};
    return {static_cast<std::size_t>(n), Status{}};
}

IoResult Port::writeNow(std::span<const std::uint8_t> data) {
    std::lock_guard lock(mu_);
    if (closed_) return {0, closedHandle()};
    if (data.empty()) return {};
    ssize_t n;
    do n = ::write(fd_, data.data(), data.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN) return {};
        return {0, errnoStatus(errno)};
    }
    return {static_cast<std::size_t>(n), Status{}};
}

int Port::shutDown() {
    std::unique_lock lock(mu_);
    if (closed_) return -1;
    closed_ = true;
    if (fd_ < 0) return -1;
    signalWake(wakeWrite_);
    waiters_->idle.wait(lock, [this] { return readers_ == 0; });
    if (wakeWrite_ != wakeRead_) ::close(wakeWrite_);
    ::close(wakeRead_);
    wakeRead_ = wakeWrite_ = -1;
    return std::exchange(fd_, -1);
}

// Outside the lock: nothing else uses fd once closed_ is set, and isOpen()
// must not wait for the drain.
void Port::close() {
    const int fd = shutDown();
    if (fd >= 0) finishClose(fd, path_);
}

void Port::closeInBackground() {
    const int fd = shutDown();
    if (fd < 0) return;
    closing::started(path_);
    std::thread([fd, path = path_] {
        finishClose(fd, path);
        closing::finished(path);
    }).detach();
}

}  // namespace tarnlink::serial
