// What the GUI thread and the bridge's thread share. Internal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "toolkit/a11y/node.h"

namespace tarnlink::tk::a11y {

struct Shared {
    std::mutex m;
    Snapshot latest;                                // guarded by m
    std::function<void(const std::string&)> click;  // guarded by m; empty once the App is gone
    std::function<void()> refresh;                  // guarded by m; the same
    std::atomic<bool> live{false};                  // the bridge is up on the bus
    std::atomic<bool> wakePending{false};           // a wake-up is on its way to the bridge
    std::condition_variable closedCv;
    bool closed = false;                      // guarded by m: the bridge has left the bus
    void* loop = nullptr;                     // the bridge's GMainLoop, set before `live`, read after it
    std::atomic<int> originX{0}, originY{0};  // the window's content on the screen

    // Bridge thread: asks the GUI thread for a click on a node, or for a
    // snapshot now.
    void postClick(const std::string& id) {
        std::lock_guard lock(m);
        if (click) click(id);
    }
    void askRefresh() {
        std::lock_guard lock(m);
        if (refresh) refresh();
    }
};

// The bridge's thread (atk_side.cpp): brings the bridge up, runs its loop.
void runBridge(std::shared_ptr<Shared>, bool askBus);
// Any thread: the bridge applies the latest snapshot soon (atk_side.cpp).
void wakeBridge(const std::shared_ptr<Shared>&);
// GUI thread: the bridge leaves the bus (the registry forgets the application,
// its socket file goes); waits for that at most `bound`.
void closeBridge(const std::shared_ptr<Shared>&, std::chrono::milliseconds bound);
// Bridge thread: whether the session's accessibility bus is enabled, asked
// with a bound on every wait (bus_status.cpp).
bool busSaysEnabled();

}  // namespace tarnlink::tk::a11y
