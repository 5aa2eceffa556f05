// The queue that carries changes from any thread to the GUI thread. Internal.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "toolkit/toolkit.h"

namespace tarnlink::tk {

struct App::Queue {
    std::mutex m;
    std::vector<std::function<void()>> changes;  // guarded by m
    // Pending timers by due time; a multimap keeps equal times in posting order.
    std::multimap<std::chrono::steady_clock::time_point, std::pair<TimerId, std::function<void()>>>
        timers;               // guarded by m
    TimerId lastTimerId = 0;  // guarded by m
    bool live = false;        // guarded by m: a GLFW loop is running and can be woken
    std::atomic<bool> quit{false};
};

// Wakes a waiting loop; safe from any thread while GLFW is initialised.
void wakeLoop();

}  // namespace tarnlink::tk
