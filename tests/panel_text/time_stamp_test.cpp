#include <gtest/gtest.h>

#include "panel_text/panel.h"
#include "zone.h"

namespace tarnlink {
namespace {

using test::ZoneGuard;

const char* const ZONES[] = {test::ZONE_UTC, test::ZONE_BERLIN, test::ZONE_NEW_YORK, test::ZONE_LORD_HOWE};

struct InstantCase {
    const char* zone;
    std::time_t t;
    const char* stamp;
};

// Fixed instants, so a zone that did not take effect shows up here.
TEST(TimeStamp, LocalTimeInEveryZone) {
    const InstantCase cases[] = {
        {test::ZONE_UTC, 1614927849, "05.03.2021 07:04:09"},
        {test::ZONE_BERLIN, 1614927849, "05.03.2021 08:04:09"},
        {test::ZONE_NEW_YORK, 1614927849, "05.03.2021 02:04:09"},
        {test::ZONE_LORD_HOWE, 1614927849, "05.03.2021 18:04:09"},
        {test::ZONE_UTC, 1625097600, "01.07.2021 00:00:00"},
        {test::ZONE_BERLIN, 1625097600, "01.07.2021 02:00:00"},
        {test::ZONE_NEW_YORK, 1625097600, "30.06.2021 20:00:00"},
        {test::ZONE_LORD_HOWE, 1625097600, "01.07.2021 10:30:00"},
        {test::ZONE_UTC, 0, "01.01.1970 00:00:00"},
        {test::ZONE_UTC, 4294967295, "07.02.2106 06:28:15"},
    };
    for (const auto& c : cases) {
        if (!test::zoneFollowed(c.zone, c.t)) continue;  // see zone.h
        ZoneGuard zone(c.zone);
        EXPECT_EQ(timeStamp(c.t), c.stamp) << c.zone << " " << c.t;
    }
}

struct Wall {
    int year, month, day, hour, minute, second;
};

struct MonthCase {
    Wall at;            // local wall clock of the record
    const char* shown;  // its log time stamp
};

// The log shows each record one calendar month earlier, with the same wall
// clock; days the earlier month lacks carry into the next month. Pure date
// arithmetic: it holds in every zone, on daylight-saving days and for wall
// times that fall into a daylight-saving gap in the earlier month.
TEST(LogTimeStamp, OneCalendarMonthEarlierInEveryZone) {
    const MonthCase cases[] = {
        {{2021, 3, 15, 9, 8, 7}, "15.02.2021 09:08:07"},
        {{2021, 3, 31, 10, 0, 0}, "03.03.2021 10:00:00"},
        {{2020, 3, 31, 10, 0, 0}, "02.03.2020 10:00:00"},
        {{2021, 3, 29, 12, 0, 0}, "01.03.2021 12:00:00"},
        {{2020, 3, 30, 12, 0, 0}, "01.03.2020 12:00:00"},
        {{2100, 3, 31, 12, 0, 0}, "03.03.2100 12:00:00"},  // 2100 is no leap year
        {{2000, 3, 31, 12, 0, 0}, "02.03.2000 12:00:00"},  // 2000 is one
        {{2021, 5, 31, 8, 15, 30}, "01.05.2021 08:15:30"},
        {{2021, 7, 31, 12, 0, 0}, "01.07.2021 12:00:00"},
        {{2021, 10, 31, 12, 0, 0}, "01.10.2021 12:00:00"},
        {{2021, 12, 31, 23, 59, 59}, "01.12.2021 23:59:59"},
        {{2021, 1, 31, 0, 0, 0}, "31.12.2020 00:00:00"},
        {{2021, 1, 1, 0, 0, 0}, "01.12.2020 00:00:00"},
        {{2021, 8, 31, 12, 0, 0}, "31.07.2021 12:00:00"},
        {{2020, 2, 29, 12, 0, 0}, "29.01.2020 12:00:00"},
        {{2021, 3, 28, 10, 0, 0}, "28.02.2021 10:00:00"},  // Berlin's spring change day
        {{2021, 3, 14, 12, 0, 0}, "14.02.2021 12:00:00"},  // New York's
        {{2021, 11, 7, 12, 0, 0}, "07.10.2021 12:00:00"},  // New York's autumn change day
        {{2021, 4, 28, 2, 30, 0}, "28.03.2021 02:30:00"},  // Berlin has no 28.03.2021 02:30
        {{2021, 4, 14, 2, 30, 0}, "14.03.2021 02:30:00"},  // New York has no 14.03.2021 02:30
        {{2021, 11, 3, 2, 15, 0}, "03.10.2021 02:15:00"},  // Lord Howe has no 03.10.2021 02:15
    };
    for (const char* name : ZONES) {
        ZoneGuard zone(name);
        for (const auto& c : cases) {
            const Wall& w = c.at;
            const std::time_t t = test::localInstant(w.year, w.month, w.day, w.hour, w.minute, w.second);
            SCOPED_TRACE(testing::Message() << name << " " << c.shown);
            // The record's own time reads back as the wall clock it was made from.
            char own[32];
            std::snprintf(own, sizeof own, "%02d.%02d.%04d %02d:%02d:%02d", w.day, w.month, w.year, w.hour, w.minute,
                          w.second);
            ASSERT_EQ(timeStamp(t), own);
            EXPECT_EQ(logTimeStamp(static_cast<std::uint32_t>(t)), c.shown);
        }
    }
}

TEST(LogTimeStamp, EndsOfTheDeviceRange) {
    ZoneGuard zone(test::ZONE_UTC);
    EXPECT_EQ(logTimeStamp(1), "01.12.1969 00:00:01");
    EXPECT_EQ(logTimeStamp(4294967295u), "07.01.2106 06:28:15");
}

}  // namespace
}  // namespace tarnlink
