// One line on standard output, flushed at once: the showcase's lines are
// read by the GUI tests while it runs.
#pragma once

#include <cstdio>

inline void say(const char* fmt, auto... args) {
    std::printf(fmt, args...);
    std::putchar('\n');
    std::fflush(stdout);
}
