// x11_icon_size: prints the size of each icon an X window carries in its
// _NET_WM_ICON property, one "WIDTH HEIGHT" line per icon in the property's
// order, or fails when it has none. Tools such as xprop do not show a
// property this large.
//
//   x11_icon_size WINDOW_ID
#include "x11_args.h"

int main(int argc, char** argv) {
    Display* d = nullptr;
    Window id = 0;
    if (const int status = openWindowArg(argc, argv, "x11_icon_size", &d, &id)) return status;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The whole property: each icon is its width, its height and its pixels.
    const int r = XGetWindowProperty(d, id, XInternAtom(d, "_NET_WM_ICON", False), 0, 1L << 26, False, AnyPropertyType,
                                     &type, &format, &items, &after, &data);
    int status = 1;
    if (r == Success && format == 32 && items >= 2) {
        // Format-32 properties come as longs, whatever their size.
        const long* v = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i + 2 <= items;) {
            const long w = v[i], h = v[i + 1];
            if (w <= 0 || h <= 0) break;
            std::printf("%ld %ld\n", w, h);
            i += 2 + static_cast<unsigned long>(w * h);
        }
        status = 0;
    } else {
        std::fprintf(stderr, "x11_icon_size: window %s has no icon\n", argv[1]);
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return status;
}
