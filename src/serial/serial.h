// The serial-port layer: list, open, read, write and close a serial port.
//
// Open, read, write and close are our own termios code (so pseudo-terminals
// work and a close wakes a blocked read), overlapped I/O on Windows; listing
// uses libserialport for the USB identities (SetupAPI on Windows). Every
// failure is returned as a value with the system's text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnlink::serial {

// errno-style code used for operations on a closed or never-opened handle.
constexpr int ERR_CLOSED = -1;

using Clock = std::chrono::steady_clock;

// How long a write may wait for the device to take a frame: a device that
// stops reading (busy or hung firmware) must not hold its caller for longer.
inline constexpr std::chrono::milliseconds WRITE_TIMEOUT{600};
// How long a close lets bytes already written leave before it discards them.
inline constexpr std::chrono::milliseconds CLOSE_DRAIN{250};
// How long an open waits for this process's own background close of the same
// path (drain, flush, the kernel's close) before it tries anyway.
inline constexpr std::chrono::milliseconds CLOSE_WAIT{1500};

// Outcome of an operation: err is 0 on success, an errno value or ERR_CLOSED
// otherwise; text is the operating system's description of the failure.
struct Status {
    int err = 0;
    std::string text;
    bool ok() const { return err == 0; }
};

// Outcome of a read or write: the byte count and the status.
struct IoResult {
    std::size_t count = 0;
    Status status;
    bool ok() const { return status.ok(); }
};

// A write whose deadline passed before the device took the whole frame:
// ETIMEDOUT with "write timed out: the device is not taking data".
Status writeTimedOut();

// One serial port as the system lists it.
struct PortInfo {
    std::string path;  // device path: opens the port, is shown, printed and stored
    bool usb = false;
    std::string vid = "0000";  // four uppercase hexadecimal digits
    std::string pid = "0000";
    std::string serialNumber;  // the USB serial number, "" when there is none
};

struct ListResult {
    std::vector<PortInfo> ports;
    Status status;  // on failure text reads "Error while enumerating serial ports[: cause]"
    bool ok() const { return status.ok(); }
};

// Every serial port in the system's order.
ListResult listPorts();

class Port;
using PortHandle = std::shared_ptr<Port>;

// What ended a wait. Several may hold at once; none with a passed deadline.
struct Readiness {
    bool readable = false;  // data, end of data or an error: readNow says which
    bool writable = false;
    bool woken = false;
    Status status;  // a failed wait, or a port closed meanwhile
};

// Ends a link thread's wait in Port::wait from any thread: the
// thread's queue has something for it. Stays woken until cleared.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    // False when the system gave no descriptor for it.
#ifdef _WIN32
    bool ok() const { return event_ != nullptr; }
#else
    bool ok() const { return readFd_ >= 0; }
#endif
    void wake();
    // By the waiting thread, before it looks at what woke it.
    void clear();

private:
    friend class Port;
#ifdef _WIN32
    void* event_ = nullptr;  // a manual-reset event
#else
    int readFd_ = -1;
    int writeFd_ = -1;
#endif
};

struct OpenResult {
    PortHandle port;  // null on failure; nothing stays open then
    Status status;
    bool ok() const { return port != nullptr; }
};

// Opens a port at 115200 8N1, raw, no flow control, exclusive (TIOCEXCL and
// flock), hang-up on close, DTR and RTS as the system sets them. The
// descriptor stays non-blocking: no call can sleep in the kernel where a
// close cannot reach it. Waits up to CLOSE_WAIT for a background close of
// the same path by this process to finish, so a connect right after a
// disconnect works.
OpenResult openPort(const std::string& path);

// Waits until every background close of this process has finished, at most
// `bound`; true when none is left. For the end of a program, whose exit would
// otherwise close the descriptor in the driver's own closing wait.
bool awaitCloses(std::chrono::milliseconds bound);

namespace testing {
// Runs in a close after the port is marked closed and before the drain, with
// the port's path; for tests that act while the close holds the port.
void setBeforeDrain(std::function<void(const std::string&)> hook);
}  // namespace testing

// An open port. Thread-safe: one thread may read while others write or close.
class Port {
public:
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Waits without a time limit until at least one byte is there and returns
    // up to buf.size() bytes. Zero bytes with success means end of data (the
    // other side hung up). A close from another thread ends the wait at once
    // with ERR_CLOSED; a closed port fails at once.
    IoResult read(std::span<std::uint8_t> buf);

    // Writes the whole buffer by the deadline, continuing partial writes as
    // the device makes room. Past the deadline it fails with the timed-out
    // status (count tells how much went out); a close from another thread
    // ends the wait at once with ERR_CLOSED.
    IoResult write(std::span<const std::uint8_t> data, Clock::time_point deadline);
    IoResult write(std::span<const std::uint8_t> data) { return write(data, Clock::now() + WRITE_TIMEOUT); }

    // Only the first close acts: wakes waiting reads and writes and waits
    // until they have returned (at once), lets written bytes leave for at
    // most CLOSE_DRAIN, discards the rest, and only then gives up exclusive
    // access and closes the device, so no other program can open the port
    // and have its frame flushed away by ours. Never waits on the device for
    // longer.
    void close();

    // As close(), but the drain, the flush and the kernel's close (which on
    // cdc-acm drops DTR/RTS with a USB request that may take seconds) run on
    // a thread of their own; returns as soon as reads and writes have ended.
    void closeInBackground();

    // The link thread's primitives: one wait on the port's data (and room
    // for writing when `forWrite`), the waker and a deadline; then reads and
    // writes that never wait. readNow: zero bytes with EAGAIN when nothing
    // is there, zero with success at end of data (a hang-up). writeNow: as
    // many bytes as the device has room for, maybe none.
    Readiness wait(Waker& waker, bool forWrite, std::optional<Clock::time_point> deadline);
    IoResult readNow(std::span<std::uint8_t> buf);
    IoResult writeNow(std::span<const std::uint8_t> data);

    bool isOpen() const;
    const std::string& path() const { return path_; }

#ifdef _WIN32
    struct Native;  // the handle, its events and the I/O kept pending; the layer's own
#endif

private:
    friend OpenResult openPort(const std::string& path);
#ifdef _WIN32
    Port(std::string path, std::unique_ptr<Native> native);
    std::unique_ptr<Native> shutDown();
    std::unique_ptr<Native> native_;
#else
    Port(std::string path, int fd, int wakeRead, int wakeWrite);
    // Marks the port closed and ends reads and writes; the descriptor to
    // close, -1 when an earlier close took it.
    int shutDown();
#endif

    std::string path_;
    mutable std::mutex mu_;
    int fd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    bool closed_ = false;
    int readers_ = 0;  // reads and writes in progress, guarded by mu_
    struct Waiters;    // condition the close waits on
    std::unique_ptr<Waiters> waiters_;
};

}  // namespace tarnlink::serial
