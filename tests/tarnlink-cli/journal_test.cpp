// What tarnlink-cli's commands leave in the journal, against the simulator,
// and the journal command over it: each format, each filter, and the CSV as
// Python's csv module reads it.
#include <unistd.h>

#include "cli_fixture.h"
#include "journal/folder.h"
#include "journal/reader.h"
#include "journal/record.h"
#include "slip/packet.h"
#include "stalled_port.h"

namespace tarnlink::cli {
namespace {

namespace fs = std::filesystem;

class CliJournalTest : public CliTest {
protected:
    fs::path folder() const { return config.path() / "state" / "tarnlink" / "journal"; }

    // Reads the files through the journal's own reader and not through the command under test.
    // Each call returns the whole journal, oldest runs included, and fails the test on a damaged
    // record.
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        const journal::ReadCount n =
            journal::readJournal(folder(), {}, [&](const journal::Entry& e) { out.push_back(e.record); });
        EXPECT_EQ(n.damaged, 0u);
        return out;
    }

    // "kind:name" of each record: the command, the reply's name, the event.
    static std::vector<std::string> steps(const std::vector<nlohmann::json>& records) {
        std::vector<std::string> out;
        for (const nlohmann::json& j : records) {
            const std::string kind = j["kind"];
            out.push_back(kind + ":" +
                          (kind == "sent"    ? j["command"]
                           : kind == "reply" ? j["name"]
                                             : j["event"])
                              .get<std::string>());
        }
        return out;
    }
};

// The frame's arrival proves that the command has opened the port and written, so whatever `act`
// does falls into its wait for the reply. If no frame comes within 5 s, `act` is not run.
std::function<void(ChildProcess&)> onceSent(sim::Kolt4Sim& s, std::function<void()> act) {
    return [&s, act = std::move(act)](ChildProcess&) {
        ASSERT_TRUE(s.waitForFrames(1, 5s));
        act();
    };
}

TEST_F(CliJournalTest, EachCommandLeavesItsSteps) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool silent;                                 // the simulator answers nothing by itself
        std::function<void(sim::Kolt4Sim&)> during;  // once the command reached it
        int status;
        // The complete list in order, so a record too many fails as well as a missing one.
        std::vector<std::string> steps;
    };
    // The damaged frame reads 0, the good one 0x0BB8 = 3000. The 27.0 expected below can therefore
    // come from the second only.
    auto badThenGood = [](sim::Kolt4Sim& s) {
        Bytes bad = pack(Bytes{'T', 0x00, 0x00}, ADDR_CMD);
        bad[bad.size() - 2] ^= 0x01;
        s.sendRaw(bad);
        s.sendMessage(Bytes{'T', 0xB8, 0x0B});
    };
    // Not every run leaves four records. set-clock waits for no reply, a run that gets no reply
    // leaves nothing in its place, and a port that goes away ends in "lost" instead of
    // "disconnected". With --no-journal even the link's own records are absent.
    const Case cases[] = {
        {"temp", {"temp"}, false, nullptr, 0, {"link:connected", "sent:temp", "reply:temp", "link:disconnected"}},
        {"log", {"log"}, false, nullptr, 0, {"link:connected", "sent:log", "reply:log", "link:disconnected"}},
        {"set-clock", {"set-clock"}, false, nullptr, 0, {"link:connected", "sent:set-clock", "link:disconnected"}},
        {"a damaged frame first",
         {"temp"},
         true,
         badThenGood,
         0,
         {"link:connected", "sent:temp", "link:damaged-frame", "reply:temp", "link:disconnected"}},
        {"reset, then the port goes",
         {"reset"},
         true,
         [](sim::Kolt4Sim& s) { s.hangUp(); },
         4,
         {"link:connected", "sent:reset", "link:lost"}},
        {"no reply",
         {"stop", "--timeout", "0.3"},
         true,
         nullptr,
         1,
         {"link:connected", "sent:stop", "link:disconnected"}},
        {"not journalled", {"temp", "--no-journal"}, false, nullptr, 0, {}},
    };
    // All cases write to one journal, so this counts the records of the earlier ones. After temp
    // has left four, log's own start at index 4.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimOptions options;
        options.silent = c.silent;
        startSim(options);
        const CliRun r = runOnSim(c.args, c.during ? onceSent(*sim, [&] { c.during(*sim); }) : nullptr);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::vector<nlohmann::json> all = records();
        // Without this, a journal that shrank would put the start of the range below past its end.
        ASSERT_GE(all.size(), before);
        const std::vector<nlohmann::json> mine(all.begin() + static_cast<long>(before), all.end());
        before = all.size();
        EXPECT_EQ(steps(mine), c.steps);
        for (const nlohmann::json& j : mine) {
            EXPECT_EQ(j["program"], "tarnlink-cli");
            EXPECT_EQ(j["port"], port);
            EXPECT_EQ(j["serial"], nullptr) << "a pseudo-terminal has no USB serial number";
            if (j["kind"] == "reply" && j["name"] == "temp") {
                // 27.0 is what badThenGood sends, 25.1 what the simulator answers by itself.
                EXPECT_EQ(j["celsius"], c.silent ? 27.0 : 25.1);
                EXPECT_TRUE(j["after_ms"].is_number_unsigned());
                EXPECT_EQ(j["lines"].size(), 1u);
                // The journal must hold the very text the user saw, its time included, not one
                // formatted a second time.
                EXPECT_EQ(j["lines"][0], r.out.at(0)) << "the panel's line, as printed";
            }
            if (j["kind"] == "link" && j["event"] == "lost") {
                EXPECT_TRUE(j["cause"].is_string());
            }
            if (j["kind"] == "sent" && j["command"] == "temp") {
                // The last byte is the low byte of the sum of those before it: 0x00 + 0x02 + 4 *
                // 0xFF + 0x54 = 0x452, so 0x52.
                EXPECT_EQ(j["frame"], "0002ffffffff5452");
            }
        }
    }
}

