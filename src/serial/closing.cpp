// The registry of background closes, the same on every system.
#include "serial/closing.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

#include "serial/serial.h"

namespace tarnlink::serial {

namespace {

// The background closes in progress, by path. Never destroyed: a close may
// still run while the process ends.
struct Closing {
    std::mutex mu;
    std::condition_variable done;
    std::multiset<std::string> paths;
    std::function<void(const std::string&)> beforeDrain;  // tests only
};

Closing& registry() {
    static Closing* const c = new Closing;
    return *c;
}

}  // namespace

namespace closing {

void started(const std::string& path) {
    std::lock_guard lock(registry().mu);
    registry().paths.insert(path);
}

void finished(const std::string& path) {
    std::lock_guard lock(registry().mu);
    registry().paths.erase(registry().paths.find(path));
    registry().done.notify_all();
}

void awaitPath(const std::string& path) {
    std::unique_lock lock(registry().mu);
    registry().done.wait_for(lock, CLOSE_WAIT, [&] { return registry().paths.count(path) == 0; });
}

void beforeDrain(const std::string& path) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(registry().mu);
        hook = registry().beforeDrain;
    }
    if (hook) hook(path);
}

}  // namespace closing

namespace testing {
void setBeforeDrain(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(registry().mu);
    registry().beforeDrain = std::move(hook);
}
}  // namespace testing

bool awaitCloses(std::chrono::milliseconds bound) {
    std::unique_lock lock(registry().mu);
    return registry().done.wait_for(lock, bound, [] { return registry().paths.empty(); });
}

}  // namespace tarnlink::serial
