// temp --every against the simulator: readings on the interval, a missed
// reply reported while sampling goes on, --count, Ctrl-C and a device that
// goes away; and trend over the journal the readings leave.
#include <csignal>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "cli_fixture.h"
#include "journal/reader.h"
#include "journal/trend.h"
#include "slip/packet.h"
#include "stalled_port.h"
#include "tarnlink-cli/sample.h"

namespace tarnlink::cli {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// Tests repeated temperature readings in two ways: by calling sampleTemperature in this process,
// where request times can be measured, and by running the program as a child, where exit status,
// output and signals can be checked. Readings also go to a journal under the fixture's scratch
// folder. Tests read it back through the journal library, or through the trend command, once the
// run that wrote it has ended. The exit statuses seen here are 0 when a reading came or a signal
// ended the run, 1 when there was nothing to show, 2 for bad usage and 4 when the device went
// away.
class SampleTest : public CliTest {
protected:
    fs::path folder() const { return config.path() / "state" / "tarnlink" / "journal"; }
    journal::Trend trend() const { return journal::readTrend(folder(), {}); }
    static sim::SimOptions silent() {
        sim::SimOptions o;
        o.silent = true;
        return o;
    }
};

// In this process, with the simulator noting when each request arrives.
TEST_F(SampleTest, RequestsKeepToTheIntervalAndCountEndsIt) {
    // Guards `arrivals`, which the simulator's callback fills while sampleTemperature runs here.
    std::mutex mu;
    std::vector<Steady::time_point> arrivals;
    std::string error;
    auto device = sim::Kolt4Sim::start({}, &error, [&](const std::string& line) {
        // Other lines of the simulator's log are no requests and would spoil the count.
        if (line.rfind("rx", 0) != 0) return;
        std::lock_guard lock(mu);
        arrivals.push_back(Steady::now());
    });
    ASSERT_TRUE(device) << error;
    const serial::OpenResult opened = serial::openPort(device->slavePath());
    ASSERT_TRUE(opened.ok()) << opened.status.text;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    Printer printer(out, true);
    // Never set, so the count of 5 is what must end the call.
    const std::atomic<bool> stopped{false};
    // Taken before the call, so it is no later than the first request, and the lower bounds below
    // hold however long the start takes.
    const auto start = Steady::now();
    const int status = sampleTemperature(opened.port, printer, {150ms, 5, 1000ms}, stopped);
    EXPECT_EQ(status, 0);
    // sampleTemperature closes the port itself before it returns.
    EXPECT_FALSE(opened.port->isOpen());
    // The text and its size are final once the stream is closed; the buffer stays ours to free
    // after the copy.
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);

    // The simulator is still running, so its callback could still touch `arrivals`.
    std::lock_guard lock(mu);
    // Checked first because front() and back() below need a non-empty vector. Request i may not
    // come before i * 150 ms, less 5 ms of slack: the fifth not before 595 ms. The upper bound is
    // 600 ms plus 2 s.
    ASSERT_EQ(arrivals.size(), 5u) << "--count requests, then the end";
    for (std::size_t i = 0; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - start, static_cast<int>(i) * 150ms - 5ms) << "request " << i << " early";
    // Generous: a loaded machine is late, never early.
    EXPECT_LT(arrivals.back() - arrivals.front(), 4 * 150ms + 2s);
    for (const sim::RxFrame& f : device->frames()) EXPECT_EQ(f.packet, sim::packetOf(Bytes{CMD_TEMPERATURE}, ADDR_CMD));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < printed.size();) {
        const std::size_t nl = printed.find('\n', at);
        lines.push_back(printed.substr(at, nl - at));
        at = nl + 1;
    }
    const std::vector<nlohmann::json> objects = parsedLines(lines);
    ASSERT_EQ(objects.size(), 5u) << printed;
    for (const nlohmann::json& j : objects) {
        EXPECT_EQ(j["command"], "temp");
        EXPECT_EQ(j["celsius"], 25.1);
    }
}

