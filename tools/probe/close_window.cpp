// x11_close_window: asks an X window to close, as a window manager's close
// button does (a WM_DELETE_WINDOW message), for displays without a window
// manager such as Xvfb. The window decides what to do with it.
//
//   x11_close_window WINDOW_ID
#include "x11_args.h"

int main(int argc, char** argv) {
    Display* d = nullptr;
    Window id = 0;
    if (const int status = openWindowArg(argc, argv, "x11_close_window", &d, &id)) return status;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, id, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    if (!sent) {
        std::fprintf(stderr, "x11_close_window: cannot send to window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
