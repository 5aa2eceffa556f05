// The console's control events end the command as the signals do on POSIX:
// Ctrl+C and Ctrl+Break, and the console's close, logoff and shutdown, which
// end the process once the handler returns, so the handler waits (bounded)
// until the port is closed.
#include "tarnlink-cli/stop_signal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tarnlink::cli {

namespace {

// The handler Windows calls takes no argument: these two events, made once
// for the process, are all it reaches. Manual reset: a stop stays asked.
HANDLE stopAsked() {
    static const HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return e;
}
HANDLE portClosed() {
    static const HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return e;
}

// How long the console's close waits for the port to close; Windows ends the
// process after 5 s whatever the handler does.
constexpr DWORD CLOSE_GRACE_MS = 3000;

BOOL WINAPI onControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: SetEvent(stopAsked()); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        SetEvent(stopAsked());
        WaitForSingleObject(portClosed(), CLOSE_GRACE_MS);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

StopOnSignal::StopOnSignal() {
    stopAsked();
    portClosed();
    end_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void StopOnSignal::arm(serial::PortHandle port) {
    waiter_ = std::thread([this, port = std::move(port)] {
        HANDLE events[2] = {stopAsked(), static_cast<HANDLE>(end_)};
        const DWORD which = WaitForMultipleObjects(end_ != nullptr ? 2 : 1, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0 || ending_.load()) return;
        stopped_ = true;
        port->close();
        SetEvent(portClosed());
    });
}

StopOnSignal::~StopOnSignal() {
    ending_ = true;
    if (end_ != nullptr) SetEvent(static_cast<HANDLE>(end_));
    if (waiter_.joinable()) waiter_.join();
    SetConsoleCtrlHandler(onControl, FALSE);
    if (end_ != nullptr) CloseHandle(static_cast<HANDLE>(end_));
}

}  // namespace tarnlink::cli
