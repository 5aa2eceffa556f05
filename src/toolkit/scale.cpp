// The scale: toolkit units to window pixels, the program's factor times the
// desktop's content scale.
#include <algorithm>
#include <atomic>

#include "toolkit/toolkit.h"

namespace tarnlink::tk {

namespace {
std::atomic<float> factor{1.0f};
}

void setScale(float s) {
    // NaN and absurd factors would make every size meaningless.
    if (!(s == s)) s = 1.0f;
    factor.store(std::clamp(s, 0.5f, 4.0f));
}

float scale() { return factor.load() * contentScale(); }

float px(float units) { return units * scale(); }

}  // namespace tarnlink::tk
