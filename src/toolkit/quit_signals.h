// Signals that end the loop: the self-pipe their handler writes to and the
// thread that reads it (quit_signals.cpp); on Windows, the console's control
// events (quit_signals_win32.cpp). Internal to the toolkit.
#pragma once

#include <thread>

#include "toolkit/toolkit.h"

namespace tarnlink::tk {

struct App::SignalWatch {
#ifndef _WIN32
    int readEnd = -1, writeEnd = -1;
    std::thread reader;
#endif
    SignalWatch() = default;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    // Gives the signals back their default action, then ends the reader (on
    // Windows: the console's events their default handling).
    ~SignalWatch();
};

}  // namespace tarnlink::tk
