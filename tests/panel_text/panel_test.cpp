/*
 * Checks the texts that device replies become on a panel of twelve lines. Payload bytes go into
 * the show functions, and the result is compared whole or split at its line breaks. The log
 * helpers build payloads of 5-byte records, which the log tests and the reply test share. The
 * expected stamps are in UTC, so the tests depend on the fixture that fixes the zone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "panel_text/panel.h"
#include "zone.h"

namespace tarnlink {
namespace {

constexpr std::time_t MARCH_5_2021_070409_UTC = 1614927849;
// Twelve lines have eleven breaks between them, so a text with just its first line filled ends in
// these.
const std::string ELEVEN_BREAKS(11, '\n');

// Starts with one line, so n breaks give n + 1 lines and empty lines at the end are kept; the
// twelve-line checks rely on that.
std::vector<std::string> linesOf(const PanelText& text) {
    std::vector<std::string> lines(1);
    for (const char ch : text) {
        if (ch == '\n') lines.emplace_back();
        else lines.back() += ch;
    }
    return lines;
}

// Panel texts read the local zone; these tests pin it to UTC.
class Panel : public testing::Test {
protected:
    // A member, so the zone is set before a test body runs and held until it ends.
    test::ZoneGuard zone{test::ZONE_UTC};
};

TEST_F(Panel, ShowStrFillsTheFirstLine) {
    EXPECT_EQ(showStr("Stop", MARCH_5_2021_070409_UTC), "05.03.2021 07:04:09: Stop" + ELEVEN_BREAKS);
    EXPECT_EQ(showStr("", MARCH_5_2021_070409_UTC), "05.03.2021 07:04:09: " + ELEVEN_BREAKS);
}

TEST_F(Panel, ATestSentSaysSoAndThatTheDeviceRestarts) {
    for (const char* test : {"Reset test", "Power test"}) {
        const std::vector<std::string> lines = linesOf(showTestSent(test, MARCH_5_2021_070409_UTC));
        // Stops here when the count is off, because begin() + 2 below needs at least two lines.
        ASSERT_EQ(lines.size(), 12u) << test;
        EXPECT_EQ(lines[0], "05.03.2021 07:04:09: " + std::string(test) + " sent");
        EXPECT_EQ(lines[1], "The device restarts.");
        EXPECT_TRUE(std::all_of(lines.begin() + 2, lines.end(), [](const std::string& l) { return l.empty(); }));
    }
}

TEST_F(Panel, PanelFromAlwaysGivesTwelveLines) {
    const std::vector<std::string> thirteen(13, "x");
    // A thirteenth line is cut, and a break inside a line becomes a space, since it would
    // otherwise add a line of its own.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{}, std::vector<std::string>(12)},
        {{"a", "b"}, {"a", "b", "", "", "", "", "", "", "", "", "", ""}},
        {thirteen, std::vector<std::string>(12, "x")},
        {{"two\nlines"}, {"two lines", "", "", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(linesOf(panelFrom(in)), want);
}

struct TempCase {
    const char* name;
    // The raw value, low byte first, in tenths of a degree from 2730: A5 0B is 0x0BA5 = 2981, and
    // (2981 - 2730) / 10 = 25.1.
    std::vector<std::uint8_t> payload;
    const char* shown;  // after "<time stamp>: "
};

void PrintTo(const TempCase& c, std::ostream* os) { *os << c.name; }

class ShowTemp : public Panel, public testing::WithParamInterface<TempCase> {};

TEST_P(ShowTemp, FirstLineIsStampAndReading) {
    EXPECT_EQ(showTemp(GetParam().payload, MARCH_5_2021_070409_UTC),
              std::string("05.03.2021 07:04:09: ") + GetParam().shown + ELEVEN_BREAKS);
}

// The number behind the text, absent exactly where the panel shows "--".
TEST_P(ShowTemp, CelsiusIsTheShownNumber) {
    const std::optional<double> celsius = celsiusOf(GetParam().payload);
    ASSERT_EQ(celsius.has_value(), std::string(GetParam().shown) != "--");
    if (!celsius) return;
    char text[32];
    // The width of 5 gives the padding the panel has: 25.1 becomes " 25.1".
    std::snprintf(text, sizeof text, "%5.1f C", *celsius);
    EXPECT_STREQ(text, GetParam().shown);
}

// The ends of the range lie side by side: 3979 gives 124.9 and 3980, which would be 125.0, is
// "--"; 2730 gives 0.0 and 2729 is "--". Bytes after the second change nothing, and fewer than two
// give no reading.
INSTANTIATE_TEST_SUITE_P(Readings, ShowTemp,
                         testing::Values(TempCase{"Room", {0xA5, 0x0B}, " 25.1 C"},       // 2981
                                         TempCase{"Zero", {0xAA, 0x0A}, "  0.0 C"},       // 2730
                                         TempCase{"Highest", {0x8B, 0x0F}, "124.9 C"},    // 3979
                                         TempCase{"TooHot", {0x8C, 0x0F}, "--"},          // 3980
                                         TempCase{"BelowZeroWraps", {0xA9, 0x0A}, "--"},  // 2729
                                         TempCase{"RawZero", {0x00, 0x00}, "--"},
                                         TempCase{"RawMax", {0xFF, 0xFF}, "--"},
                                         TempCase{"ExtraBytesIgnored", {0xA5, 0x0B, 0x99}, " 25.1 C"},
                                         TempCase{"NoPayload", {}, "--"}, TempCase{"OneByte", {0xA5}, "--"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One 5-byte log record.
void addRecord(std::vector<std::uint8_t>& msg, std::uint32_t ts, std::uint8_t value) {
    // The time stamp goes first, low byte first, then the value byte.
    for (int shift = 0; shift < 32; shift += 8) msg.push_back(static_cast<std::uint8_t>(ts >> shift));
    msg.push_back(value);
}

struct LogCase {
    const char* name;
    std::vector<std::uint8_t> payload;
    std::vector<std::string> lines;  // the non-empty lines, from the top
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> records(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> list) {
    std::vector<std::uint8_t> msg;
    for (const auto& [ts, value] : list) addRecord(msg, ts, value);
    return msg;
}

// Fewer than five extra bytes make no whole record, so the log has to ignore them.
std::vector<std::uint8_t> withTail(std::vector<std::uint8_t> msg, std::size_t extra) {
    msg.insert(msg.end(), extra, 0x5A);
    return msg;
}

// Records one hour apart from 15.01.2021 08:00:00 UTC, shown in December 2020.
std::vector<std::uint8_t> hourly(int count) {
    std::vector<std::uint8_t> msg;
    // Newest first, so the log must sort them to get the order of hourlyLines().
    for (int i = count - 1; i >= 0; --i) addRecord(msg, 1610697600u + 3600u * static_cast<std::uint32_t>(i), 1);
    return msg;
}

// Lines for the hours from "from" up to but not including "to". The hour 8 + h is printed without
// a carry into the next day, so "to" may be 16 at most.
std::vector<std::string> hourlyLines(int from, int to) {
    std::vector<std::string> lines;
    for (int h = from; h < to; ++h) {
        char line[64];
        std::snprintf(line, sizeof line, " 15.12.2020 %02d:00:00: Power", 8 + h);
        lines.emplace_back(line);
    }
    return lines;
}

class ShowLog : public Panel, public testing::WithParamInterface<LogCase> {};

TEST_P(ShowLog, OneLinePerEventOldestFirst) {
    std::vector<std::string> want = GetParam().lines;
    want.resize(12);
    EXPECT_EQ(linesOf(showLog(GetParam().payload)), want);
}

// A stamp of 0 marks an empty slot whatever its value. The lines show the month before the stamp's
// own: 1613813400 is 20.02.2021 and shows 20.01., while 1617184800 is 31.03.2021 and the 31st of
// February rolls over to 03.03. In UnsignedOrder 0x80000000 would be negative as a signed number
// and sort first. Of hourly(15) the three oldest records go, which leaves hours 3 to 14.
INSTANTIATE_TEST_SUITE_P(
    Logs, ShowLog,
    testing::Values(
        LogCase{"AllSlotsEmpty", std::vector<std::uint8_t>(60, 0), {"The event log is empty"}},
        LogCase{"NoPayload", {}, {"The event log is empty"}},
        LogCase{"SortedByTime",
                records({{1617184800, 1}, {1613813400, 0}}),
                {" 20.01.2021 09:30:00: Reset", " 03.03.2021 10:00:00: Power"}},
        LogCase{"EmptySlotsSkipped", records({{0, 1}, {1613813400, 0}, {0, 0}}), {" 20.01.2021 09:30:00: Reset"}},
        LogCase{"UnknownValueKeepsItsNumber",
                records({{1613813400, 2}, {1617184800, 255}}),
                {" 20.01.2021 09:30:00: Unknown (2)", " 03.03.2021 10:00:00: Unknown (255)"}},
        LogCase{"CutOffLastRecordIgnored", withTail(records({{1613813400, 0}}), 4), {" 20.01.2021 09:30:00: Reset"}},
        LogCase{"ShorterThanOneRecord", withTail({}, 4), {"The event log is empty"}},
        LogCase{"UnsignedOrder",
                records({{0x80000000u, 0}, {0x7FFFFFFFu, 1}}),
                {" 19.12.2037 03:14:07: Power", " 19.12.2037 03:14:08: Reset"}},
        LogCase{"TwelveFit", hourly(12), hourlyLines(0, 12)},
        LogCase{"TheTwelveLatestOfMore", hourly(15), hourlyLines(3, 15)}),
    [](const auto& info) { return std::string(info.param.name); });

// The text each reply code puts on the panel, and the codes that put none.
TEST_F(Panel, ReplyPanelByCode) {
    const std::vector<std::uint8_t> log = records({{1617184800, 1}, {1613813400, 0}});
    std::vector<std::uint8_t> logReply{'L'};
    logReply.insert(logReply.end(), log.begin(), log.end());
    // The first byte picks the text and the rest is its payload: 'T' passes A5 0B on, and the byte
    // after 'P' does not show. The log text takes no time from the caller, as its records carry
    // theirs.
    const std::pair<std::vector<std::uint8_t>, std::optional<PanelText>> cases[] = {
        {{'E'}, showStr("Reinit", MARCH_5_2021_070409_UTC)},
        {{'P', 0x01}, showStr("Power test", MARCH_5_2021_070409_UTC)},
        {{'R'}, showStr("Reset test", MARCH_5_2021_070409_UTC)},
        {{'S'}, showStr("Stop", MARCH_5_2021_070409_UTC)},
        {{'T', 0xA5, 0x0B}, "05.03.2021 07:04:09:  25.1 C" + ELEVEN_BREAKS},
        {logReply, showLog(log)},
        {{'U'}, std::nullopt},
        {{'A'}, std::nullopt},
        {{0x00}, std::nullopt},
        {{}, std::nullopt},
    };
    // An empty reply has no first byte to print.
    for (const auto& [msg, want] : cases)
        EXPECT_EQ(replyPanel(msg, MARCH_5_2021_070409_UTC), want) << (msg.empty() ? 0 : msg[0]);
}

TEST_F(Panel, LogEventsAreTheShownLines) {
    // Out of order, with an empty slot and a cut-off tail, so the two events left show the sorting
    // and both kinds of skipping at once.
    const std::vector<std::uint8_t> msg = withTail(records({{1617184800, 1}, {0, 0}, {1613813400, 0}}), 3);
    const std::vector<logType> events = logEvents(msg);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].ts, 1613813400u);
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(logLine(events[0]), " 20.01.2021 09:30:00: Reset");
    EXPECT_EQ(logLine(events[1]), " 03.03.2021 10:00:00: Power");
    // The limit of twelve already holds for the events, not just for the text.
    EXPECT_EQ(logEvents(hourly(15)).size(), 12u);
}

// Whatever the payload, twelve lines: random payloads of every length up to
// a little over twelve records.
TEST_F(Panel, AnyPayloadGivesTwelveLines) {
    // A fixed seed gives the same payloads in each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    // 80 bytes are 16 records, past the 60 bytes that fill the panel.
    for (std::size_t size = 0; size <= 80; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint8_t> msg(size);
            for (auto& b : msg) b = static_cast<std::uint8_t>(rng());
            for (const PanelText& text : {showLog(msg), showTemp(msg)}) {
                ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << size;
            }
        }
    }
}

}  // namespace
}  // namespace tarnlink
