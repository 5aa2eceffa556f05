// The temperature trend read from the journal, and its CSV and JSON forms.
#include <gtest/gtest.h>

#include <sstream>

#include "day_files.h"
#include "journal/trend.h"

namespace tarnlink::journal {
namespace {

using namespace std::chrono_literals;

// Records are written into a journal folder and read back through readTrend and lastDevice, so
// what the tests check is what survives the trip through the day files. writeFixture() lays down
// one two-day journal that the reading and filter tests share, and it has to run before readTrend.
// times() and markers() cut a Trend down to short values, so one comparison covers content, order
// and absence of extras. The lastDevice test writes its own records relative to the real clock,
// and the CSV and JSON test formats fixed readings without any journal.
class TrendTest : public DayFilesTest {
protected:
    std::vector<std::uint8_t> frame{0x54, 0x01};
    // An empty celsius still makes a reply record, which the trend must return as a reading
    // without a value.
    void temp(Clock::time_point t, const Device& d, std::optional<double> celsius) {
        Reply r{'T', "temp", frame, {"25.1 C"}, true, celsius, std::nullopt, 3ms};
        append(replyRecord(source, t, d, r));
    }

    // Two devices over two days: readings with a gap, every kind of marker,
    // records that are neither, tests that never went out, and a damaged line.
    void writeFixture() {
        append(linkRecord(source, at(14, 8, 59), acm0, LinkEvent::Connected, {}));
        append(sentRecord(source, at(14, 9, 0), acm0, "temp", frame));
        temp(at(14, 9, 0), acm0, 25.1);
        temp(at(14, 9, 1), acm0, std::nullopt);  // the panel showed "--"
        // Same minute as the gap above but another device, so an unfiltered trend holds two
        // readings at 09:01 and a device filter has something to separate.
        temp(at(14, 9, 1), acm1, 30.0);
        // A test whose write failed never reached the device: no marker.
        append(
            sentRecord(source, at(14, 9, 2), acm0, "reset", frame, "write timed out: the device is not taking data"));
        // Same time, device and test as the failed one above: exactly one ResetTest at 09:02 shows
        // that the error alone decides.
        append(sentRecord(source, at(14, 9, 2), acm0, "reset", frame));
        append(linkRecord(source, at(14, 9, 3), acm0, LinkEvent::Lost, "hung up"));
        // Waiting, like Connected and Disconnected, yields no marker; of the link events here only
        // Lost and Reconnected do.
        append(linkRecord(source, at(14, 9, 3), acm0, LinkEvent::Waiting, {}));
        append("2026-12-14",
               "{\"time\":\"2026-12-14T09:03:30.000+01:00\",\"kind\":\"reply\",\"celsius\":2");  // cut by a crash
        // Ends the cut line, so that the Reconnected record after it starts on a line of its own
        // and the damage stays at one line.
        append("2026-12-14", "\n");
        append(linkRecord(source, at(14, 9, 4), acm0, LinkEvent::Reconnected, {}));
        append(sentRecord(source, at(14, 9, 5), acm1, "power", frame));
        append(sentRecord(source, at(14, 9, 6), acm1, "power", frame, "the device went away"));
        // A reply without a temperature, which must not turn into a gap: no reading is expected at
        // 09:05.
        append(replyRecord(source, at(14, 9, 5), acm0,
                           Reply{'L', "log", frame, {}, false, {}, nlohmann::json::array(), {}}));
        append(linkRecord(source, at(14, 9, 6), acm1, LinkEvent::Disconnected, "by the user"));
        // Ten minutes past local midnight, so this is a reading of the second day, and a negative
        // one.
        temp(at(15, 0, 10), acm0, -12.5);
    }

