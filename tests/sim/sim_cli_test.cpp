// The kolt4sim program as the demo and the end-to-end tests run it: first
// line the port, one line per frame, commands on standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "serial/serial.h"
#include "slip/packet.h"
#include "test_support.h"

namespace tarnlink::serial {
namespace {

using namespace std::chrono_literals;
using testing::joined;
using testing::readChunks;

// The simulator program, its first line the port.
class SimProcess : public testing::ChildProcess {
public:
    // Starts the program at KOLT4SIM_PATH with these arguments. The tests assert running() before
    // anything else, then read the port from the first line() where they need it.
    explicit SimProcess(std::vector<std::string> args) : ChildProcess(KOLT4SIM_PATH, std::move(args)) {}
    // Hides the base's bool version so that a failed write is reported at once. The assertion
    // leaves only this function; the test that called it goes on.
    void command(const std::string& line) { ASSERT_TRUE(ChildProcess::command(line)); }
};

// The process id keeps test programs running at the same time off each other's links.
std::string linkPath(const char* name) {
    return ::testing::TempDir() + "kolt4sim_test_" + name + "_" + std::to_string(getpid());
}

// lstat looks at the link itself, so one whose target is gone still counts as present. With stat,
// a link left behind after a hang-up would seem removed.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(SimProgramTest, ServesThroughItsLinkGoesOnHangUpAndReturns) {
    const std::string link = linkPath("hangup");
    SimProcess sim({"--temp", "3000", "--pty-link", link});
    ASSERT_TRUE(sim.running());
    const std::string path = sim.line();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    ASSERT_TRUE(exists(link));

    OpenResult r = openPort(link);
    ASSERT_TRUE(r.ok()) << r.status.text;
    const Bytes frame = pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    ASSERT_TRUE(r.port->write(frame).ok());
    // 3000 is 0x0BB8, sent as B8 0B. The checksum is the low byte of the sum from the address to
    // the last data byte: FE for the header, then 54, B8 and 0B make 0x215, so 15.
    const Bytes want = {0xC0, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x54, 0xB8, 0x0B, 0x15, 0xC0};
    EXPECT_EQ(joined(readChunks(r.port, want.size())), want);
    // The rx line shows the packet without delimiters, with its checksum 52 and the verdict, while
    // the tx line shows the whole frame. Both must be read here, or the next line() would return
    // them in place of "hangup".
    EXPECT_EQ(sim.line(), "rx 00 02 FF FF FF FF 54 52 ok");
    EXPECT_EQ(sim.line(), "tx C0 00 02 FF FF FF FF 54 B8 0B 15 C0");

    sim.command("hangup");
    // The answer comes first, so the link is looked for only once the hang-up has been carried
    // out.
    EXPECT_EQ(sim.line(), "hangup");
    EXPECT_FALSE(exists(link));
    std::uint8_t buf[64];
    const IoResult rd = r.port->read(buf);
    // A terminal whose other side has closed may read as end of file or fail with EIO; either is a
    // hang-up.
    EXPECT_TRUE((rd.ok() && rd.count == 0) || rd.status.err == EIO) << rd.status.text;
    r.port->close();
    EXPECT_TRUE(sim.alive()) << "a hang-up does not end the simulator";

    // Back after the time asked for, behind the same link, on a new pseudo-terminal
    // (which the system may give the old one's name).
    const auto t0 = std::chrono::steady_clock::now();
    sim.command("return 0.3");
    const std::string back = sim.line();
    // The time was taken before the command was sent, so the whole wait of 0.3 s lies within it.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
    ASSERT_EQ(back.rfind("return /dev/", 0), 0u) << back;
    ASSERT_TRUE(exists(link));
    OpenResult again = openPort(link);
    ASSERT_TRUE(again.ok()) << again.status.text;
    ASSERT_TRUE(again.port->write(frame).ok());
    EXPECT_EQ(joined(readChunks(again.port, want.size())), want);

    sim.command("quit");
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_FALSE(exists(link));
}

// A log-out hangs the simulator's terminal up; each stop signal ends it with
// its link removed.
class SimStopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SimStopSignalTest, RunsPastEndOfInputAndEndsOnTheSignal) {
    // The signal's number in the name gives each instance its own link.
    const std::string link = linkPath(("term" + std::to_string(GetParam())).c_str());
    SimProcess sim({"--pty-link", link, "--silent"});
    ASSERT_TRUE(sim.running());
    ASSERT_FALSE(sim.line().empty());
    // Neither the unknown command nor setting the clock prints a line on standard output, so the
    // next line read is the answer to the plain "clock".
    sim.command("bogus");
    sim.command("clock 1600000000");
    sim.command("clock");
    // The last digit is left open, which allows for up to nine seconds between setting and asking.
    EXPECT_EQ(sim.line().rfind("clock 160000000", 0), 0u);
    sim.closeInput();
    // Time for a simulator that wrongly stops at end of input to be gone before alive() is asked.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(sim.alive()) << "the end of standard input must not end the simulator";

    kill(sim.pid(), GetParam());
    // Status 0 means that the program caught the signal and ended by itself, which is what lets it
    // remove the link.
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_FALSE(exists(link));
}

// The instances are named after their signals, such as TERM, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Signals, SimStopSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

TEST(SimProgramTest, LinkNeverReplacesAFile) {
    const std::string path = linkPath("file");
    { std::ofstream(path) << "keep me\n"; }
    SimProcess sim({"--pty-link", path});
    ASSERT_TRUE(sim.running());
    // Status 1 is a failure to start, as against 2 for a usage error.
    EXPECT_EQ(sim.wait(), 1);
    std::string text;
    std::getline(std::ifstream(path), text);
    EXPECT_EQ(text, "keep me");
    std::remove(path.c_str());
}

