// The content scale of the monitor a window opens on. Internal to the toolkit.
#pragma once

namespace tarnlink::tk {

// After glfwInit: the primary monitor's content scale (Xft.dpi / 96 under
// X11); 1 on macOS, where sizes stay in points.
float monitorContentScale();

}  // namespace tarnlink::tk