TEST_F(CliJournalTest, AStalledDeviceLeavesAWriteThatTimedOut) {
    test::StalledPort stalled(port);
    ASSERT_TRUE(stalled.ok());
    const CliRun r = runOnSim({"log", "--timeout", "0.3"});
    // Released only after the command has ended, so its write cannot succeed late.
    stalled.close();
    EXPECT_EQ(r.status, 1);
    const std::vector<nlohmann::json> all = records();
    // The command keeps its place ahead of the timeout although it failed, so the journal shows
    // what was tried and then why it ended.
    EXPECT_EQ(steps(all),
              (std::vector<std::string>{"link:connected", "sent:log", "link:write-timed-out", "link:disconnected"}));
    EXPECT_EQ(all.at(2)["cause"], "the device took no data within 0.3 s");
    // The command never reached the device: its record says so.
    EXPECT_EQ(all.at(1)["error"], "write timed out: the device is not taking data");
}

// The real program with its wall clock 100 days ahead (libfaketime, the
// steady clock left alone as setting the clock leaves it), then right again:
// retention removes none of the earlier days.
TEST_F(CliJournalTest, AClockSetAheadAndBackRemovesNoDay) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "libfaketime's preload and a sanitizer's runtime do not mix";
#endif
    const char* FAKETIME = "/usr/bin/faketime";
    // GTEST_SKIP returns from the test, so on a machine without the tool nothing below runs.
    if (::access(FAKETIME, X_OK) != 0) GTEST_SKIP() << "faketime is not installed (scripts/setup installs it)";
    // No command has run yet, so the folder has to be made before the day files can be put into
    // it.
    fs::create_directories(folder());
    // Taken once, so the days written and the day looked for later are counted from the same
    // instant.
    const auto now = journal::Clock::now();
    std::vector<std::string> days;
    // Seen from 100 days ahead, these files are 185, 160, 130 and 101 days old; by the true clock
    // the oldest is 85.
    for (int back : {85, 60, 30, 1}) {
        const auto t = now - std::chrono::days(back);
        days.push_back(journal::dayFileName(journal::localDay(t)));
        // One record for each day, in the form the journal itself writes. The unnamed stream
        // closes at the end of the statement, so the file is complete before a command looks at
        // it.
        std::ofstream(folder() / days.back(), std::ios::binary) << journal::lineOf(journal::linkRecord(
            {"tarnlink", 7, "0707070707070707"}, t, {port, std::nullopt}, journal::LinkEvent::Connected, ""));
    }
    const auto exists = [&](const std::string& name) { return fs::exists(folder() / name); };

    std::vector<std::string> env = this->env();
    // Keeps the monotonic clock real, so the shift moves the date and not the waits for a reply.
    env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    // faketime has to start the program itself, so this goes past runOnSim and passes the port by
    // hand.
    ChildProcess ahead(FAKETIME, {"-f", "+100d", TARNLINK_CLI_PATH, "--port", port, "temp"}, env);
    ASSERT_TRUE(ahead.running());
    EXPECT_EQ(ahead.wait(20s), 0) << ahead.errorOutput();
    const std::string aheadDay = journal::dayFileName(journal::localDay(now + std::chrono::days(100)));
    // Proves that the shift took effect. Without it the checks on the earlier days would pass even
    // if the clock had never moved.
    ASSERT_TRUE(exists(aheadDay)) << "the run's records are dated 100 days ahead";
    for (const std::string& d : days) EXPECT_TRUE(exists(d)) << d << " after the run ahead";

    // Now the clock is right again and the journal holds a day from the future, which must not
    // make the others look old.
    ASSERT_EQ(runOnSim({"temp"}).status, 0);
    for (const std::string& d : days) EXPECT_TRUE(exists(d)) << d << " after the run with the clock back";
    EXPECT_TRUE(exists(aheadDay));
    // Four records written by hand and two temp runs of four each: 4 + 2 * 4 = 12.
    EXPECT_EQ(steps(records()).size(), days.size() + 2 * 4) << "every record kept";
}

