// x11_pixels: prints the colours at points of an X window as RRGGBB, one
// word per point on one line, in the order given. It reads only those
// pixels, in a few milliseconds, where a screenshot and its conversion take
// a large part of a second: fast enough to time what a click shows.
//
//   x11_pixels WINDOW_ID X Y [X Y...]
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool number(const char* text, unsigned long* value) {
    char* end = nullptr;
    *value = std::strtoul(text, &end, 0);
    return end && end != text && *end == '\0';
}

// A channel of a pixel, scaled to 8 bits whatever the visual's depth.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long id = 0;
    if (argc < 4 || argc % 2 != 0 || !number(argv[1], &id) || id == 0) {
        std::fputs("usage: x11_pixels WINDOW_ID X Y [X Y...]\n", stderr);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("x11_pixels: cannot open the display\n", stderr);
        return 1;
    }
    int status = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        unsigned long x = 0, y = 0;
        if (!number(argv[i], &x) || !number(argv[i + 1], &y)) {
            std::fprintf(stderr, "x11_pixels: bad point %s %s\n", argv[i], argv[i + 1]);
            status = 2;
            break;
        }
        XImage* image =
            XGetImage(d, static_cast<Window>(id), static_cast<int>(x), static_cast<int>(y), 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            std::fprintf(stderr, "x11_pixels: cannot read %lu,%lu of window %s\n", x, y, argv[1]);
            status = 1;
            break;
        }
        const unsigned long p = XGetPixel(image, 0, 0);
        std::printf("%s%02X%02X%02X", i > 2 ? " " : "", channel(p, image->red_mask), channel(p, image->green_mask),
                    channel(p, image->blue_mask));
        XDestroyImage(image);
    }
    std::putchar('\n');
    XCloseDisplay(d);
    return status;
}
