// `journal`'s arguments, its WHEN, and a record as text and as a CSV row.
#include <gtest/gtest.h>

#include "journal/record.h"
#include "tarnlink-cli/journal_query.h"
#include "zone.h"

namespace tarnlink::cli {
namespace {

using journal::Clock;
using namespace std::chrono_literals;

TEST(JournalArgs, FiltersAndFormatGoWithJournalAlone) {
    // Mixes both spellings of an option's value, `--since 2h` and `--until=...`. The times are
    // kept as typed here; parseWhen turns them into instants.
    const ParsedArgs all =
        parseArgs(std::vector<std::string>{"journal", "--since", "2h", "--until=2026-12-15T10:04", "--device", "A1",
                                           "--kind", "reply,link", "--format", "csv"});
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_EQ(all.options->command, Command::Journal);
    EXPECT_EQ(all.options->since, "2h");
    EXPECT_EQ(all.options->until, "2026-12-15T10:04");
    EXPECT_EQ(all.options->device, "A1");
    // The list is split at its commas and keeps the order given.
    EXPECT_EQ(all.options->kinds, (std::vector<std::string>{"reply", "link"}));
    EXPECT_EQ(all.options->format, JournalFormat::Csv);

    // --json ahead of the command chooses the same format as --format json after it.
    const ParsedArgs json = parseArgs(std::vector<std::string>{"--json", "journal"});
    ASSERT_TRUE(json.options);
    EXPECT_EQ(json.options->format, JournalFormat::Json);
    const ParsedArgs off = parseArgs(std::vector<std::string>{"temp", "--no-journal"});
    ASSERT_TRUE(off.options);
    EXPECT_TRUE(off.options->noJournal);

    // The part all WHEN errors share; each row puts the option's name in front, so the message
    // tells which of the two was wrong.
    const std::string when = "needs a date (2026-12-15), a date and time (2026-12-15T10:04) or an age (2h, 3d)";
    // Each row breaks one rule. 2026-12-32 has the right shape but is no day, and 2y has a unit
    // that is not accepted. One unknown, repeated or empty kind refuses the whole list, so
    // `sent,keepalive` does not pass as `sent`. An option that belongs to another command is an
    // error and is not ignored, and a switch such as --no-journal takes no value.
    const std::pair<std::vector<std::string>, std::string> errors[] = {
        {{"journal", "--since", "yesterday"}, "--since " + when},
        {{"journal", "--until"}, "--until " + when},
        {{"journal", "--since", "2026-12-32"}, "--since " + when},
        {{"journal", "--since", "2y"}, "--since " + when},
        {{"journal", "--kind", "sent,keepalive"}, "--kind needs kinds separated by commas: sent, reply, link, journal"},
        {{"journal", "--kind", "sent,sent"}, "--kind needs kinds separated by commas: sent, reply, link, journal"},
        {{"journal", "--kind", ""}, "--kind needs kinds separated by commas: sent, reply, link, journal"},
        {{"journal", "--format", "xml"}, "--format needs text, json or csv"},
        {{"journal", "--device", ""}, "--device needs a USB serial number or a port path"},
        {{"temp", "--since", "2h"}, "--since goes with journal and trend only"},
        {{"watch", "--format", "csv"}, "--format goes with journal and trend only"},
        {{"trend", "--kind", "reply"}, "--kind goes with journal only"},
        {{"trend", "--format", "text"}, "trend's --format needs csv or json"},
        {{"trend", "--since", "soon"}, "--since " + when},
        {{"--no-journal=yes", "temp"}, "unknown argument '--no-journal=yes'"},
    };
    for (const auto& [args, error] : errors) {
        const ParsedArgs r = parseArgs(args);
        // Each row has at least two words, so args[1] exists and can label a failure.
        EXPECT_FALSE(r.options) << args[1];
        EXPECT_EQ(r.error, error) << args[1];
    }
}

TEST(JournalArgs, TrendTakesTheSpanDeviceAndCsvOrJson) {
    struct Case {
        std::vector<std::string> args;
        JournalFormat format;
    };
    // Without a format trend gives CSV, and --json changes that. In the last row --format csv,
    // given after --json, decides.
    const Case cases[] = {
        {{"trend"}, JournalFormat::Csv},
        {{"trend", "--json"}, JournalFormat::Json},
        {{"--format=json", "trend"}, JournalFormat::Json},
        {{"trend", "--json", "--format", "csv"}, JournalFormat::Csv},
    };
    for (const Case& c : cases) {
        const ParsedArgs r = parseArgs(c.args);
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(r.options->command, Command::Trend);
        EXPECT_EQ(r.options->format, c.format) << c.args.size();
    }
    // The device may be a port path here, where the journal test above gives a serial number.
    const ParsedArgs all = parseArgs(
        std::vector<std::string>{"trend", "--since", "3d", "--until", "2026-12-15", "--device", "/dev/ttyACM0"});
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_EQ(all.options->since, "3d");
    EXPECT_EQ(all.options->until, "2026-12-15");
    EXPECT_EQ(all.options->device, "/dev/ttyACM0");
}

TEST(SampleArgs, EveryAndCountGoWithTempAlone) {
    const ParsedArgs r = parseArgs(std::vector<std::string>{"temp", "--every", "0.5", "--count=12", "--json"});
    ASSERT_TRUE(r.options) << r.error;
    // Seconds with a fraction become whole milliseconds: 0.5 is 500 ms.
    EXPECT_EQ(r.options->every, 500ms);
    EXPECT_EQ(r.options->count, 12u);
    const ParsedArgs plain = parseArgs(std::vector<std::string>{"temp"});
    ASSERT_TRUE(plain.options);
    // Zero is the inner mark for "not given": an interval of 0 means a single reading, a count of
    // 0 no limit. That is why the user's own 0 is refused for both below.
    EXPECT_EQ(plain.options->every, 0ms) << "one reading";
    EXPECT_EQ(plain.options->count, 0u);
    const ParsedArgs endless = parseArgs(std::vector<std::string>{"--every", "2", "temp"});
    ASSERT_TRUE(endless.options);
    EXPECT_EQ(endless.options->every, 2000ms);
    EXPECT_EQ(endless.options->count, 0u) << "until stopped";

    const std::string every = "--every needs a plain number of seconds from 0.1 to 86400, e.g. 2 or 0.5";
    const std::string count = "--count needs a whole number from 1 to 1000000000";
    // The rows stand on both sides of the limits: 0.05 is under 0.1, 86401 one over 86400, and
    // 99999999999 over the count's 1000000000, and too large for 32 bits. 1e3 would be 1000 and
    // within range, but only plain digits are taken. --count without --every has nothing to
    // repeat, so it is an error too.
    const std::pair<std::vector<std::string>, std::string> errors[] = {
        {{"temp", "--every"}, every},
        {{"temp", "--every", "0"}, every},
        {{"temp", "--every", "0.05"}, every},
        {{"temp", "--every", "-2"}, every},
        {{"temp", "--every", "1e3"}, every},
        {{"temp", "--every", "86401"}, every},
        {{"temp", "--every", "1", "--count", "0"}, count},
        {{"temp", "--every", "1", "--count", "1.5"}, count},
        {{"temp", "--every", "1", "--count", "99999999999"}, count},
        {{"temp", "--every", "1", "--count"}, count},
        {{"temp", "--count", "3"}, "--count goes with temp --every only"},
        {{"watch", "--every", "1"}, "--every goes with temp only"},
        {{"log", "--every", "1", "--count", "2"}, "--every goes with temp only"},
    };
    for (const auto& [args, error] : errors) {
        const ParsedArgs e = parseArgs(args);
        // The last word is the wrong value in most rows, so it labels the failure better than the
        // option's name.
        EXPECT_FALSE(e.options) << args.back();
        EXPECT_EQ(e.error, error) << args.back();
    }
}

TEST(JournalWhen, DatesTimesAndAges) {
    // Must come before the first localInstant: the expected values and parseWhen both depend on
    // the local zone, which would otherwise be the machine's.
    test::ZoneGuard zone(test::ZONE_BERLIN);
    // A fixed noon instead of the real clock, so an age gives one exact instant: 2h is 10:00 and
    // 3d is noon on 12 December.
    const Clock::time_point now = Clock::from_time_t(test::localInstant(2026, 12, 15, 12, 0, 0));
    // A date alone means the start of that day, here twelve hours before `now`.
    EXPECT_EQ(parseWhen("2026-12-15", now), Clock::from_time_t(test::localInstant(2026, 12, 15, 0, 0, 0)));
    EXPECT_EQ(parseWhen("2026-12-14T10:04", now), Clock::from_time_t(test::localInstant(2026, 12, 14, 10, 4, 0)));
    // A space may stand in place of the T, and seconds may be given.
    EXPECT_EQ(parseWhen("2026-12-14 10:04:09", now), Clock::from_time_t(test::localInstant(2026, 12, 14, 10, 4, 9)));
    // A day on which summer time begins: the offset of the time itself counts.
    EXPECT_EQ(parseWhen("2026-03-29T12:00", now), Clock::from_time_t(test::localInstant(2026, 3, 29, 12, 0, 0)));
    EXPECT_EQ(parseWhen("45s", now), now - 45s);
    EXPECT_EQ(parseWhen("30m", now), now - 30min);
    EXPECT_EQ(parseWhen("2h", now), now - 2h);
    EXPECT_EQ(parseWhen("3d", now), now - std::chrono::days(3));
    // An age needs a whole number directly followed by its unit, so a sign, a fraction or a space
    // refuses it. A date with a T needs a valid time after it; an hour of 25, another separator or
    // a fraction of a second gives no value at all, not a near guess.
    for (const char* bad : {"", "h", "-2h", "2.5h", "2 h", "2026-12-15T", "2026-12-15T25:00", "2026-12-15X10:00",
                            "15.12.2026", "2026-12-15T10:04:09.5"})
        EXPECT_EQ(parseWhen(bad, now), std::nullopt) << bad;
}

class JournalRows : public testing::Test {
protected:
    // Declared first because members are initialised in order: `t` below calls localInstant, which
    // needs the zone already set.
    test::ZoneGuard zone{test::ZONE_BERLIN};
    journal::Source source{"tarnlink", 7, "0707070707070707"};
    journal::Device device{"/dev/ttyACM0", "A1"};
    // The odd 120 ms show whether a format keeps the milliseconds.
    Clock::time_point t = Clock::from_time_t(test::localInstant(2026, 12, 15, 10, 4, 9)) + 120ms;
    std::vector<std::uint8_t> frame{0x00, 0x02, 0x54};

