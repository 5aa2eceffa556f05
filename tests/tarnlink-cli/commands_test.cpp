// Every command against the simulator, as text and as JSON: the same lines as
// the window's panel for the same replies, and exit status 0.
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "panel_text/panel.h"
#include "prefs/prefs.h"
#include "slip/packet.h"

namespace tarnlink::cli {
namespace {

// The simulator's log reply: its records, then empty slots up to twelve.
Bytes logReply(const sim::Kolt4Sim& s) {
    Bytes msg{CMD_LOG};
    for (const sim::LogRecord& r : s.log()) {
        for (int shift = 0; shift < 32; shift += 8) msg.push_back(static_cast<std::uint8_t>(r.ts >> shift));
        msg.push_back(r.value);
    }
    msg.resize(1 + 5 * sim::LOG_RECORDS, 0);
    return msg;
}

bool timeDuring(const nlohmann::json& time, const CliRun& r) {
    for (std::time_t t = r.from; t <= r.to; ++t)
        if (time == isoTime(t)) return true;
    return false;
}

struct CommandCase {
    std::string name;
    std::uint8_t code;
    std::function<Bytes(const sim::Kolt4Sim&)> reply;
};

TEST_F(CliTest, EveryCommandInTextAndJson) {
    sim->setClock(1617177600);
    sim->addEvent(sim::EVENT_RESET);
    sim->setClock(1613809800);
    sim->addEvent(sim::EVENT_POWER);
    auto fixed = [](Bytes msg) { return [msg](const sim::Kolt4Sim&) { return msg; }; };
    const CommandCase cases[] = {
        {"temp", CMD_TEMPERATURE, fixed({'T', 0xA5, 0x0B})},
        {"log", CMD_LOG, logReply},
        {"stop", CMD_STOP_TIMER, fixed({'S'})},
        {"reinit", CMD_REINIT, fixed({'E'})},
        {"reset", CMD_RESET_TEST, fixed({'R'})},
        {"power", CMD_POWER_TEST, fixed({'P'})},
    };
    for (const CommandCase& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.name + (json ? " --json" : ""));
            const Bytes reply = c.reply(*sim);
            const std::size_t framesBefore = sim->frames().size();
            const CliRun r = json ? runOnSim({"--json", c.name}) : runOnSim({c.name});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            const std::vector<sim::RxFrame> frames = sim->frames();
            ASSERT_EQ(frames.size(), framesBefore + 1);
            EXPECT_EQ(frames.back().packet, sim::packetOf(Bytes{c.code}, ADDR_CMD));
            EXPECT_TRUE(frames.back().checksumOk);
            if (!json) {
                EXPECT_TRUE(shownDuring(r.out, reply, r)) << testing::PrintToString(r.out);
                continue;
            }
            ASSERT_EQ(r.out.size(), 1u);
            const nlohmann::json j = nlohmann::json::parse(r.out[0]);
            EXPECT_EQ(j["port"], port);
            EXPECT_EQ(j["command"], c.name);
            EXPECT_TRUE(timeDuring(j["time"], r)) << j["time"];
            EXPECT_TRUE(shownDuring(j["lines"].get<std::vector<std::string>>(), reply, r)) << j["lines"];
            if (c.code == CMD_TEMPERATURE) {
                EXPECT_EQ(j["celsius"], 25.1);
                EXPECT_EQ(j["raw"], 2981);
            }
            if (c.code == CMD_RESET_TEST || c.code == CMD_POWER_TEST) {
                EXPECT_EQ(j["answered"], true);
            }
            if (c.code == CMD_LOG) {
                const std::vector<logType> events = logEvents(std::span<const std::uint8_t>(reply).subspan(1));
                ASSERT_EQ(j["events"].size(), events.size());
                ASSERT_GE(events.size(), 2u);
                for (std::size_t i = 0; i < events.size(); ++i) {
                    const nlohmann::json& e = j["events"][i];
                    EXPECT_EQ(e["ts"], events[i].ts);
                    EXPECT_EQ(e["time"], isoTime(static_cast<std::time_t>(events[i].ts)));
                    EXPECT_EQ(e["shown"], logLine(events[i]));
                    EXPECT_EQ(e["event"], eventName(events[i].value));
                    EXPECT_EQ(e["value"], events[i].value);
                }
            }
        }
    }
}

