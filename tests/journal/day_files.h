// A journal folder in a test: day files written line by line, with the
// devices and times the journal's tests share.
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "journal/record.h"
#include "scratch_dir.h"
#include "zone.h"

namespace tarnlink::journal {

class DayFilesTest : public testing::Test {
protected:
    test::ZoneGuard zone{test::ZONE_BERLIN};
    test::ScratchDir dir;
    Source source{"tarnlink", 10, "1010101010101010"};
    Device acm0{"/dev/ttyACM0", "A1"};
    Device acm1{"/dev/ttyACM1", std::nullopt};

    static Clock::time_point at(int day, int hour, int minute) {
        return Clock::from_time_t(test::localInstant(2026, 12, day, hour, minute, 0));
    }
    // Text as it stands at the end of the day's file.
    void append(const std::string& day, const std::string& text) {
        std::ofstream(dir.path() / (day + ".jsonl"), std::ios::binary | std::ios::app) << text;
    }
    // A record into the file of its day.
    void append(const Json& record) { append(record["time"].get<std::string>().substr(0, 10), lineOf(record)); }
};

}  // namespace tarnlink::journal