    static Filter span(std::optional<Clock::time_point> since, std::optional<Clock::time_point> until,
                       std::string device) {
        Filter f;
        f.since = since;
        f.until = until;
        f.device = std::move(device);
        return f;
    }
    static std::vector<std::string> times(const Trend& t) {
        std::vector<std::string> out;
        // Day, hour and minute only: from "2026-12-14T09:00:00.000+01:00" the eight characters at
        // offset 8 are "14T09:00".
        for (const Reading& r : t.readings) out.push_back(recordTime(r.time).substr(8, 8));
        return out;
    }
    static std::vector<std::pair<std::string, MarkerKind>> markers(const Trend& t) {
        std::vector<std::pair<std::string, MarkerKind>> out;
        for (const Marker& m : t.markers) out.emplace_back(recordTime(m.time).substr(8, 8), m.kind);
        return out;
    }
};

TEST_F(TrendTest, ReadingsWithGapsAndMarkersInOrder) {
    writeFixture();
    const Trend t = readTrend(dir.path(), Filter());
    // The two entries at 09:01 are the gap of ttyACM0 and the 30.0 of ttyACM1, in the order they
    // were written; the indexes below rely on that.
    EXPECT_EQ(times(t), (std::vector<std::string>{"14T09:00", "14T09:01", "14T09:01", "15T00:10"}));
    ASSERT_EQ(t.readings.size(), 4u);
    EXPECT_EQ(t.readings[0].celsius, 25.1);
    EXPECT_EQ(t.readings[0].port, "/dev/ttyACM0");
    EXPECT_EQ(t.readings[0].serial, "A1");
    EXPECT_EQ(t.readings[1].celsius, std::nullopt) << "out of range is a gap, not a zero";
    EXPECT_EQ(t.readings[2].serial, std::nullopt);
    EXPECT_EQ(t.readings[3].celsius, -12.5);
    using enum MarkerKind;
    EXPECT_EQ(markers(t),
              (std::vector<std::pair<std::string, MarkerKind>>{
                  {"14T09:02", ResetTest}, {"14T09:03", Lost}, {"14T09:04", Returned}, {"14T09:05", PowerTest}}));
    EXPECT_EQ(t.damaged, 1u);
}

TEST_F(TrendTest, DeviceAndSpanFilters) {
    writeFixture();
    using enum MarkerKind;
    struct Case {
        const char* name;
        Filter filter;
        std::vector<std::string> readings;
        std::vector<std::pair<std::string, MarkerKind>> markers;
    };
    // The filter's device matches either the serial or the port. In the span case, since 09:01
    // keeps both readings of that minute, while until 09:05 leaves out the PowerTest marker at
    // exactly 09:05.
    const Case cases[] = {
        {"serial",
         span(std::nullopt, std::nullopt, "A1"),
         {"14T09:00", "14T09:01", "15T00:10"},
         {{"14T09:02", ResetTest}, {"14T09:03", Lost}, {"14T09:04", Returned}}},
        {"port", span(std::nullopt, std::nullopt, "/dev/ttyACM1"), {"14T09:01"}, {{"14T09:05", PowerTest}}},
        {"unknown device", span(std::nullopt, std::nullopt, "B2"), {}, {}},
        {"since inclusive, until exclusive",
         span(at(14, 9, 1), at(14, 9, 5), ""),
         {"14T09:01", "14T09:01"},
         {{"14T09:02", ResetTest}, {"14T09:03", Lost}, {"14T09:04", Returned}}},
        {"second day", span(at(15, 0, 0), std::nullopt, ""), {"15T00:10"}, {}},
        {"empty span", span(at(14, 9, 0), at(14, 9, 0), ""), {}, {}},
    };
    for (const Case& c : cases) {
        Filter f = c.filter;
        f.kinds = {"journal"};  // the trend chooses its own kinds and skims for its own words
        f.skim = true;
        f.skimFor = {"nothing"};
        const Trend t = readTrend(dir.path(), f);
        EXPECT_EQ(times(t), c.readings) << c.name;
        EXPECT_EQ(markers(t), c.markers) << c.name;
    }
}

TEST_F(TrendTest, EmptyOrMissingJournal) {
    // A folder without day files and a folder that does not exist must give the same empty answer.
    for (const auto& folder : {dir.path(), dir.path() / "none"}) {
        const Trend t = readTrend(folder, Filter());
        EXPECT_TRUE(t.readings.empty());
        EXPECT_TRUE(t.markers.empty());
        EXPECT_EQ(lastDevice(folder), std::nullopt);
    }
}

TEST_F(TrendTest, LastDeviceIsThatOfTheNewestReplyOrLinkRecord) {
    const Clock::time_point now = Clock::now();
    append(linkRecord(source, now - 40 * 24h, acm0, LinkEvent::Connected, {}));
    EXPECT_EQ(lastDevice(dir.path())->port, "/dev/ttyACM0") << "found however old";
    temp(now - 3 * 24h, acm1, 20.0);
    EXPECT_EQ(lastDevice(dir.path())->port, "/dev/ttyACM1");
    // Almost three days newer than the reply from ttyACM1, so it would win if sent records
    // counted.
    append(sentRecord(source, now - 1h, acm0, "temp", frame));
    EXPECT_EQ(lastDevice(dir.path())->port, "/dev/ttyACM1") << "a command sent is no sign of a connection";
    append(linkRecord(source, now - 1h, acm0, LinkEvent::Lost, "hung up"));
    const std::optional<Device> d = lastDevice(dir.path());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->port, "/dev/ttyACM0");
    EXPECT_EQ(d->serial, "A1");
    // Behind blocks of other records: the file is read from its end in blocks.
    append(linkRecord(source, now - 50min, acm1, LinkEvent::Connected, {}));
    // These sent records name ttyACM0 and are newer than the link record of ttyACM1, so the right
    // answer is found only by passing over all 2000 of them.
    for (int i = 0; i < 2000; ++i) append(sentRecord(source, now - 40min, acm0, "temp", frame));
    EXPECT_EQ(lastDevice(dir.path())->port, "/dev/ttyACM1");
}

// A minimal RFC 4180 reader: quoted fields with doubled quotes, CRLF rows.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    // Starts with one open row, and each CRLF opens another. A field is stored only when a comma
    // or CRLF ends it, so the text must end in CRLF for its last row to be whole.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Must be tested before the closing quote: in "a""b" the middle pair gives one quote
            // character and the field goes on.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::exchange(field, {}));
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(std::exchange(field, {}));
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The CRLF after the last row leaves an empty row open, which is not data.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

TEST_F(TrendTest, CsvAndJsonFormsParseBack) {
    // Each row strains the forms differently: milliseconds and a second decimal, a comma and
    // quotes in the port with no value or serial, then a line break in the port and a comma in the
    // serial.
    const Reading readings[] = {
        {at(14, 9, 0) + 123ms, 25.06, "/dev/ttyACM0", "A1"},
        {at(14, 9, 1), std::nullopt, "/tmp/a,\"b\"", std::nullopt},
        {at(15, 0, 10), -12.5, "/dev/serial/by-id/usb-x\r\ny", "S,1"},
    };
    std::string csv = trendCsvHeader();
    std::string json;
    for (const Reading& r : readings) {
        csv += trendCsvRow(r);
        json += trendJsonLine(r);
    }
    const auto rows = parseCsv(csv);
    ASSERT_EQ(rows.size(), 4u) << csv;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "celsius", "port", "serial"}));
    // The CSV rounds to one decimal, 25.06 to "25.1", while the JSON below must give back 25.06
    // itself.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2026-12-14T09:00:00.123+01:00", "25.1", "/dev/ttyACM0", "A1"}));
    // Both a missing value and a missing serial become empty fields, so the row keeps its four
    // columns.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"2026-12-14T09:01:00.000+01:00", "", "/tmp/a,\"b\"", ""}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"2026-12-15T00:10:00.000+01:00", "-12.5",
                                                 "/dev/serial/by-id/usb-x\r\ny", "S,1"}));

    std::istringstream lines(json);
    std::string line;
    std::size_t i = 0;
    // Splitting at newlines works because JSON escapes those inside strings: the port holding a
    // line break still takes one line.
    while (std::getline(lines, line)) {
        // Stops the test before a surplus line could index past the array.
        ASSERT_LT(i, std::size(readings));
        const nlohmann::json j = nlohmann::json::parse(line);
        const Reading& r = readings[i++];
        EXPECT_EQ(parseRecordTime(j.at("time").get<std::string>()), r.time);
        // A gap has to be an explicit null, since at() throws if the key is left out.
        EXPECT_EQ(j.at("celsius").is_null() ? std::nullopt : std::optional(j.at("celsius").get<double>()), r.celsius);
        EXPECT_EQ(j.at("port"), r.port);
        EXPECT_EQ(j.at("serial").is_null() ? std::nullopt : std::optional(j.at("serial").get<std::string>()), r.serial);
    }
    EXPECT_EQ(i, std::size(readings)) << "one line per reading";
}

}  // namespace
}  // namespace tarnlink::journal
