// The console's control events end the loop as the close button does:
// Ctrl+C and Ctrl+Break stand for SIGINT; closing the console, logging off and
// shutting down for SIGTERM. Windows runs the handler on a thread of its own,
// which calls quit(). After a close, log-off or shut-down the process ends
// when the handler returns, so the handler holds that thread until the App
// lets go of the console (or the program exits), at most a little under the
// five seconds Windows allows.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "sink/line_sink.h"
#include "toolkit/quit_signals.h"

namespace tarnlink::tk {

namespace {

constexpr auto CLOSE_PATIENCE = std::chrono::milliseconds(4500);

// The handler is handed nothing but the event: what it ends is the one thing
// it has to find on its own.
struct Watched {
    std::mutex m;
    std::condition_variable released;
    App* app = nullptr;  // guarded by m
    bool interrupt = false, close = false;
};
Watched watched;

BOOL WINAPI onConsoleEvent(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    std::unique_lock lock(watched.m);
    if (!watched.app || !(interrupt ? watched.interrupt : watched.close)) return FALSE;  // the default: end at once
    watched.app->quit();
    if (!interrupt) watched.released.wait_for(lock, CLOSE_PATIENCE, [] { return watched.app == nullptr; });
    return TRUE;
}

}  // namespace

void App::quitOnSignals(std::initializer_list<int> signals) {
    if (signals_) return;
    bool interrupt = false, close = false;
    for (const int s : signals) {
        if (s == SIGINT) interrupt = true;
        if (s == SIGTERM) close = true;
    }
    {
        std::lock_guard lock(watched.m);
        watched.app = this;
        watched.interrupt = interrupt;
        watched.close = close;
    }
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        errLine("Ctrl+C ends the program at once: no console handler");
        std::lock_guard lock(watched.m);
        watched.app = nullptr;
        return;
    }
    signals_ = std::make_unique<SignalWatch>();
}

App::SignalWatch::~SignalWatch() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    {
        std::lock_guard lock(watched.m);
        watched.app = nullptr;
    }
    watched.released.notify_all();
}

}  // namespace tarnlink::tk
