// watch: the keep-alive and clock-set go out, replies the simulator is told to
// send on its standard input are printed as they come, Ctrl-C ends it cleanly.
#include <csignal>
#include <thread>

#include "cli_fixture.h"
#include "serial/serial.h"
#include "slip/packet.h"
#include "tarnlink-cli/watch.h"

namespace tarnlink::cli {
namespace {

// The simulator program with a fixed link to its port.
class SimProgram : public ChildProcess {
public:
    explicit SimProgram(const std::string& link) : ChildProcess(KOLT4SIM_PATH, {"--pty-link", link}) {}
};

// Reads simulator lines until one starts with `prefix`; false after 3 s.
bool simSaw(ChildProcess& s, const std::string& prefix) {
    for (std::string l = s.line(); !l.empty(); l = s.line())
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

class WatchTest : public CliTest {
protected:
    std::string link = config.path().string() + "/kolt4";
};

TEST_F(WatchTest, PrintsRepliesAsTheyComeAndEndsOnSigint) {
    SimProgram device(link);
    ASSERT_FALSE(device.line().empty());
    ChildProcess cli(TARNLINK_CLI_PATH, {"--json", "watch", "--keepalive", "--port", link}, env());

    // The keep-alive and the clock-set go out at once; the answer is printed.
    EXPECT_TRUE(simSaw(device, "rx 00 02 FF FF FF FF 55 53 ok"));
    nlohmann::json j = nlohmann::json::parse(cli.line());
    EXPECT_EQ(j["command"], "keepalive");
    EXPECT_EQ(j["port"], link);
    EXPECT_TRUE(simSaw(device, "rx 00 12 FF FF FF FF 07 01 00"));

    device.command("reply 53");
    j = nlohmann::json::parse(cli.line());
    EXPECT_EQ(j["command"], "stop");
    device.command("reply 54 A5 0B");
    j = nlohmann::json::parse(cli.line());
    EXPECT_EQ(j["command"], "temp");
    EXPECT_EQ(j["celsius"], 25.1);
    device.command("send C0 00 02 FF FF FF FF 54 00 00 00 C0");  // damaged: skipped
    device.command("reply 45");
    EXPECT_EQ(nlohmann::json::parse(cli.line())["command"], "reinit");

    ASSERT_EQ(kill(cli.pid(), SIGINT), 0);
    EXPECT_EQ(cli.wait(5s), 0);
    EXPECT_EQ(cli.restOfOutput(), "");
    EXPECT_EQ(cli.errorOutput(), "");
    // The port was given back: it opens again at once.
    const serial::OpenResult again = serial::openPort(link);
    EXPECT_TRUE(again.ok()) << again.status.text;
}

TEST_F(WatchTest, KeepAliveAnswersOnlyOnRequestAndHangUpEndsWithStatusFour) {
    SimProgram device(link);
    ASSERT_FALSE(device.line().empty());
    ChildProcess cli(TARNLINK_CLI_PATH, {"watch", "--port", link}, env());
    EXPECT_TRUE(simSaw(device, "tx C0 00 02 FF FF FF FF 55"));  // answered, not printed
    device.command("reply 53");
    const std::string stop = cli.line();
    EXPECT_EQ(stop.size(), 25u);
    EXPECT_EQ(stop.substr(19), ": Stop");
    device.command("hangup");
    EXPECT_EQ(cli.wait(5s), 4);
    EXPECT_EQ(cli.restOfOutput(), "");
    EXPECT_EQ(cli.errorOutput().rfind(link + ": the device went away: ", 0), 0u);
}

// The periods, in the program's own loop with short ones: keep-alives and
// clock-sets in order and number, keep-alive answers not printed, and a stop
// from another thread returns status 0.
TEST_F(CliTest, WatchSendsOnItsPeriodsUntilStopped) {
    const serial::OpenResult opened = serial::openPort(port);
    ASSERT_TRUE(opened.ok()) << opened.status.text;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    Printer printer(out, false);
    std::atomic<bool> stopped{false};
    int status = -1;
    std::thread watching([&] { status = watch(opened.port, printer, false, stopped, {40ms, 100ms}); });

    ASSERT_TRUE(sim->waitForFrames(12, 5s));
    stopped = true;
    opened.port->close();
    watching.join();
    EXPECT_EQ(status, 0);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "");
    std::free(text);

    const std::vector<sim::RxFrame> frames = sim->frames();
    ASSERT_GE(frames.size(), 12u);
    EXPECT_EQ(frames[0].packet, sim::packetOf(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD));
    EXPECT_EQ(frames[1].packet[1], ADDR_CLOCK);
    std::size_t keepAlives = 0, clockSets = 0;
    for (const sim::RxFrame& f : std::span(frames).first(12)) {
        EXPECT_TRUE(f.checksumOk);
        (f.packet[1] == ADDR_CLOCK ? clockSets : keepAlives)++;
    }
    // Both repeat, the clock-set less often (on time: 8 keep-alives, 4 clock-sets).
    EXPECT_GE(clockSets, 2u);
    EXPECT_LT(clockSets, keepAlives);
}

}  // namespace
}  // namespace tarnlink::cli
