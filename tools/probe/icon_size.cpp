// x11_icon_size: prints the size of the first icon an X window carries in its
// _NET_WM_ICON property ("WIDTH HEIGHT"), or fails when it has none. Tools
// such as xprop do not show a property this large.
//
//   x11_icon_size WINDOW_ID
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: x11_icon_size WINDOW_ID\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || id == 0) {
        std::fprintf(stderr, "x11_icon_size: bad window id: %s\n", argv[1]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("x11_icon_size: cannot open the display\n", stderr);
        return 1;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Only the first two values: the width and height of the first icon.
    const int r = XGetWindowProperty(d, static_cast<Window>(id), XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False,
                                     AnyPropertyType, &type, &format, &items, &after, &data);
    int status = 1;
    if (r == Success && format == 32 && items == 2) {
        // Format-32 properties come as longs, whatever their size.
        const long* v = reinterpret_cast<const long*>(data);
        std::printf("%ld %ld\n", v[0], v[1]);
        status = 0;
    } else {
        std::fprintf(stderr, "x11_icon_size: window %s has no icon\n", argv[1]);
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return status;
}
