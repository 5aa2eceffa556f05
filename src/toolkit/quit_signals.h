// Signals that end the loop: the self-pipe their handler writes to and the
// thread that reads it. Internal to the toolkit.
#pragma once

#include <thread>

#include "toolkit/toolkit.h"

namespace tarnlink::tk {

struct App::SignalWatch {
    int readEnd = -1, writeEnd = -1;
    std::thread reader;
    SignalWatch() = default;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    // Gives the signals back their default action, then ends the reader.
    ~SignalWatch();
};

}  // namespace tarnlink::tk
