/*
 * Converts between clock instants and the journal's text, both ways. Writing goes through localTm,
 * which gives the local calendar fields and the UTC offset. Reading takes fixed columns with
 * digits, checks the date and the range, and only then makes a time point. A record's time carries
 * its own offset and so reads the same in any zone, while dayStart depends on the zone of the
 * process.
 */
#include "journal/local_time.h"

#include <cstdio>
#include <ctime>

#include "base/local_clock.h"

namespace tarnlink::journal {
namespace {

// The local time of t and its offset from UTC in seconds.
std::tm localTm(Clock::time_point t, long* offset = nullptr) {
    // Rounds down, not towards zero: half a second before 1970 is second -1, which agrees with the
    // milliseconds recordTime takes from the same floor.
    const std::time_t secs = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    localTime(secs, tm);
    if (offset != nullptr) *offset = utcOffsetOf(secs, tm);
    return tm;
}

// Digits at text[at, at+n) as a number, or -1.
int digits(std::string_view text, std::size_t at, std::size_t n) {
    // Tested before any character is read, so callers may ask for columns beyond a short text and
    // get -1.
    if (at + n > text.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int y, unsigned m, unsigned d) {
    const std::chrono::sys_days days = std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d};
    return days.time_since_epoch().count();
}

// Whether seconds since the epoch fit the clock (about 1678 to 2262 with
// nanoseconds), with a year to spare for the days readers add and take.
bool representable(long long secs) {
    // Compared in whole seconds, since converting a far date to the clock's finer ticks first
    // could overflow.
    constexpr long long LIMIT =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 366LL * 86400;
    return secs > -LIMIT && secs < LIMIT;
}

// Knows month lengths and leap years: February 29 passes in 2028, not in 2026.
bool validDate(int y, int m, int d) {
    return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                       std::chrono::day{static_cast<unsigned>(d)}}
        .ok();
}

}  // namespace

std::string recordTime(Clock::time_point t) {
    long off = 0;
    const std::tm tm = localTm(t, &off);
    // Measured from the floor, so it is 0 to 999 before 1970 too.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::floor<std::chrono::seconds>(t));
    // The sign is printed apart from the digits: -5400 seconds gives '-', 5400 / 3600 = 1 and 1800
    // / 60 = 30, so "-01:30".
    const long offAbs = off < 0 ? -off : off;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms.count()),
                  off < 0 ? '-' : '+', offAbs / 3600, offAbs % 3600 / 60);
    return text;
}

std::string localDay(Clock::time_point t) {
    const std::tm tm = localTm(t);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

std::optional<Clock::time_point> parseRecordTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.mmm](+|-)HH:MM
    const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // Must come before the separators are looked at: seconds that were read prove at least 19
    // characters, which makes the fixed indexes valid.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    // Second 60, a leap second, is let through and counts as the first second of the next minute.
    if (!validDate(y, mo, d) || h > 23 || mi > 59 || s > 60) return std::nullopt;
    std::size_t at = 19;
    int ms = 0;
    if (at < text.size() && text[at] == '.') {
        ms = digits(text, at + 1, 3);
        if (ms < 0) return std::nullopt;
        at += 4;
    }
    // Exactly six characters must remain, which rules out trailing text and keeps the indexes
    // inside it.
    if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') || text[at + 3] != ':') return std::nullopt;
    const int oh = digits(text, at + 1, 2), om = digits(text, at + 4, 2);
    if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
    const long long offset = (oh * 3600LL + om * 60LL) * (text[at] == '-' ? -1 : 1);
    // Local time less its offset is UTC: 10:04:09 at +01:00 is 09:04:09.
    const long long secs = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400LL +
                           h * 3600LL + mi * 60LL + s - offset;
    if (!representable(secs)) return std::nullopt;
    return Clock::time_point(std::chrono::seconds(secs)) + std::chrono::milliseconds(ms);
}

std::optional<Clock::time_point> dayStart(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    const int y = digits(day, 0, 4), m = digits(day, 5, 2), d = digits(day, 8, 2);
    if (y < 0 || m < 0 || d < 0 || !validDate(y, m, d)) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // Negative lets mktime find out whether summer time holds on that day; 0 would shift midnight
    // by an hour in summer.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || !representable(t)) return std::nullopt;
    return Clock::from_time_t(t);
}

}  // namespace tarnlink::journal
