// What is printed: the panel's lines, the JSON objects and the port list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "captured_stderr.h"
#include "panel_text/panel.h"
#include "tarnlink-cli/output.h"
#include "zone.h"

namespace tarnlink::cli {
namespace {

// Compares the output functions' results with literal text or parsed JSON for fixed reply bytes
// and one fixed instant. Local times depend on the process's time zone, so a test that prints a
// time holds a ZoneGuard while it calls the code. isoTime, replyLines, replyJson and jsonLine are
// checked on their return values. Printer writes to a FILE, so its tests hand it a Captured stream
// and read the text back afterwards.
constexpr std::time_t MARCH_5_2021_070409_UTC = 1614927849;

// What a Printer writes, captured in memory.
class Captured {
public:
    Captured() : file_(open_memstream(&data_, &size_)) {}
    ~Captured() {
        // Closing comes first because fclose still writes to the buffer and updates data_; the
        // buffer of open_memstream belongs to the caller, who must then free it.
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        // open_memstream brings data_ and size_ up to date on a flush or close, so without this
        // the string could miss the latest output or be built from a stale pointer.
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    // Declared after data_ and size_ because members are initialised in declaration order: both
    // must have their starting values before open_memstream is given their addresses.
    std::FILE* file_;
};

TEST(IsoTime, LocalTimeWithTheOffset) {
    // POSIX zone strings count the offset westwards, so "<+0530>-5:30" lies east of UTC: 07:04:09
    // becomes 12:34:09+05:30. The New York row covers a negative offset.
    const std::pair<const char*, const char*> cases[] = {
        {test::ZONE_UTC, "2021-03-05T07:04:09+00:00"},      {test::ZONE_BERLIN, "2021-03-05T08:04:09+01:00"},
        {test::ZONE_NEW_YORK, "2021-03-05T02:04:09-05:00"}, {test::ZONE_LORD_HOWE, "2021-03-05T18:04:09+11:00"},
        {"<+0530>-5:30", "2021-03-05T12:34:09+05:30"},
    };
    for (const auto& [zone, want] : cases) {
        test::ZoneGuard guard(zone);
        EXPECT_EQ(isoTime(MARCH_5_2021_070409_UTC), want) << zone;
    }
}

TEST(ReplyLines, ThePanelsNonEmptyLines) {
    test::ZoneGuard zone(test::ZONE_UTC);
    // After 'L' come five-byte records: a little-endian Unix time and an event code. 58 58 64 60
    // is 0x60645858, 31 March 11:09:12 UTC, code 0 (Reset). The all-zero record gives no line, and
    // the March event, stored first, is printed after the February one.
    const Bytes log = {'L', 0x58, 0x58, 0x64, 0x60, 0, 0, 0, 0, 0, 0, 0x20, 0x90, 0x30, 0x60, 1};
    const std::pair<Bytes, std::vector<std::string>> cases[] = {
        {{'T', 0xA5, 0x0B}, {"05.03.2021 07:04:09:  25.1 C"}},
        {{'S'}, {"05.03.2021 07:04:09: Stop"}},
        {log, {" 20.01.2021 04:29:20: Power", " 03.03.2021 11:09:12: Reset"}},
        {{'U'}, {"05.03.2021 07:04:09: Alive"}},
        {{'L'}, {"The event log is empty"}},
        {{0x00}, {}},
    };
    // A message whose first byte is no known command, here 0x00, must give an empty list rather
    // than an error line.
    for (const auto& [msg, lines] : cases) EXPECT_EQ(replyLines(msg, MARCH_5_2021_070409_UTC), lines) << msg[0];
}

TEST(ReplyJson, TemperatureNumberOrNull) {
    test::ZoneGuard zone(test::ZONE_BERLIN);
    const nlohmann::json room = replyJson("/dev/ttyACM0", {'T', 0xA5, 0x0B}, MARCH_5_2021_070409_UTC);
    // A5 0B is little-endian 0x0BA5 = 2981, and (2981 - 2730) / 10 gives 25.1. The comparison of
    // doubles is exact, so the result must be the double nearest 25.1; 298.1 - 273 in binary would
    // miss it by a tiny remainder.
    EXPECT_EQ(room, nlohmann::json::parse(R"({"port":"/dev/ttyACM0","time":"2021-03-05T08:04:09+01:00",
        "command":"temp","lines":["05.03.2021 08:04:09:  25.1 C"],"celsius":25.1,"raw":2981})"));
    // A9 0A is 2729, one step below 2730, which would come out as -0.1. Such a reading has no
    // temperature in JSON and "--" in the line, yet the raw number is kept.
    const nlohmann::json cold = replyJson("/dev/ttyACM0", {'T', 0xA9, 0x0A}, MARCH_5_2021_070409_UTC);
    EXPECT_TRUE(cold["celsius"].is_null());
    EXPECT_EQ(cold["raw"], 2729);
    EXPECT_EQ(cold["lines"][0], "05.03.2021 08:04:09: --");
    // With one data byte the 16-bit value can't be formed, so raw is null too, unlike the case
    // above.
    const nlohmann::json shortPayload = replyJson("/dev/ttyACM0", {'T', 0xA5}, MARCH_5_2021_070409_UTC);
    EXPECT_TRUE(shortPayload["celsius"].is_null());
    EXPECT_TRUE(shortPayload["raw"].is_null());
}

TEST(ReplyJson, LogEventsUnshiftedAndAsShown) {
    test::ZoneGuard zone(test::ZONE_BERLIN);
    // 31.03.2021 10:00:00 +02:00 (shown on 3 March) and 20.02.2021 09:30:00 +01:00.
    const Bytes msg = {'L', 0x00, 0x2C, 0x64, 0x60, 0x00, 0x88, 0xC8, 0x30, 0x60, 0x01};
    // "time" and "ts" hold the true moment, while "shown" keeps the panel's month, one too low. 31
    // March becomes 31 February, which rolls over to 3 March because February 2021 has 28 days.
    // Events are ordered by time, not by their place in the message.
    const nlohmann::json j = replyJson("/dev/ttyACM0", msg, MARCH_5_2021_070409_UTC);
    EXPECT_EQ(j["command"], "log");
    EXPECT_EQ(j["events"], nlohmann::json::parse(R"([
        {"ts":1613809800,"time":"2021-02-20T09:30:00+01:00","shown":" 20.01.2021 09:30:00: Power","event":"Power","value":1},
        {"ts":1617177600,"time":"2021-03-31T10:00:00+02:00","shown":" 03.03.2021 10:00:00: Reset","event":"Reset","value":0}
    ])"));
    EXPECT_EQ(j["lines"], nlohmann::json::array({" 20.01.2021 09:30:00: Power", " 03.03.2021 10:00:00: Reset"}));
}

TEST(Printer, ResetAndPowerSayWhetherAnswered) {
    test::ZoneGuard zone(test::ZONE_UTC);
    Captured out;
    Printer printer(out.file(), true);
    printer.reply("/dev/ttyACM0", {'R'}, MARCH_5_2021_070409_UTC);
    // Capture begins after the answered reply, so the text checked below comes from
    // goneBeforeAnswer alone. That call reports twice: a sentence on stderr and an object in the
    // JSON output.
    test::captureStderr();
    printer.goneBeforeAnswer("/dev/ttyACM0", "power", "the device hung up", MARCH_5_2021_070409_UTC);
    EXPECT_EQ(test::capturedStderr(), "/dev/ttyACM0 went away before the device answered: the device hung up\n");
    // Compared as text, not parsed, to pin the form scripts read: one object to a line, a newline
    // after each, and keys in alphabetical order, as nlohmann::json stores them.
    EXPECT_EQ(out.text(), R"({"answered":true,"command":"reset","lines":["05.03.2021 07:04:09: Reset test"],)"
                          R"("port":"/dev/ttyACM0","time":"2021-03-05T07:04:09+00:00"})"
                          "\n"
                          R"({"answered":false,"command":"power",)"
                          R"("error":"/dev/ttyACM0 went away before the device answered: the device hung up",)"
                          R"("gone":"the device hung up","port":"/dev/ttyACM0","reason":"gone",)"
                          R"("time":"2021-03-05T07:04:09+00:00"})"
                          "\n");
}

TEST(Printer, PortsAsTextAndJson) {
    test::ZoneGuard zone(test::ZONE_UTC);
    const std::vector<serial::PortInfo> ports = {{"/dev/ttyS0", false, "0000", "0000", ""},
                                                 {"/dev/ttyACM0", true, "0483", "A26A", "K4-0007"},
                                                 {"/dev/ttyUSB0", true, "0403", "6001", ""}};
    struct Case {
        bool json, all;
        std::string text;
    };
    // Without `all`, just the port with the KOLT-4's USB ids is listed. The text form leaves out
    // the serial part when the number is empty, and the JSON form sets "port" to null because no
    // single port is meant.
    const Case cases[] = {
        {false, false, "/dev/ttyACM0\n"},
        {false, true,
         "/dev/ttyS0  not USB\n/dev/ttyACM0  USB 0483:A26A  serial K4-0007  KOLT-4\n"
         "/dev/ttyUSB0  USB 0403:6001\n"},
        {true, false,
         R"({"command":"list","port":null,"ports":[{"kolt4":true,"path":"/dev/ttyACM0",)"
         R"("product":"A26A","serial":"K4-0007","usb":true,"vendor":"0483"}],)"
         R"("time":"2021-03-05T07:04:09+00:00"})"
         "\n"},
    };
    for (const Case& c : cases) {
        Captured out;
        Printer(out.file(), c.json).ports(ports, c.all, MARCH_5_2021_070409_UTC);
        EXPECT_EQ(out.text(), c.text) << c.json << c.all;
    }
    Captured all;
    Printer(all.file(), true).ports(ports, true, MARCH_5_2021_070409_UTC);
    const nlohmann::json j = nlohmann::json::parse(all.text());
    // Must stop the test on a wrong size: indexing a const json array past its end is undefined
    // behaviour, not a failed expectation.
    ASSERT_EQ(j["ports"].size(), 3u);
    EXPECT_EQ(j["ports"][0]["usb"], false);
    EXPECT_EQ(j["ports"][2]["vendor"], "0403");
}

// Any bytes from a path, a serial number or the device, in keys and values
// at any depth, leave as valid UTF-8: one U+FFFD for each bad byte.
TEST(JsonLine, BadBytesBecomeReplacementCharacters) {
    // The cases are a lone bad byte in a value, a three-byte sequence cut short after two bytes in
    // a nested value, a bad byte in a key, and a valid two-byte letter that must pass unchanged.
    // The cut sequence e2 82 counts as two bad bytes, so it becomes two replacement characters.
    const nlohmann::json j = {
        {"port", "/dev/kolt\xff"}, {"ports", {{{"serial", "K4\xe2\x82"}}}}, {"k\xc0", 1}, {"lines", {"\xce\xba ok"}}};
    EXPECT_EQ(jsonLine(j),
              "{\"k\xef\xbf\xbd\":1,\"lines\":[\"\xce\xba ok\"],\"port\":\"/dev/kolt\xef\xbf\xbd\","
              "\"ports\":[{\"serial\":\"K4\xef\xbf\xbd\xef\xbf\xbd\"}]}");
}

}  // namespace
}  // namespace tarnlink::cli
