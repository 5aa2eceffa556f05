// The process's CPU time from GetProcessTimes (100 ns units).
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "cpu_time.h"

double cpuMs() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& f) {
        // Widen before shifting: a 32-bit DWORD shifted by 32 would be undefined.
        return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    // 10,000 ticks make a millisecond: 25,000 kernel plus 5,000 user ticks give 3.0.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e4;
}
