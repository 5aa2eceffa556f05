// Time stamps of the panel texts, in the computer's local time zone.
#include <cstdio>
#include <ctime>

#include "base/local_clock.h"
#include "panel_text/panel.h"

namespace tarnlink {

namespace {

struct WallClock {
    int year = 0, month = 0, day = 0;  // month 1..12
    int hour = 0, minute = 0, second = 0;
};

bool localWallClock(std::time_t t, WallClock& out) {
    // The local time alone may keep a zone read earlier; follow the computer's.
    tzset();
    std::tm tm{};
    if (!localTime(t, tm)) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

std::string format(const WallClock& w) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", w.day, w.month, w.year, w.hour, w.minute,
                  w.second);
    return text;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The same wall-clock date and time one calendar month earlier; a day the
// earlier month lacks carries into the month after it (31.03 -> 03.03).
// Pure date arithmetic, so neither the zone nor daylight saving moves it.
WallClock monthEarlier(WallClock w) {
    if (--w.month == 0) {
        w.month = 12;
        --w.year;
    }
    const int dim = daysIn(w.year, w.month);
    if (w.day > dim) {
        w.day -= dim;
        ++w.month;  // cannot pass December: the month was just lowered
    }
    return w;
}

// Keeps a panel line 19 characters wide when the C library cannot place t.
const char* const UNKNOWN_STAMP = "--.--.---- --:--:--";

}  // namespace

std::string timeStamp(std::time_t t) {
    WallClock w;
    return localWallClock(t, w) ? format(w) : UNKNOWN_STAMP;
}

std::string logTimeStamp(std::uint32_t ts) {
    WallClock w;
    return localWallClock(static_cast<std::time_t>(ts), w) ? format(monthEarlier(w)) : UNKNOWN_STAMP;
}

}  // namespace tarnlink
