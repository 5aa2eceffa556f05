// Sets the process's time zone for one test and restores it afterwards.
// POSIX zone strings need no tz database on the machine.
//
// On Windows the C runtime takes from TZ only a zone's name, its offset and
// whether it has summer time, which it then keeps by the United States' rules
// (and under Wine by none once the system's zone has been read): the zone is
// set to its standard time alone, and tests skip the instants where that is
// not the zone's time (zoneFollowed): summer time, and every instant of a
// zone whose name is not letters (Lord Howe's).
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "posix_env.h"

namespace tarnlink::test {

constexpr const char* ZONE_UTC = "UTC0";
constexpr const char* ZONE_BERLIN = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* ZONE_NEW_YORK = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* ZONE_LORD_HOWE = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0";  // half-hour DST shift

// Whether the local time of `zone` at t is as the POSIX rules say.
inline bool zoneFollowed(const char* zone, std::time_t t) {
#ifdef _WIN32
    if (zone[0] == '<') return false;
    if (std::string(zone).find(',') == std::string::npos) return true;  // no summer time
    // December to February: standard time north of the equator by every rule.
    std::tm utc{};
    gmtime_s(&utc, &t);
    return utc.tm_mon == 11 || utc.tm_mon <= 1;
#else
    (void)zone;
    (void)t;
    return true;
#endif
}

class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
#ifdef _WIN32
        // The name and the offset: "CET-1" of "CET-1CEST,M3.5.0,M10.5.0/3".
        const std::string name(zone);
        const std::size_t offset = name.find_first_of("+-0123456789");
        const std::size_t end = name.find_first_not_of("+-0123456789:", offset);
        ::setenv("TZ", name.substr(0, end).c_str(), 1);
#else
        ::setenv("TZ", zone, 1);
#endif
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
#ifdef _WIN32
    localtime_s(&tm, &t);
    return static_cast<long>(_mkgmtime(&tm) - t);
#else
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
#endif
}

}  // namespace tarnlink::test
