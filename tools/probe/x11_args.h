// The start both X helpers share: one window id argument and the display.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

// Reads WINDOW_ID from argv and opens the display. Returns 0 with *d and *id
// set, or the exit status after printing why not.
inline int openWindowArg(int argc, char** argv, const char* tool, Display** d, Window* id) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID\n", tool);
        return 2;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || value == 0) {
        std::fprintf(stderr, "%s: bad window id: %s\n", tool, argv[1]);
        return 2;
    }
    *d = XOpenDisplay(nullptr);
    if (!*d) {
        std::fprintf(stderr, "%s: cannot open the display\n", tool);
        return 1;
    }
    *id = static_cast<Window>(value);
    return 0;
}