    // Takes the record through its written line and back, so the formatters get what a reader of
    // the stored journal would get.
    nlohmann::json parsed(const journal::Json& record) { return nlohmann::json::parse(journal::lineOf(record)); }
    // A reply of two lines, each with a leading space that both formats must keep.
    journal::Reply log() {
        journal::Reply r;
        r.code = 'L';
        r.name = "log";
        r.frame = frame;
        r.lines = {" 15.11.2026 09:00:00: Reset", " 15.11.2026 09:30:00: Power"};
        return r;
    }
};

TEST_F(JournalRows, TextShowsTheTimePortAndWhatThePanelShows) {
    using Rows = std::vector<std::string>;
    const std::string head = "2026-12-15 10:04:09.120  /dev/ttyACM0  ";
    // As wide as the head, 23 + 2 + 12 + 2 = 39 characters, so a reply's further lines stand under
    // its first.
    const std::string pad(head.size(), ' ');
    EXPECT_EQ(recordText(parsed(journal::sentRecord(source, t, device, "temp", frame)), t), Rows{head + "sent temp"});
    EXPECT_EQ(recordText(parsed(journal::sentRecord(source, t, device, "reset", frame, "write timed out")), t),
              Rows{head + "sent reset (failed: write timed out)"});
    EXPECT_EQ(recordText(parsed(journal::replyRecord(source, t, device, log())), t),
              (Rows{head + " 15.11.2026 09:00:00: Reset", pad + " 15.11.2026 09:30:00: Power"}));
    // This reply has no lines to show, so its name is printed instead. The log above shows its
    // lines and not its name.
    journal::Reply alive;
    alive.code = 'U';
    alive.name = "keepalive";
    EXPECT_EQ(recordText(parsed(journal::replyRecord(source, t, device, alive)), t), Rows{head + "reply keepalive"});
    EXPECT_EQ(recordText(parsed(journal::linkRecord(source, t, device, journal::LinkEvent::Lost, "gone")), t),
              Rows{head + "lost: gone"});
    // With no cause to print, the frame itself is shown in hex: 00 02 54 becomes 000254.
    EXPECT_EQ(
        recordText(parsed(journal::linkRecord(source, t, device, journal::LinkEvent::DamagedFrame, {}, frame)), t),
        Rows{head + "damaged-frame 000254"});
    // A loss of records belongs to no device, so a dash takes the port's place.
    EXPECT_EQ(recordText(parsed(journal::lostRecord(source, t, 3)), t),
              Rows{"2026-12-15 10:04:09.120  -  journal: 3 records lost"});
}

TEST_F(JournalRows, CsvQuotesWhatNeedsItAndKeepsColumnsInPlace) {
    // Nine columns, and the row ends in CR LF. The rows below must have the same nine, with an
    // empty field where a record has no value.
    EXPECT_EQ(csvHeader(), "time,program,port,serial,kind,name,celsius,text,frame\r\n");
    journal::Reply temp;
    temp.code = 'T';
    temp.name = "temp";
    temp.frame = frame;
    temp.lines = {"15.12.2026 10:04:09:  25.1 C"};
    // Marks `celsius` as a real reading. log() leaves it unset, and its row has an empty field
    // there instead of a number.
    temp.temperature = true;
    temp.celsius = 25.1;
    // The time carries the zone's offset, +01:00 for Berlin in December, so a row keeps its
    // meaning on a machine in another zone.
    EXPECT_EQ(csvRow(parsed(journal::replyRecord(source, t, device, temp))),
              "2026-12-15T10:04:09.120+01:00,tarnlink,/dev/ttyACM0,A1,reply,temp,25.1,15.12.2026 10:04:09:  25.1 C,"
              "000254\r\n");
    // The comma in the port forces quotes, the missing serial number leaves an empty field, and
    // the two lines become one quoted field with a line feed inside.
    EXPECT_EQ(csvRow(parsed(journal::replyRecord(source, t, {"/dev/a,b", std::nullopt}, log()))),
              "2026-12-15T10:04:09.120+01:00,tarnlink,\"/dev/a,b\",,reply,log,,\" 15.11.2026 09:00:00: Reset\n"
              " 15.11.2026 09:30:00: Power\",000254\r\n");
    // A quote inside a quoted field is doubled. The record has no frame, so the row ends with an
    // empty last field.
    EXPECT_EQ(csvRow(parsed(journal::linkRecord(source, t, device, journal::LinkEvent::OpenFailed, "say \"busy\""))),
              "2026-12-15T10:04:09.120+01:00,tarnlink,/dev/ttyACM0,A1,link,open-failed,,\"say \"\"busy\"\"\",\r\n");
    // For a sent record the command fills the name column and the error the text column, so a
    // failed send needs no column of its own.
    EXPECT_EQ(csvRow(parsed(journal::sentRecord(source, t, device, "power", frame, "the device went away"))),
              "2026-12-15T10:04:09.120+01:00,tarnlink,/dev/ttyACM0,A1,sent,power,,the device went away,000254\r\n");
}

}  // namespace
}  // namespace tarnlink::cli
