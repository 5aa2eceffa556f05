// The desktop's content scale: how much larger than at 96 dpi the desktop
// draws (2 at 200 %). Under X11 GLFW reads it from Xft.dpi when it starts;
// on macOS window sizes are points and the framebuffer scale alone serves.
#include <algorithm>
#include <atomic>

#include <GLFW/glfw3.h>

#include "toolkit/content_scale.h"

namespace tarnlink::tk {

namespace {
std::atomic<float> current{1.0f};
}

void setContentScale(float s) {
    if (!(s > 0)) s = 1.0f;  // NaN, zero or negative: a monitor that did not say
    current.store(std::clamp(s, 0.5f, 4.0f));
}

float contentScale() { return current.load(); }

float monitorContentScale() {
#ifdef __APPLE__
    return 1.0f;
#else
    // The window opens centred on the primary monitor.
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return 1.0f;
    float x = 1, y = 1;
    glfwGetMonitorContentScale(monitor, &x, &y);
    return x;
#endif
}

}  // namespace tarnlink::tk