// A second simulator on the first one's live link: refused, and the first
// keeps its link to the end. A link left dangling by a crash is taken over.
TEST(SimProgramTest, LinkNeverTakesALiveOneOver) {
    const std::string link = linkPath("live");
    SimProcess first({"--pty-link", link});
    ASSERT_TRUE(first.running());
    // Reading the port line also waits until the first simulator is up, so the second surely meets
    // a live link.
    const std::string port = first.line();

    SimProcess second({"--pty-link", link});
    ASSERT_TRUE(second.running());
    EXPECT_EQ(second.wait(), 1);
    char buf[256];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    // readlink adds no terminating zero, so the string is built from the length it returned.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), port);

    first.command("quit");
    EXPECT_EQ(first.wait(), 0);
    EXPECT_FALSE(exists(link));

    // The target does not exist, which is how a link looks once its simulator has crashed.
    ASSERT_EQ(symlink("/dev/pts/tarnlink-gone", link.c_str()), 0);
    SimProcess third({"--pty-link", link});
    ASSERT_TRUE(third.running());
    const std::string thirdPort = third.line();
    const ssize_t m = readlink(link.c_str(), buf, sizeof buf);
    ASSERT_GT(m, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(m)), thirdPort);
    third.command("quit");
    EXPECT_EQ(third.wait(), 0);
    EXPECT_FALSE(exists(link));
}

// The temperature answered to a request on an open port.
std::uint16_t askTemperature(const PortHandle& port) {
    EXPECT_TRUE(port->write(pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD)).ok());
    const Bytes got = joined(readChunks(port, 12));
    // A function that returns a value cannot use ASSERT, so the failure is added by hand. The 0
    // returned then fails the caller's range checks too.
    if (got.size() != 12) {
        std::string hex;
        for (const std::uint8_t b : got) hex += " " + std::to_string(b);
        ADD_FAILURE() << "no temperature reply: " << got.size() << " bytes read (" << hex << " )";
        return 0;
    }
    // Index 0 is the delimiter, 1 to 6 the header and 7 the letter 'T', so the value lies at 8 and
    // 9, low byte first.
    return static_cast<std::uint16_t>(got[8] | got[9] << 8);
}

// Commands run in order on one thread: once a later one has answered, the
// earlier ones have taken effect.
void settle(SimProcess& sim) {
    // "serial" changes nothing and always answers. Lines still waiting from earlier requests, such
    // as rx and tx, are passed over; an empty line means that no answer came.
    sim.command("serial");
    for (std::string line = sim.line(); line.rfind("serial", 0) != 0; line = sim.line())
        ASSERT_FALSE(line.empty()) << "the simulator did not answer";
}

TEST(SimProgramTest, RampsFromTheStartAndOnCommand) {
    SimProcess sim({"--ramp", "2900:3100:0.5"});
    ASSERT_TRUE(sim.running());
    const auto start = std::chrono::steady_clock::now();
    OpenResult r = openPort(sim.line());
    ASSERT_TRUE(r.ok()) << r.status.text;
    const std::uint16_t first = askTemperature(r.port);
    EXPECT_GE(first, 2900);
    EXPECT_LE(first, 3100);
    // Waiting for a point in time, not for a span, counts what opening the port and the first
    // request took.
    std::this_thread::sleep_until(start + 600ms);
    EXPECT_EQ(askTemperature(r.port), 3100) << "the ramp ends at TO and stays";

    sim.command("ramp 3100 2900 30");
    settle(sim);
    const std::uint16_t falling = askTemperature(r.port);
    EXPECT_LE(falling, 3100);
    // The fall is 200 in 30 s, under 7 a second, so the end value cannot be reached this soon.
    EXPECT_GT(falling, 2900) << "30 s have not gone by";
    // Two bad commands, one without SECONDS and one where it is no number. Each gives one line on
    // standard error, counted at the end.
    sim.command("ramp 3100 2900");
    sim.command("ramp 2900 3100 x");
    // A ramp of no length between equal values holds 2800, which shows that the simulator still
    // takes commands after the two refusals.
    sim.command("ramp 2800 2800 0");
    settle(sim);
    EXPECT_EQ(askTemperature(r.port), 2800);
    sim.command("temp 3000");
    settle(sim);
    EXPECT_EQ(askTemperature(r.port), 3000) << "temp ends the ramp";
    sim.command("quit");
    EXPECT_EQ(sim.wait(), 0);
    // Read after the program has ended, when all its error output has been written.
    const std::string errors = sim.errorOutput();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    EXPECT_NE(errors.find("ramp needs FROM TO SECONDS"), std::string::npos) << errors;
}

TEST(SimProgramTest, RefusesBadArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Only the exit status is checked here, as a script would see it. Asking for help is no error
    // and gives 0.
    const Case cases[] = {{{"--help"}, 0},
                          {{"--temp", "70000"}, 2},
                          {{"--temp"}, 2},
                          {{"--nonsense"}, 2},
                          {{"--pty-link"}, 2},
                          {{"--serial"}, 2},
                          {{"--ramp"}, 2},
                          {{"--ramp", "2900:3100"}, 2},
                          {{"--ramp", "2900:3100:-5"}, 2},
                          {{"--ramp", "2900:3100:5:"}, 2}};
    for (const Case& c : cases) {
        SimProcess sim(c.args);
        ASSERT_TRUE(sim.running());
        EXPECT_EQ(sim.wait(), c.status) << c.args[0];
    }
}

}  // namespace
}  // namespace tarnlink::serial
