// Open, read, write and close of a serial port over Windows' overlapped I/O.
//
// One one-byte read is kept pending: its event is what a wait watches for
// data, and it completes at the first byte (the port's timeouts are all zero:
// a read waits for what it asked, and one byte is there at once). readNow
// takes that byte and whatever else the driver has queued. A write goes out
// as one overlapped WriteFile that holds the frame until the device took it
// or WRITE_TIMEOUT passed; then it is cancelled. A close sets the port's close
// event, which every wait also watches, waits until the waits have left, and
// only then cancels the pending I/O and closes the handle.
#include "serial/serial.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "serial/closing.h"
#include "serial/win32_status.h"
#include "serial/windows_names.h"

namespace tarnlink::serial {

using win32::During;

struct Port::Waiters {
    std::condition_variable idle;  // signalled when readers_ drops to 0
};

// How long a close waits for Windows to end I/O it cancelled; the buffers
// the I/O writes into are kept (leaked) rather than freed under it if it
// takes longer.
constexpr DWORD CANCEL_WAIT_MS = 2000;

struct Port::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE closeEvent = nullptr;  // set by the first close; every wait watches it

    // The one-byte read kept pending.
    OVERLAPPED readOv{};
    bool readIssued = false;
    std::uint8_t readByte = 0;
    std::optional<Status> readFailure;  // sticky: the read side is done

    // The write holding the frame last handed to writeNow.
    OVERLAPPED writeOv{};
    bool writePending = false;
    std::vector<std::uint8_t> writeBuf;
    Clock::time_point writeDeadline;
    std::optional<Status> writeFailure;  // reported by the next writeNow

    ~Native() {
        if (readOv.hEvent != nullptr) CloseHandle(readOv.hEvent);
        if (writeOv.hEvent != nullptr) CloseHandle(writeOv.hEvent);
        if (closeEvent != nullptr) CloseHandle(closeEvent);
    }
};

namespace {

Status lastError(During during) { return win32::statusFor(GetLastError(), during); }

Status closedWhileWaiting() { return Status{ERR_CLOSED, "port closed"}; }
Status closedHandle() { return Status{ERR_CLOSED, std::strerror(EBADF)}; }

HANDLE manualEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

DWORD msLeft(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
}

bool signalled(HANDLE h) { return h != nullptr && WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Waits for I/O that was cancelled or is ending to finish, at most `ms`;
// false when it did not (its buffers must then stay).
bool settle(HANDLE handle, OVERLAPPED& ov, DWORD ms, DWORD* count = nullptr) {
    if (WaitForSingleObject(ov.hEvent, ms) != WAIT_OBJECT_0) return false;
    DWORD n = 0;
    GetOverlappedResult(handle, &ov, &n, FALSE);
    if (count != nullptr) *count = n;
    return true;
}

// Starts the one-byte read unless it is pending or the read side failed.
void issueRead(Port::Native& n) {
    if (n.readIssued || n.readFailure) return;
    ResetEvent(n.readOv.hEvent);
    if (ReadFile(n.handle, &n.readByte, 1, nullptr, &n.readOv) || GetLastError() == ERROR_IO_PENDING) {
        n.readIssued = true;
        return;
    }
    n.readFailure = lastError(During::Io);
}

// The bytes the driver has queued for reading, read at once into `buf`;
// they are there, so the read completes without waiting on the device.
std::size_t readQueued(Port::Native& n, std::span<std::uint8_t> buf) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (buf.empty() || !ClearCommError(n.handle, &errors, &stat) || stat.cbInQue == 0) return 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(stat.cbInQue, buf.size()));
    OVERLAPPED ov{};
    ov.hEvent = manualEvent();
    if (ov.hEvent == nullptr) return 0;
    DWORD got = 0;
    if (ReadFile(n.handle, buf.data(), want, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING) {
        if (!settle(n.handle, ov, 100, &got)) {
            CancelIoEx(n.handle, &ov);
            if (!settle(n.handle, ov, CANCEL_WAIT_MS, &got)) {
                // Windows still owns `ov` and `buf`: leave the event, report nothing.
                return 0;
            }
        }
    }
    CloseHandle(ov.hEvent);
    return got;
}

// readNow with the port's lock held.
IoResult readLocked(Port::Native& n, std::span<std::uint8_t> buf) {
    if (buf.empty()) return {0, Status{EINVAL, std::strerror(EINVAL)}};
    issueRead(n);
    if (n.readFailure) return {0, *n.readFailure};
    DWORD got = 0;
    if (!GetOverlappedResult(n.handle, &n.readOv, &got, FALSE)) {
        const DWORD code = GetLastError();
        if (code == ERROR_IO_INCOMPLETE) return {0, Status{EAGAIN, std::strerror(EAGAIN)}};
        n.readIssued = false;
        n.readFailure = win32::statusFor(code, During::Io);
        return {0, *n.readFailure};
    }
    n.readIssued = false;
    if (got == 0) {
        // A read that asked for one byte and got none: the end of data.
        n.readFailure = Status{};
        return {0, Status{}};
    }
    buf[0] = n.readByte;
    const std::size_t more = readQueued(n, buf.subspan(1));
    issueRead(n);
    return {1 + more, Status{}};
}

// Whether the pending write has ended; records a failure for the next writeNow.
// Past its deadline the write is cancelled: the device did not take the frame.
bool writeEnded(Port::Native& n) {
    if (!n.writePending) return true;
    DWORD done = 0;
    if (GetOverlappedResult(n.handle, &n.writeOv, &done, FALSE)) {
        n.writePending = false;
        return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_IO_INCOMPLETE) {
        if (Clock::now() < n.writeDeadline) return false;
        CancelIoEx(n.handle, &n.writeOv);
        if (!settle(n.handle, n.writeOv, CANCEL_WAIT_MS)) return false;
        n.writePending = false;
        return true;
    }
    n.writePending = false;
    n.writeFailure = win32::statusFor(code, During::Io);
    return true;
}

}  // namespace

