// The record format: times, the fields of each kind, text that is not UTF-8.
#include <regex>

#include <gtest/gtest.h>

#include "journal/folder.h"
#include "journal/record.h"
#include "journal/run_id.h"
#include "zone.h"

namespace tarnlink::journal {
namespace {

using namespace std::chrono_literals;

// A time_t holds whole seconds, so the milliseconds are added separately.
Clock::time_point at(std::time_t t, int ms = 0) { return Clock::from_time_t(t) + std::chrono::milliseconds(ms); }

TEST(RecordTimeTest, LocalTimeWithMillisecondsAndOffsetRoundTrips) {
    struct Case {
        const char* zone;
        const char* expected;
    };
    // The same wall clock time in each zone, so only the offset differs. In December Berlin and
    // New York are on standard time, while Lord Howe has summer time, hence +11:00.
    const Case cases[] = {
        {test::ZONE_UTC, "2026-12-15T10:04:09.007+00:00"},
        {test::ZONE_BERLIN, "2026-12-15T10:04:09.007+01:00"},
        {test::ZONE_NEW_YORK, "2026-12-15T10:04:09.007-05:00"},
        {test::ZONE_LORD_HOWE, "2026-12-15T10:04:09.007+11:00"},
    };
    for (const Case& c : cases) {
        test::ZoneGuard zone(c.zone);
        // Computed after the guard has set the zone, since the local time is turned into an
        // instant by that zone's rules. The 7 ms must come out padded as ".007".
        const Clock::time_point t = at(test::localInstant(2026, 12, 15, 10, 4, 9), 7);
        if (!test::zoneFollowed(c.zone, Clock::to_time_t(t))) continue;  // see zone.h
        EXPECT_EQ(recordTime(t), c.expected) << c.zone;
        EXPECT_EQ(localDay(t), "2026-12-15") << c.zone;
        // The way back must be exact to the millisecond.
        EXPECT_EQ(parseRecordTime(recordTime(t)), t) << c.zone;
    }
}

TEST(RecordTimeTest, ParsesOtherOffsetsAndRejectsMalformed) {
    // The fraction may be left out, and the offset is taken off: 10:04:09+01:00 is 09:04:09 UTC,
    // which is 1797325449 seconds after the epoch.
    EXPECT_EQ(parseRecordTime("2026-12-15T10:04:09+01:00"), at(1797325449));
    // The three-digit fraction is well formed; it is the "Z" in place of a numeric offset that is
    // refused.
    EXPECT_EQ(parseRecordTime("2026-12-15T09:04:09.500Z"), std::nullopt);
    // Near misses, each with its own defect: missing parts, a month or day that does not exist, a
    // one-digit fraction, a space for the "T", an offset without its colon, a trailing space.
    for (const char* bad : {"", "2026-12-15", "2026-13-15T10:04:09.000+00:00", "2026-02-30T10:04:09.000+00:00",
                            "2026-12-15T10:04:09.0+00:00", "2026-12-15 10:04:09.000+00:00",
                            "2026-12-15T10:04:09.000+0000", "2026-12-15T10:04:09.000+00:00 ",
                            // beyond what the clock holds
                            "7254-12-15T10:04:09.000+00:00", "0001-01-01T00:00:00.000+00:00"})
        EXPECT_EQ(parseRecordTime(bad), std::nullopt) << bad;
    EXPECT_EQ(dayStart("9999-12-31"), std::nullopt);
    // A far year that still fits is accepted, so the range check must not cut off too early.
    EXPECT_NE(parseRecordTime("2200-01-01T00:00:00.000+00:00"), std::nullopt);
}

TEST(FolderTest, DayFilesAndTheDefaultFolder) {
    EXPECT_EQ(dayFileName("2026-12-15"), "2026-12-15.jsonl");
    EXPECT_EQ(dayOfFile("2026-12-15.jsonl"), "2026-12-15");
    // The whole name has to match: a wrong ending, month 13, no date, a trailing character and an
    // empty stem are each refused.
    for (const char* other : {"2026-12-15.json", "2026-13-15.jsonl", "notes.jsonl", "2026-12-15.jsonl~", ".jsonl"})
        EXPECT_EQ(dayOfFile(other), std::nullopt) << other;

    const char* oldState = std::getenv("XDG_STATE_HOME");
    // Copied before the first setenv, which may invalidate the pointer getenv returned. After that
    // oldState serves only to tell whether the variable was set, which an empty copy could not
    // show.
    const std::string saved = oldState ? oldState : "";
#ifdef _WIN32
    const std::string root = "D:\\srv\\state";
    const std::filesystem::path byDefault = std::filesystem::path(std::getenv("LOCALAPPDATA")) / "tarnlink/journal";
#else
    const std::string root = "/srv/state";
    const std::filesystem::path byDefault =
        std::filesystem::path(std::getenv("HOME")) / ".local/state/tarnlink/journal";
#endif
    ::setenv("XDG_STATE_HOME", root.c_str(), 1);
    // An absolute XDG_STATE_HOME replaces the platform's default root.
    EXPECT_EQ(defaultFolder(), std::filesystem::path(root) / "tarnlink/journal");
    ::setenv("XDG_STATE_HOME", "relative/state", 1);  // invalid: the default holds
    EXPECT_EQ(defaultFolder(), byDefault);
    // Puts the environment back for the tests that follow in this process. The checks above are
    // EXPECTs, which carry on after a failure, so this is still reached.
    if (oldState) ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

class RecordTest : public testing::Test {
protected:
    // Must stay declared before t: members are initialised in order, and t's local time is worked
    // out in this zone.
    test::ZoneGuard zone{test::ZONE_BERLIN};
    Source source{"tarnlink-cli", 4242, "0123456789abcdef"};
    Device device{"/dev/ttyACM0", "KOLT4-0001"};
    Clock::time_point t = at(test::localInstant(2026, 12, 15, 10, 4, 9), 123);

    // Writes the record as a journal line and parses it back, so the tests check what a reader of
    // the file would get. The only newline must be the last character, because the journal is read
    // line by line.
    static nlohmann::json parsed(const Json& record) {
        const std::string line = lineOf(record);
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
        return nlohmann::json::parse(line);
    }
};

TEST_F(RecordTest, EveryKindCarriesItsFieldsInOneLine) {
    const std::vector<std::uint8_t> frame{0xC0, 0x54, 0xC0};
    const nlohmann::json sent = parsed(sentRecord(source, t, device, "temp", frame));
    // Compares the whole object, so an extra field fails as well as a missing one. Parsing loses
    // the order of the keys, which is why the raw line is checked next.
    EXPECT_EQ(sent, nlohmann::json::parse(R"({"time":"2026-12-15T10:04:09.123+01:00","program":"tarnlink-cli",
        "pid":4242,"run":"0123456789abcdef","port":"/dev/ttyACM0","serial":"KOLT4-0001","kind":"sent",
        "command":"temp","frame":"c054c0"})"));
    // The fields stand in this order, time first, for a reader of the file.
    EXPECT_EQ(lineOf(sentRecord(source, t, device, "temp", frame))
                  .rfind("{\"time\":\"2026-12-15T10:04:09.123+01:00\","
                         "\"program\":\"tarnlink-cli\",\"pid\":4242,"
                         "\"run\":\"0123456789abcdef\",",
                         0),
              0u);
    // A write that failed says why; the command never reached the device.
    const nlohmann::json failed = parsed(sentRecord(source, t, device, "reset", frame, "write timed out \xFF"));
    EXPECT_EQ(failed["command"], "reset");
    // The byte FF can never occur in UTF-8; it becomes U+FFFD, which is the three bytes EF BF BD.
    EXPECT_EQ(failed["error"], "write timed out \xEF\xBF\xBD");
    // A successful write has no "error" key at all, not a null one.
    EXPECT_FALSE(sent.contains("error"));
    // Records of a writer without a run id, as older versions wrote them.
    EXPECT_FALSE(parsed(sentRecord({"tarnlink", 7, ""}, t, device, "temp", frame)).contains("run"));

    // A temperature reply with a reading of 25.1, no events, and 12 ms as its delay.
    Reply temp{'T', "temp", frame, {"15.12.2026 10:04:09:  25.1 C"}, true, 25.1, std::nullopt, 12ms};
    const nlohmann::json r = parsed(replyRecord(source, t, {"/dev/ttyACM1", std::nullopt}, temp));
    EXPECT_EQ(r["kind"], "reply");
    // A device without a serial still gets the key, with null as its value.
    EXPECT_EQ(r["serial"], nullptr);
    // The code is written as a number: 'T' is 84.
    EXPECT_EQ(r["code"], 84);
    EXPECT_EQ(r["name"], "temp");
    EXPECT_EQ(r["lines"], nlohmann::json::array({"15.12.2026 10:04:09:  25.1 C"}));
    EXPECT_EQ(r["celsius"], 25.1);
    EXPECT_EQ(r["after_ms"], 12);
    EXPECT_FALSE(r.contains("events"));

    // A temperature reply without a reading. "celsius" must be present and null, which sets it
    // apart from replies that are not about temperature and lack the key.
    Reply hot{'T', "temp", frame, {"15.12.2026 10:04:09: --"}, true, std::nullopt, std::nullopt, std::nullopt};
    const nlohmann::json h = parsed(replyRecord(source, t, device, hot));
    EXPECT_TRUE(h.contains("celsius"));
    EXPECT_EQ(h["celsius"], nullptr);
    EXPECT_EQ(h["after_ms"], nullptr);

    // Not a temperature reply, so "celsius" is left out, while the events it carries are written
    // as they are.
    Reply log{'L',
              "log",
              frame,
              {" 15.11.2026 10:00:00: Reset"},
              false,
              std::nullopt,
              nlohmann::json::array({{{"event", "Reset"}, {"ts", 1797325200}}}),
              std::nullopt};
    const nlohmann::json l = parsed(replyRecord(source, t, device, log));
    EXPECT_EQ(l["events"][0]["event"], "Reset");
    EXPECT_FALSE(l.contains("celsius"));

    const nlohmann::json lost = parsed(linkRecord(source, t, device, LinkEvent::Lost, "the device hung up"));
    EXPECT_EQ(lost["kind"], "link");
    EXPECT_EQ(lost["event"], "lost");
    EXPECT_EQ(lost["cause"], "the device hung up");
    EXPECT_FALSE(lost.contains("frame"));
    // An empty cause is written as null, and the frame's bytes C0 54 C0 as lower-case hex.
    const nlohmann::json damaged = parsed(linkRecord(source, t, device, LinkEvent::DamagedFrame, {}, frame));
    EXPECT_EQ(damaged["event"], "damaged-frame");
    EXPECT_EQ(damaged["cause"], nullptr);
    EXPECT_EQ(damaged["frame"], "c054c0");

    // Counts lost records and belongs to no device, so the port is null.
    const nlohmann::json count = parsed(lostRecord(source, t, 7));
    EXPECT_EQ(count["kind"], "journal");
    EXPECT_EQ(count["event"], "lost");
    EXPECT_EQ(count["count"], 7);
    EXPECT_EQ(count["port"], nullptr);
}

TEST_F(RecordTest, TextThatIsNotUtf8IsKeptWithReplacementCharacters) {
    // Two kinds of bad text: FF is never valid, and C3 starts a two-byte character whose second
    // byte is missing. Each becomes one replacement character, and the text around it is kept.
    const Device odd{"/tmp/port\xFF", std::string("S\xC3")};
    const nlohmann::json r = parsed(linkRecord(source, t, odd, LinkEvent::OpenFailed, "no \xFE"));
    EXPECT_EQ(r["port"], "/tmp/port\xEF\xBF\xBD");
    EXPECT_EQ(r["serial"], "S\xEF\xBF\xBD");
    EXPECT_EQ(r["cause"], "no \xEF\xBF\xBD");
}

TEST(RunIdTest, SixteenHexDigitsFixedForTheProcess) {
    const std::string id = runId();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{16}"))) << id;
    EXPECT_EQ(runId(), id);
    // The same address means the id is handed out by reference to one lasting object, not made
    // anew on each call.
    EXPECT_EQ(&runId(), &runId());
}

TEST(LinkEventTest, NamesRoundTrip) {
    for (LinkEvent e : {LinkEvent::Connected, LinkEvent::Disconnected, LinkEvent::Lost, LinkEvent::Waiting,
                        LinkEvent::Reconnected, LinkEvent::WriteTimedOut, LinkEvent::DamagedFrame,
                        LinkEvent::OpenFailed, LinkEvent::Silent, LinkEvent::Answering}) {
        // An event without a name of its own would show up here as an empty string.
        EXPECT_STRNE(linkEventName(e), "");
        EXPECT_EQ(linkEventFrom(linkEventName(e)), e);
    }
    // An unknown name gives no event rather than some default one.
    EXPECT_EQ(linkEventFrom("exploded"), std::nullopt);
}

}  // namespace
}  // namespace tarnlink::journal