TEST_F(CliJournalTest, AnOpenThatFailsIsRecordedWithItsCause) {
    const std::string missing = (config.path() / "no-such-port").string();
    const CliRun r = run({"--port", missing, "temp"});
    EXPECT_EQ(r.status, 3);
    const std::vector<nlohmann::json> all = records();
    // One record alone: a link that never opened has neither a "connected" nor a "disconnected".
    ASSERT_EQ(steps(all), std::vector<std::string>{"link:open-failed"});
    EXPECT_EQ(all[0]["port"], missing);
    // The stored cause is the same text the user was shown, without the words around it.
    EXPECT_EQ(r.err, "Cannot connect to " + missing + ": " + all[0]["cause"].get<std::string>() + "\n");
}

// The journal command over a journal the commands made.
class CliJournalQueryTest : public CliJournalTest {
protected:
    // Leaves three runs of four records each: temp at 0 to 3, log at 4 to 7, stop at 8 to 11, with
    // the replies at 2, 6 and 10. The tests below rely on these positions. A failed ASSERT here
    // keeps the test's body from running.
    void SetUp() override {
        CliJournalTest::SetUp();
        for (const char* c : {"temp", "log", "stop"}) ASSERT_EQ(runOnSim({c}).status, 0);
        stored = records();
        ASSERT_EQ(stored.size(), 12u);
    }
    std::vector<nlohmann::json> stored;
};

TEST_F(CliJournalQueryTest, JsonIsTheRecordsAsStoredAndFiltersSelect) {
    const CliRun all = run({"journal", "--format", "json"});
    EXPECT_EQ(all.status, 0) << all.err;
    // `stored` was read before this run, so equality also shows that the journal command adds no
    // record of its own.
    EXPECT_EQ(parsedLines(all.out), stored);
    EXPECT_EQ(all.err, "");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::size_t count;
    };
    // Of the twelve records three are replies, three were sent and six are link events, so
    // "sent,link" gives 3 + 6 = 9. All were made moments ago: --since 1h takes every one and
    // --until 1h none. A query that finds nothing ends with status 1.
    const Case cases[] = {
        {{"--kind", "reply"}, 0, 3}, {{"--kind", "sent,link"}, 0, 9},
        {{"--device", port}, 0, 12}, {{"--device", "KOLT-NONE"}, 1, 0},
        {{"--since", "1h"}, 0, 12},  {{"--since", "2000-01-01", "--until", "2000-01-02T12:00"}, 1, 0},
        {{"--until", "1h"}, 1, 0},   {{"--kind", "journal"}, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"journal", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = run(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out.size(), c.count) << c.args[0] << " " << c.args[1];
    }
    // A wrong argument is status 2, apart from the 1 of a correct query without a match.
    EXPECT_EQ(run({"journal", "--kind", "nothing"}).status, 2);
}