TEST_F(SampleTest, AMissedReplyIsALineAndSamplingGoesOn) {
    startSim(silent());
    const CliRun r = runOnSim({"--timeout", "0.3", "temp", "--every", "0.2", "--count", "4"}, [&](ChildProcess&) {
        // Waits until the first request has been taken in silence before replies are turned on.
        // Switching sooner could answer it, and then nothing would be missed; the 0.3 s timeout
        // leaves time for the switch before the next request is due to matter.
        ASSERT_TRUE(sim->waitForHandled(1, 5s));
        sim->setSilent(false);
    });
    // One missed reply doesn't spoil the status as long as other readings came.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, port + ": no reply within 0.3 s\n");
    ASSERT_EQ(r.out.size(), 3u);
    // A date and time such as "05.03.2021 07:04:09" takes 19 characters, so the rest of the line
    // is the same for each reading.
    for (const std::string& line : r.out) EXPECT_EQ(line.substr(19), ":  25.1 C") << line;
    // All four requests were sent, though three were answered: a missed one counts towards --count
    // and isn't repeated.
    EXPECT_EQ(sim->frames().size(), 4u);
    // Each reading is journaled, the missed one is not.
    const journal::Trend t = trend();
    ASSERT_EQ(t.readings.size(), 3u);
    for (const journal::Reading& reading : t.readings) {
        EXPECT_EQ(reading.celsius, 25.1);
        EXPECT_EQ(reading.port, port);
    }
}

TEST_F(SampleTest, NoReplyAtAllIsStatusOne) {
    startSim(silent());
    // Both requests go unanswered, so stdout stays empty and each one has its own line on stderr.
    const CliRun r = runOnSim({"--timeout", "0.2", "temp", "--every", "0.1", "--count", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, port + ": no reply within 0.2 s\n" + port + ": no reply within 0.2 s\n");
}

// A device that takes no data (output stopped, the terminal's buffer full):
// each request is a line and a record, and sampling goes on. The requests
// queue behind one another on the link; each is told apart from the one
// before it, whose write ends later.
TEST_F(SampleTest, ARequestTheDeviceDoesNotTakeIsALineAndSamplingGoesOn) {
    test::StalledPort stalled(port);
    ASSERT_TRUE(stalled.ok());
    const CliRun r = runOnSim({"--timeout", "0.3", "temp", "--every", "0.1", "--count", "3"});
    stalled.close();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    const std::string line = port + ": the device took no data within 0.3 s\n";
    EXPECT_EQ(r.err, line + line + line);
    std::vector<std::string> steps;
    journal::readJournal(folder(), {}, [&](const journal::Entry& e) {
        const nlohmann::json& j = e.record;
        // A request is known by its kind, other records by their event if they have one, which
        // reduces the journal to a list of names whose order can be compared.
        steps.push_back(j["kind"] == "sent" ? "sent" : j.value("event", j.value("kind", "")));
        if (j.value("event", "") == "write-timed-out") {
            // The journal keeps the serial layer's own text, while stderr has a sentence with the
            // timeout in it.
            EXPECT_EQ(j["cause"], serial::writeTimedOut().text);
        }
    });
    // Each "sent" is followed by its own timeout before the next "sent". A late write result
    // credited to the wrong request would change this order or the number of entries.
    EXPECT_EQ(steps, (std::vector<std::string>{"connected", "sent", "write-timed-out", "sent", "write-timed-out",
                                               "sent", "write-timed-out", "disconnected"}));
}

TEST_F(SampleTest, CtrlCEndsItCleanly) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ChildProcess cli(TARNLINK_CLI_PATH, {"--json", "--port", port, "temp", "--every", "0.1"}, env());
        // Three readings prove that sampling is under way before the signal is sent; during
        // startup the signal's default action could still end the program.
        for (int i = 0; i < 3; ++i) {
            const nlohmann::json j = nlohmann::json::parse(cli.line(), nullptr, false);
            EXPECT_EQ(j["celsius"], 25.1) << i;
        }
        ASSERT_EQ(kill(cli.pid(), sig), 0);
        // Status 0 means the program ended by itself, not that the signal killed it.
        EXPECT_EQ(cli.wait(5s), 0) << sig;
        EXPECT_EQ(cli.errorOutput(), "");
        const serial::OpenResult again = serial::openPort(port);
        EXPECT_TRUE(again.ok()) << "the port was given back: " << again.status.text;
    }
}

