// Reading back: damaged lines skipped and counted, the filters, day order.
#include <gtest/gtest.h>

#include "day_files.h"
#include "journal/reader.h"
#include "journal/record.h"

namespace tarnlink::journal {
namespace {

namespace fs = std::filesystem;

// Each test writes day files into the scratch folder with the inherited append(), then reads them
// back through read(). The base class holds the zone at Berlin, so the hours given to at() are the
// hours seen in the records' "time".
class ReaderTest : public DayFilesTest {
protected:
    std::vector<std::uint8_t> frame{0xC0, 0xC0};

    // The "time"s of what a filter lets through, in order, and the damaged count.
    std::pair<std::vector<std::string>, std::size_t> read(const Filter& f) {
        std::vector<std::string> times;
        const ReadCount n = readJournal(dir.path(), f, [&](const Entry& e) {
            // Characters 8 to 15 of the time are the day, hour and minute:
            // "2026-12-14T09:00:00.000+01:00" gives "14T09:00".
            times.push_back(e.record["time"].get<std::string>().substr(8, 8));
            EXPECT_EQ(nlohmann::json::parse(e.line), e.record);
        });
        // The returned count must equal the number of times the callback ran.
        EXPECT_EQ(n.records, times.size());
        return {times, n.damaged};
    }
};

TEST_F(ReaderTest, DamagedLinesAreSkippedAndCountedAndTheFileStaysAsItWas) {
    append(sentRecord(source, at(14, 9, 0), acm0, "temp", frame));
    append("2026-12-14", "{\"time\":\"2026-12-14T09:01:00.000+01:00\",\"kind\":\"se");  // cut by a crash
    // Ends the cut line above. Without it the next text would join that line, and two damaged
    // lines would count as one.
    append("2026-12-14", "\n");
    append("2026-12-14", "not json at all\n");
    append("2026-12-14", "[1,2,3]\n");
    append("2026-12-14", "{\"time\":\"yesterday\",\"kind\":\"sent\"}\n");
    append("2026-12-14", "{\"time\":\"2026-12-14T09:02:00.000+01:00\"}\n");  // no kind
    append("2026-12-14", "{\"kind\":\"sent\",\"text\":\"\xFF\"}\n");         // not UTF-8
    // An empty line is neither a record nor damaged, so it adds nothing to the count of six.
    append("2026-12-14", "\n");
    append(linkRecord(source, at(14, 9, 3), acm0, LinkEvent::Connected, {}));
    // Taken after the last append, so the comparison at the end shows that reading neither repairs
    // nor trims the file.
    const std::string before = test::readFile(dir.path() / "2026-12-14.jsonl");
    const auto [times, damaged] = read(Filter());
    EXPECT_EQ(times, (std::vector<std::string>{"14T09:00", "14T09:03"}));
    EXPECT_EQ(damaged, 6u);
    EXPECT_EQ(test::readFile(dir.path() / "2026-12-14.jsonl"), before);
}

TEST_F(ReaderTest, FiltersByTimeDeviceAndKindAcrossDays) {
    // The newest day is written first, so the expected day order cannot come from the order of
    // writing. Within a day the file's order holds: on the 14th, 23:59 is appended before 08:00
    // and is expected first.
    append(sentRecord(source, at(15, 8, 0), acm0, "temp", frame));
    Reply temp;
    temp.code = 'T';
    temp.name = "temp";
    temp.temperature = true;
    // acm1 has no serial, so the cases find its records by path.
    append(replyRecord(source, at(13, 8, 0), acm1, temp));
    append(linkRecord(source, at(14, 23, 59), acm1, LinkEvent::Lost, "the device hung up"));
    Reply stop;
    stop.code = 'S';
    stop.name = "stop";
    stop.lines = {"Stop"};
    append(replyRecord(source, at(14, 8, 0), acm0, stop));
    // This record belongs to no device, so the filter for A1 leaves it out although it falls on
    // the same day as one of A1's.
    append(lostRecord(source, at(15, 9, 0), 3));

    // The end is exclusive: until 23:59 on the 14th drops the record of exactly that minute.
    auto span = [](std::optional<Clock::time_point> since, std::optional<Clock::time_point> until) {
        Filter f;
        f.since = since;
        f.until = until;
        return f;
    };
    auto device = [](const char* d) {
        Filter f;
        f.device = d;
        return f;
    };
    auto kinds = [](std::vector<std::string> k, bool skim) {
        Filter f;
        f.kinds = std::move(k);
        f.skim = skim;
        return f;
    };
    struct Case {
        const char* what;
        Filter filter;
        std::vector<std::string> times;
    };
    const Case cases[] = {
        {"all, oldest day first", Filter(), {"13T08:00", "14T23:59", "14T08:00", "15T08:00", "15T09:00"}},
        {"since", span(at(14, 12, 0), std::nullopt), {"14T23:59", "15T08:00", "15T09:00"}},
        {"until (before)", span(std::nullopt, at(14, 23, 59)), {"13T08:00", "14T08:00"}},
        {"a span", span(at(14, 0, 0), at(15, 8, 30)), {"14T23:59", "14T08:00", "15T08:00"}},
        {"by serial", device("A1"), {"14T08:00", "15T08:00"}},
        {"by path", device("/dev/ttyACM1"), {"13T08:00", "14T23:59"}},
        {"kinds", kinds({"reply", "link"}, false), {"13T08:00", "14T23:59", "14T08:00"}},
        {"journal kind", kinds({"journal"}, false), {"15T09:00"}},
        {"skimmed", kinds({"reply"}, true), {"13T08:00", "14T08:00"}},
        {"nothing matches", device("B2"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.filter).first, c.times) << c.what;
}

TEST_F(ReaderTest, AMissingFolderHasNoRecords) {
    // The callback fails the test if it is called even once.
    const ReadCount n = readJournal(dir.path() / "none", {}, [](const Entry&) { FAIL(); });
    EXPECT_EQ(n.records, 0u);
    EXPECT_EQ(n.damaged, 0u);
}

}  // namespace
}  // namespace tarnlink::journal
