// The process-wide scale factor: toolkit units to window pixels.
#include <algorithm>
#include <atomic>

#include "toolkit/toolkit.h"

namespace tarnlink::tk {

namespace {
std::atomic<float> currentScale{1.0f};
}

void setScale(float s) {
    // NaN and absurd factors would make every size meaningless.
    if (!(s == s)) s = 1.0f;
    currentScale.store(std::clamp(s, 0.5f, 4.0f));
}

float scale() { return currentScale.load(); }

float px(float units) { return units * scale(); }

}  // namespace tarnlink::tk
