// Sets the process's time zone for one test and restores it afterwards.
// POSIX zone strings need no tz database on the machine.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tarnlink::test {

constexpr const char* ZONE_UTC = "UTC0";
constexpr const char* ZONE_BERLIN = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* ZONE_NEW_YORK = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* ZONE_LORD_HOWE = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0";  // half-hour DST shift

class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::optional<std::string> saved_;
};

// The instant at which the local wall clock shows the given time (not one in a
// daylight-saving gap or overlap).
inline std::time_t localInstant(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// UTC offset in seconds the current zone has at instant t.
inline long utcOffset(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

}  // namespace tarnlink::test
