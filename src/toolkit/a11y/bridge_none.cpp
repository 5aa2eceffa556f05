// No accessibility bridge: where the window has no AT-SPI bus to join
// (Windows), start() finds nobody listening and the GUI thread builds no
// snapshots.
#include "toolkit/a11y/bridge.h"

namespace tarnlink::tk::a11y {

Bridge::Bridge(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}

std::unique_ptr<Bridge> Bridge::start(std::function<void(const std::string&)>, std::function<void()>) {
    return nullptr;
}

Bridge::~Bridge() = default;
bool Bridge::listening() const { return false; }
void Bridge::publish(Node) {}
void Bridge::setOrigin(int, int) {}
void Bridge::close() {}

}  // namespace tarnlink::tk::a11y