TEST_F(CliJournalQueryTest, TextShowsThePanelsLines) {
    // The order of the kinds does not change the output: records stay in stored order, each sent
    // one followed by its reply.
    const CliRun r = run({"journal", "--kind", "reply,sent", "--device", port});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 6u);
    const std::string tail = "  " + port + "  ";
    EXPECT_NE(r.out[0].find(tail + "sent temp"), std::string::npos) << r.out[0];
    EXPECT_NE(r.out[1].find(tail + stored[2]["lines"][0].get<std::string>()), std::string::npos) << r.out[1];
    EXPECT_NE(r.out[5].find(tail + stored[10]["lines"][0].get<std::string>()), std::string::npos) << r.out[5];
}

TEST_F(CliJournalQueryTest, CsvReadsBackWithPythonsCsvModule) {
    const CliRun r = run({"journal", "--format", "csv"});
    ASSERT_EQ(r.status, 0);
    const fs::path csv = config.path() / "journal.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        // The output was split at its line feeds, so each is put back. Binary mode writes them
        // unchanged.
        for (const std::string& line : r.out) out << line << "\n";
    }
    // Each row back as a JSON list: exactly what a spreadsheet gets.
    const char* script =
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='') as f:\n"
        "    for row in csv.reader(f): print(json.dumps(row))\n";
    // json.dumps writes a line feed inside a field as an escape, so each row takes exactly one
    // line of the script's output, even for a reply of several lines.
    ChildProcess py("/usr/bin/python3", {"-c", script, csv.string()});
    ASSERT_EQ(py.wait(20s), 0) << py.errorOutput();
    std::vector<std::vector<std::string>> rows;
    const std::string text = py.restOfOutput();
    // Relies on every line ending in a line feed, the last one too, as Python's print writes them;
    // the position after the last one then equals the size and ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        rows.push_back(nlohmann::json::parse(text.substr(at, nl - at)).get<std::vector<std::string>>());
        at = nl + 1;
    }
    // One row more than there are records, for the header: 13 for the twelve of SetUp.
    ASSERT_EQ(rows.size(), 1 + stored.size());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "program", "port", "serial", "kind", "name", "celsius", "text",
                                                 "frame"}));
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::vector<std::string>& row = rows[i + 1];
        const nlohmann::json& j = stored[i];
        // Guards the fixed positions below; a field split at a stray comma would show here first.
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[0], j["time"]);
        EXPECT_EQ(row[1], "tarnlink-cli");
        EXPECT_EQ(row[2], port);
        // A serial number stored as null becomes an empty field, not the word null.
        EXPECT_EQ(row[3], "");
        EXPECT_EQ(row[4], j["kind"]);
        if (j["kind"] == "reply") {
            EXPECT_EQ(row[5], j["name"]);
            std::string lines;
            // Joins the lines as the CSV's text field does, with a line feed between them and none
            // at the end.
            for (const auto& l : j["lines"]) lines += (lines.empty() ? "" : "\n") + l.get<std::string>();
            EXPECT_EQ(row[7], lines);
            EXPECT_EQ(row[8], j["frame"]);
        }
        // Checked for every row, so a number in the celsius column of a link, sent or other reply
        // record fails too.
        EXPECT_EQ(row[6], j["kind"] == "reply" && j["name"] == "temp" ? "25.1" : "");
    }
}

}  // namespace
}  // namespace tarnlink::cli
