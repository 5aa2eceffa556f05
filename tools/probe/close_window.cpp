// x11_close_window: asks an X window to close, as a window manager's close
// button does (a WM_DELETE_WINDOW message), for displays without a window
// manager such as Xvfb. The window decides what to do with it.
//
//   x11_close_window WINDOW_ID
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: x11_close_window WINDOW_ID\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || id == 0) {
        std::fprintf(stderr, "x11_close_window: bad window id: %s\n", argv[1]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("x11_close_window: cannot open the display\n", stderr);
        return 1;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(id);
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, static_cast<Window>(id), False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    if (!sent) {
        std::fprintf(stderr, "x11_close_window: cannot send to window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