std::string canonicalPortPath(const std::string& path) {
    std::string device = windowsDevicePath(path);
    const std::string prefix = "\\\\.\\";
    if (device.compare(0, prefix.size(), prefix) != 0) return {};
    // Present while Windows maps the name to a device.
    const std::wstring name = win32::wide(device.substr(prefix.size()));
    wchar_t target[512];
    if (QueryDosDeviceW(name.c_str(), target, sizeof target / sizeof target[0]) != 0) return device;
    // Wine maps a name it made no device object for (a link in dosdevices)
    // only when it is opened: an open without access rights finds it, and a
    // port another handle holds is there too.
    const HANDLE h = CreateFileW(win32::wide(device).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return device;
    }
    const DWORD code = GetLastError();
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? device : std::string();
}

Status writeTimedOut() { return Status{ETIMEDOUT, "write timed out: the device is not taking data"}; }

OpenResult openPort(const std::string& path) {
    // Our own close of this port may still hold it.
    closing::awaitPath(path);

    auto native = std::make_unique<Port::Native>();
    native->handle = CreateFileW(win32::wide(windowsDevicePath(path)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (native->handle == INVALID_HANDLE_VALUE) return {nullptr, lastError(During::Open)};
    auto fail = [&](Status status) {
        CloseHandle(native->handle);
        return OpenResult{nullptr, std::move(status)};
    };

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(native->handle, &dcb)) {
        // A handle that is no serial port.
        const DWORD code = GetLastError();
        return fail(code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED
                        ? Status{ENOTTY, std::strerror(ENOTTY)}
                        : win32::statusFor(code, During::Open));
    }
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // DTR and RTS on, as an open sets them; neither is a handshake.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(native->handle, &dcb)) return fail(lastError(During::Open));
    DCB got{};
    got.DCBlength = sizeof got;
    if (!GetCommState(native->handle, &got)) return fail(lastError(During::Open));
    if (got.BaudRate != CBR_115200 || got.ByteSize != 8 || got.Parity != NOPARITY || got.StopBits != ONESTOPBIT ||
        got.fOutxCtsFlow || got.fOutX || got.fInX)
        return fail(Status{EINVAL, "the port did not take 115200 8N1 without flow control"});

    SetupComm(native->handle, 4096, 4096);
    // All zero: a read waits for as many bytes as it asks for, a write until
    // the device took it; every wait is bounded by the caller.
    COMMTIMEOUTS timeouts{};
    if (!SetCommTimeouts(native->handle, &timeouts)) return fail(lastError(During::Open));
    PurgeComm(native->handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);

    native->closeEvent = manualEvent();
    native->readOv.hEvent = manualEvent();
    native->writeOv.hEvent = manualEvent();
    if (native->closeEvent == nullptr || native->readOv.hEvent == nullptr || native->writeOv.hEvent == nullptr)
        return fail(lastError(During::Open));
    return {PortHandle(new Port(path, std::move(native))), Status{}};
}

Port::Port(std::string path, std::unique_ptr<Native> native)
    : native_(std::move(native)), path_(std::move(path)), waiters_(std::make_unique<Waiters>()) {}

Port::~Port() { close(); }

bool Port::isOpen() const {
    std::lock_guard lock(mu_);
    return !closed_;
}

IoResult Port::read(std::span<std::uint8_t> buf) {
    Native* n;
    {
        std::lock_guard lock(mu_);
        if (closed_) return {0, closedHandle()};
        if (buf.empty()) return {0, Status{EINVAL, std::strerror(EINVAL)}};
        ++readers_;
        n = native_.get();
    }
    IoResult result;
    for (;;) {
        {
            std::lock_guard lock(mu_);
            if (closed_) {
                result = {0, closedWhileWaiting()};
                break;
            }
            result = readLocked(*n, buf);
            if (result.ok() || result.status.err != EAGAIN) break;
        }
        HANDLE handles[2] = {n->closeEvent, n->readOv.hEvent};
        const DWORD w = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (w == WAIT_FAILED) {
            result = {0, lastError(During::Io)};
            break;
        }
    }
    std::lock_guard lock(mu_);
    if (--readers_ == 0) waiters_->idle.notify_all();
    return result;
}

IoResult Port::write(std::span<const std::uint8_t> data, Clock::time_point deadline) {
    Native* n;
    {
        std::lock_guard lock(mu_);
        if (closed_) return {0, closedHandle()};
        ++readers_;
        n = native_.get();
    }
    // A write of its own, apart from the one writeNow keeps.
    IoResult result;
    OVERLAPPED ov{};
    ov.hEvent = manualEvent();
    bool settled = true;
    if (ov.hEvent == nullptr) {
        result.status = lastError(During::Io);
    } else if (!data.empty()) {
        DWORD done = 0;
        if (!WriteFile(n->handle, data.data(), static_cast<DWORD>(data.size()), nullptr, &ov) &&
            GetLastError() != ERROR_IO_PENDING) {
            result.status = lastError(During::Io);
        } else {
            HANDLE handles[2] = {n->closeEvent, ov.hEvent};
            const DWORD w = WaitForMultipleObjects(2, handles, FALSE, msLeft(deadline));
            if (w == WAIT_OBJECT_0 + 1) {
                if (!GetOverlappedResult(n->handle, &ov, &done, FALSE)) result.status = lastError(During::Io);
            } else {
                CancelIoEx(n->handle, &ov);
                settled = settle(n->handle, ov, CANCEL_WAIT_MS, &done);
                result.status = w == WAIT_OBJECT_0  ? closedHandle()
                                : w == WAIT_TIMEOUT ? writeTimedOut()
                                                    : lastError(During::Io);
            }
            result.count = done;
        }
    }
    // A write Windows did not give back keeps its event (and the caller's
    // buffer is the caller's); better a handle lost than one freed under it.
    if (ov.hEvent != nullptr && settled) CloseHandle(ov.hEvent);
    std::lock_guard lock(mu_);
    if (--readers_ == 0) waiters_->idle.notify_all();
    return result;
}

Waker::Waker() { event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

Waker::~Waker() {
    if (event_ != nullptr) CloseHandle(static_cast<HANDLE>(event_));
}

void Waker::wake() {
    if (event_ != nullptr) SetEvent(static_cast<HANDLE>(event_));
}

void Waker::clear() {
    if (event_ != nullptr) ResetEvent(static_cast<HANDLE>(event_));
}

Readiness Port::wait(Waker& waker, bool forWrite, std::optional<Clock::time_point> deadline) {
    Native* n;
    Readiness r;
    {
        std::lock_guard lock(mu_);
        if (closed_) r.status = closedHandle();
        else if (!waker.ok()) r.status = Status{EBADF, std::strerror(EBADF)};
        if (!r.status.ok()) return r;
        n = native_.get();
        issueRead(*n);
        // Something to say at once: a failed read side is readable (readNow
        // says why), and a write that ended, or never was, leaves room.
        r.readable = n->readFailure.has_value();
        r.writable = forWrite && writeEnded(*n);
        if (r.readable || r.writable) {
            r.woken = signalled(static_cast<HANDLE>(waker.event_));
            return r;
        }
        ++readers_;
    }

    // The pending write's own deadline ends the wait too: it is cancelled then.
    std::optional<Clock::time_point> until = deadline;
    if (forWrite) until = until ? std::min(*until, n->writeDeadline) : n->writeDeadline;
    HANDLE handles[4] = {static_cast<HANDLE>(waker.event_), n->closeEvent, n->readOv.hEvent, n->writeOv.hEvent};
    const DWORD count = forWrite ? 4 : 3;
    for (;;) {
        const DWORD w = WaitForMultipleObjects(count, handles, FALSE, msLeft(until));
        if (w == WAIT_FAILED) {
            r.status = lastError(During::Io);
            break;
        }
        if (w == WAIT_TIMEOUT && msLeft(until) != 0) continue;
        r.woken = signalled(handles[0]);
        if (signalled(handles[1])) {
            r.status = closedWhileWaiting();
            break;
        }
        r.readable = signalled(handles[2]);
        if (forWrite) {
            std::lock_guard lock(mu_);
            r.writable = writeEnded(*n);
        }
        break;
    }
    std::lock_guard lock(mu_);
    if (--readers_ == 0) waiters_->idle.notify_all();
    return r;
}

IoResult Port::readNow(std::span<std::uint8_t> buf) {
    std::lock_guard lock(mu_);
    if (closed_) return {0, closedHandle()};
    return readLocked(*native_, buf);
}

IoResult Port::writeNow(std::span<const std::uint8_t> data) {
    std::lock_guard lock(mu_);
    if (closed_) return {0, closedHandle()};
    if (data.empty()) return {};
    Native& n = *native_;
    if (!writeEnded(n)) return {};
    if (n.writeFailure) {
        const Status failure = *std::exchange(n.writeFailure, std::nullopt);
        return {0, failure};
    }
    // The write holds the frame from here on, as a terminal's output queue does.
    n.writeBuf.assign(data.begin(), data.end());
    ResetEvent(n.writeOv.hEvent);
    if (!WriteFile(n.handle, n.writeBuf.data(), static_cast<DWORD>(n.writeBuf.size()), nullptr, &n.writeOv) &&
        GetLastError() != ERROR_IO_PENDING)
        return {0, lastError(During::Io)};
    n.writePending = true;
    n.writeDeadline = Clock::now() + WRITE_TIMEOUT;
    return {data.size(), Status{}};
}

std::unique_ptr<Port::Native> Port::shutDown() {
    std::unique_lock lock(mu_);
    if (closed_) return nullptr;
    closed_ = true;
    SetEvent(native_->closeEvent);
    waiters_->idle.wait(lock, [this] { return readers_ == 0; });
    return std::move(native_);
}

namespace {

// The second half of a close: the pending read ends, the frame being written
// gets up to CLOSE_DRAIN to leave (then it and whatever the driver still
// queues are discarded), and only then does the handle close, which gives up
// the exclusive access.
void finishClose(std::unique_ptr<Port::Native> n, const std::string& path) {
    closing::beforeDrain(path);
    bool settled = true;
    if (n->readIssued) {
        CancelIoEx(n->handle, &n->readOv);
        settled = settle(n->handle, n->readOv, CANCEL_WAIT_MS) && settled;
    }
    const Clock::time_point drainEnd = Clock::now() + CLOSE_DRAIN;
    if (n->writePending && !settle(n->handle, n->writeOv, msLeft(drainEnd))) {
        CancelIoEx(n->handle, &n->writeOv);
        settled = settle(n->handle, n->writeOv, CANCEL_WAIT_MS) && settled;
    }
    // What the driver still queues: given the rest of the drain's time.
    DWORD errors = 0;
    COMSTAT stat{};
    while (ClearCommError(n->handle, &errors, &stat) && stat.cbOutQue > 0 && Clock::now() < drainEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PurgeComm(n->handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    CloseHandle(n->handle);
    // I/O Windows did not give back still owns its buffers and events.
    if (!settled) n.release();
}

}  // namespace

void Port::close() {
    std::unique_ptr<Native> n = shutDown();
    if (n) finishClose(std::move(n), path_);
}

void Port::closeInBackground() {
    std::unique_ptr<Native> n = shutDown();
    if (!n) return;
    closing::started(path_);
    std::thread([n = std::move(n), path = path_]() mutable {
        finishClose(std::move(n), path);
        closing::finished(path);
    }).detach();
}

}  // namespace tarnlink::serial