TEST_F(SampleTest, ADeviceThatGoesAwayEndsItAsGone) {
    const CliRun r = runOnSim({"--json", "temp", "--every", "0.1"}, [&](ChildProcess& cli) {
        // Waits for one reading so that the device disappears during sampling, not before the port
        // is opened.
        EXPECT_FALSE(cli.line().empty());
        sim->hangUp();
    });
    EXPECT_EQ(r.status, 4);
    ASSERT_FALSE(r.out.empty());
    const nlohmann::json last = nlohmann::json::parse(r.out.back());
    EXPECT_EQ(last["reason"], "gone");
    // Compares just the start, because the cause after it depends on how the system reports the
    // hang-up.
    EXPECT_EQ(r.err.rfind(port + ": the device went away: ", 0), 0u) << r.err;
}

// trend over the readings temp --every left, in each format.
TEST_F(SampleTest, TrendPrintsTheReadingsAsCsvOrJson) {
    // Must run before any sampling, while the journal is still empty. CSV rows end in CR LF and
    // the output is split at LF, so the CR stays on each line. JSON has no header, so it prints
    // nothing.
    CliRun empty = run({"trend"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, (std::vector<std::string>{"time,celsius,port,serial\r"})) << "the header alone";
    empty = run({"trend", "--json"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.out.empty());

    // Changing temperatures let the checks below notice rows that are repeated or out of order,
    // which a constant 25.1 would hide.
    sim::SimOptions ramp;
    ramp.ramp = sim::Ramp{2900, 3100, 0.6};
    startSim(ramp);
    ASSERT_EQ(runOnSim({"temp", "--every", "0.2", "--count", "5"}).status, 0);
    // Read straight from the journal, this is the reference for both output formats.
    const journal::Trend stored = trend();
    ASSERT_EQ(stored.readings.size(), 5u);

    // The readings are moments old and all from this port, so both filters must let the five
    // through.
    const CliRun csv = run({"trend", "--format", "csv", "--since", "1h", "--device", port});
    EXPECT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(csv.out.size(), 6u);
    EXPECT_EQ(csv.out[0], "time,celsius,port,serial\r");
    double previous = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string& row = csv.out[i + 1];
        ASSERT_EQ(row.back(), '\r');
        const std::size_t c1 = row.find(','), c2 = row.find(',', c1 + 1), c3 = row.find(',', c2 + 1);
        ASSERT_NE(c3, std::string::npos) << row;
        EXPECT_EQ(journal::parseRecordTime(row.substr(0, c1)), stored.readings[i].time);
        const double celsius = std::stod(row.substr(c1 + 1, c2 - c1 - 1));
        // The tolerance allows for a value rounded to one decimal in CSV; the JSON check further
        // down demands the exact number.
        EXPECT_NEAR(celsius, *stored.readings[i].celsius, 0.05);
        EXPECT_GE(celsius, previous) << "the ramp rises";
        previous = celsius;
        EXPECT_EQ(row.substr(c2 + 1, c3 - c2 - 1), port);
        // The simulated port has no serial number: an empty last field in CSV, null in JSON.
        EXPECT_EQ(row.substr(c3 + 1), "\r") << "no serial number";
    }
    // The loop also accepts equal values, so this makes sure that the temperature really rose.
    // stod stops at the comma after the number.
    EXPECT_GT(previous, std::stod(csv.out[1].substr(csv.out[1].find(',') + 1)));

    const CliRun json = run({"trend", "--json"});
    EXPECT_EQ(json.status, 0);
    const std::vector<nlohmann::json> objects = parsedLines(json.out);
    ASSERT_EQ(objects.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(journal::parseRecordTime(objects[i]["time"].get<std::string>()), stored.readings[i].time);
        EXPECT_EQ(objects[i]["celsius"].get<double>(), *stored.readings[i].celsius);
        EXPECT_EQ(objects[i]["port"], port);
        EXPECT_TRUE(objects[i]["serial"].is_null());
    }

    // Ends the range an hour ago, before the first reading, so nothing is left and the status is
    // that of an empty journal.
    EXPECT_EQ(run({"trend", "--until", "1h"}).status, 1);
    // An unreadable date is a usage error, status 2, to be told apart from a valid range without
    // readings, status 1.
    const CliRun bad = run({"trend", "--since", "last week"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("--since needs a date"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace tarnlink::cli