// A device without events answers twelve empty slots: one line says so, as
// the panel does, and the command succeeds.
TEST_F(CliTest, AnEmptyLogSaysSo) {
    ASSERT_TRUE(sim->log().empty());
    const CliRun text = runOnSim({"log"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out, std::vector<std::string>{"The event log is empty"});
    const CliRun json = runOnSim({"log", "--json"});
    EXPECT_EQ(json.status, 0);
    ASSERT_EQ(json.out.size(), 1u);
    const nlohmann::json j = nlohmann::json::parse(json.out[0]);
    EXPECT_EQ(j["lines"], nlohmann::json::array({"The event log is empty"}));
    EXPECT_EQ(j["events"], nlohmann::json::array());
}

TEST_F(CliTest, TemperatureOutsideTheRangeShowsDashesAndNull) {
    sim->setTemperature(2729);
    const CliRun text = runOnSim({"temp"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(shownDuring(text.out, {'T', 0xA9, 0x0A}, text)) << testing::PrintToString(text.out);
    ASSERT_EQ(text.out.size(), 1u);
    EXPECT_EQ(text.out[0].substr(19), ": --");
    const CliRun json = runOnSim({"temp", "--json"});
    ASSERT_EQ(json.out.size(), 1u);
    const nlohmann::json j = nlohmann::json::parse(json.out[0]);
    EXPECT_TRUE(j["celsius"].is_null());
    EXPECT_EQ(j["raw"], 2729);
}

// As text set-clock prints nothing; with --json one object says which time
// the device was given: the one in the frame it received.
TEST_F(CliTest, SetClockSendsTheTimeAndSaysSoInJson) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        sim->setClock(1000);
        const CliRun r = json ? runOnSim({"--json", "set-clock"}) : runOnSim({"set-clock"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(sim->waitForFrames(json ? 2 : 1, 3s));
        const sim::RxFrame last = sim->frames().back();
        EXPECT_EQ(last.packet[1], ADDR_CLOCK);
        EXPECT_TRUE(last.checksumOk);
        // The message after the 6-byte header is 07 01 00 and the seconds, LE.
        ASSERT_EQ(last.packet.size(), 6u + 7u + 1u);
        std::uint32_t sent = 0;
        for (int i = 3; i >= 0; --i) sent = sent << 8 | last.packet[9 + i];
        EXPECT_GE(sent, static_cast<std::uint32_t>(r.from));
        EXPECT_LE(sent, static_cast<std::uint32_t>(r.to));
        // The device's clock runs on from the time it was given.
        EXPECT_GE(sim->clock(), sent);
        if (!json) {
            EXPECT_TRUE(r.out.empty()) << r.out[0];
            continue;
        }
        ASSERT_EQ(r.out.size(), 1u);
        const nlohmann::json j = nlohmann::json::parse(r.out[0]);
        EXPECT_EQ(j["port"], port);
        EXPECT_EQ(j["command"], "set-clock");
        EXPECT_TRUE(timeDuring(j["time"], r)) << j["time"];
        EXPECT_EQ(j["lines"], nlohmann::json::array());
        ASSERT_TRUE(j["clock"].is_number_integer()) << r.out[0];
        EXPECT_EQ(j["clock"].get<std::int64_t>(), sent) << "the time printed is the time sent";
    }
}

// The window's preferences name the port when --port does not; the file is
// only read.
TEST_F(CliTest, PortFromTheWindowsPreferences) {
    const std::filesystem::path file = config.path() / "tarnlink" / APP_ID / "preferences.json";
    const std::string text = "{\"Port\":\"" + port + "\",\"Theme\":\"Dark\"}\n";
    test::writeFile(file, text);
    const CliRun r = run({"--json", "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(r.out[0])["port"], port);
    EXPECT_EQ(test::readFile(file), text);
}

// A window's preferences file that cannot be used neither hangs nor fills
// the program's memory: one line says why, the port is chosen as without a
// file (here: by --port), and the file is left as it is.
TEST_F(CliTest, UnusableWindowsPreferencesGiveOneLine) {
    const std::filesystem::path file = config.path() / "tarnlink" / APP_ID / "preferences.json";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* cause;
    };
    const Case cases[] = {
        {"LinkToDevZero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
         "is not a regular file but a character device"},
        {"Fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "is not a regular file but a FIFO"},
        {"Huge",
         [&] {
             test::writeFile(file, "{}");
             ASSERT_EQ(::truncate(file.c_str(), 200 << 20), 0);
         },
         "is larger than 1 MiB (209715200 bytes)"},
        {"Garbage", [&] { test::writeFile(file, "garbage\n"); }, "is not valid JSON (line 1, column 1)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        c.arrange();
        const std::filesystem::file_status before = std::filesystem::symlink_status(file);
        // No --port: the file is read, passed over, and no KOLT-4 is listed.
        const CliRun r = run({"stop"});
        EXPECT_EQ(r.status, EXIT_NO_DEVICE) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "Ignoring the window's preferences: " + file.string() + " " + c.cause)
            << c.name;
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), before.type()) << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1) << c.name;
    }
}

// A port path that is not UTF-8: the command runs and its JSON says so,
// with U+FFFD for the bad byte, rather than the program aborting afterwards.
TEST_F(CliTest, JsonWithAPathThatIsNotUtf8) {
    const std::filesystem::path link = config.path() / "kolt\xff";
    std::filesystem::create_symlink(port, link);
    const CliRun r = run({"--port", link.string(), "--json", "reset"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1u) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out[0]);
    EXPECT_EQ(j["port"], (config.path() / "kolt\xef\xbf\xbd").string());
    EXPECT_EQ(j["answered"], true);
}

// Whatever this machine has: a JSON list of every port, each with its identity.
TEST_F(CliTest, ListAllAsJson) {
    const CliRun r = run({"list", "--all", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 1u);
    const nlohmann::json j = nlohmann::json::parse(r.out[0]);
    EXPECT_EQ(j["command"], "list");
    EXPECT_TRUE(j["port"].is_null());
    ASSERT_TRUE(j["ports"].is_array());
    std::set<std::string> paths;
    for (const nlohmann::json& p : j["ports"]) {
        for (const char* key : {"path", "serial", "vendor", "product"}) EXPECT_TRUE(p[key].is_string()) << key;
        paths.insert(p["path"].get<std::string>());
    }
    EXPECT_EQ(paths.size(), j["ports"].size());
}

}  // namespace
}  // namespace tarnlink::cli
