// Starting the accessibility bridge and handing it snapshots (GUI thread).
#include "toolkit/a11y/bridge.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "toolkit/a11y/shared.h"

namespace tarnlink::tk::a11y {

namespace {

enum class Wanted { Off, AskBus, Forced };

// As GTK reads them: GTK_A11Y=none turns accessibility off, =atspi on;
// NO_AT_BRIDGE=1 keeps the AT-SPI bridge out.
Wanted wanted() {
    if (const char* nb = std::getenv("NO_AT_BRIDGE"); nb && std::atoi(nb) == 1) return Wanted::Off;
    if (const char* g = std::getenv("GTK_A11Y")) {
        if (std::strcmp(g, "none") == 0) return Wanted::Off;
        if (std::strcmp(g, "atspi") == 0) return Wanted::Forced;
    }
    return Wanted::AskBus;
}

}  // namespace

Bridge::Bridge(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}

std::unique_ptr<Bridge> Bridge::start(std::function<void(const std::string&)> click, std::function<void()> refresh) {
    const Wanted w = wanted();
    if (w == Wanted::Off) return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->click = std::move(click);
    shared->refresh = std::move(refresh);
    // Never joined: a bus that never answers holds only this thread, and it
    // ends with the process.
    std::thread(runBridge, shared, w == Wanted::AskBus).detach();
    return std::unique_ptr<Bridge>(new Bridge(std::move(shared)));
}

void Bridge::setOrigin(int x, int y) {
    shared_->originX.store(x);
    shared_->originY.store(y);
}

void Bridge::close() { closeBridge(shared_, std::chrono::milliseconds(250)); }

Bridge::~Bridge() {
    close();
    std::lock_guard lock(shared_->m);
    shared_->click = nullptr;
    shared_->refresh = nullptr;
}

bool Bridge::listening() const { return shared_->live.load(std::memory_order_acquire); }

void Bridge::publish(Node tree) {
    if (tree == last_) return;
    last_ = tree;
    {
        std::lock_guard lock(shared_->m);
        shared_->latest = std::make_shared<const Node>(std::move(tree));
    }
    wakeBridge(shared_);
}

}  // namespace tarnlink::tk::a11y
