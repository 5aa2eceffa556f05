// Losing the X server: Xlib ends the process when its connection breaks; the
// loop is told instead, so the program can end in order (run() returns false).
#include <GLFW/glfw3.h>

#include "toolkit/backend.h"

// After the toolkit's headers: Xlib's macros and names clash with theirs.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

namespace tarnlink::tk {

namespace {

// Xlib's own handler prints several lines; run() says it in one.
int quietly(Display*) { return 0; }

// Returning lets Xlib mark the connection dead: every later call on it does
// nothing. May run on any thread that used the connection.
void lost(Display*, void* data) {
    static_cast<NativeWindow*>(data)->lost = true;
    // The calls GLFW still makes on the dead connection fail; nobody needs
    // to hear of each.
    glfwSetErrorCallback(nullptr);
    // The loop may be waiting on the connection, which no longer brings
    // events: the wake-up pipe does.
    glfwPostEmptyEvent();
}

}  // namespace

void watchDisplayLoss(NativeWindow& n) {
    Display* dpy = glfwGetX11Display();
    if (!dpy) return;
    XSetIOErrorHandler(quietly);
    XSetIOErrorExitHandler(dpy, lost, &n);
}

}  // namespace tarnlink::tk
