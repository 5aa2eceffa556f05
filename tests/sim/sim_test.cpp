// The simulator through the real serial port: its replies, the clock and log,
// what it records, and each fault mode.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include <unistd.h>

#include "serial/serial.h"
#include "sim/commands.h"
#include "sim/kolt4sim.h"
#include "slip/packet.h"
#include "test_support.h"

namespace tarnlink::sim {
namespace {

using namespace std::chrono_literals;
using serial::PortHandle;
using serial::testing::joined;
using serial::testing::readChunks;

// Runs a simulator inside the test program and talks to it through the terminal it offers, opened
// with the real serial port code. The fixture starts the simulator and opens the port before each
// test; send() frames a request, readChunks gathers what comes back, and replyFrame builds the
// bytes to compare it with. The simulator works alongside the test, so waitForFrames is what
// orders them: it is called where no reply tells that a request has arrived, before a setting
// changes or the state is looked at. Settings and one-shot faults go in before the request they
// are to affect.
Bytes replyFrame(const Bytes& msg) { return slipEnc(packetOf(msg, ADDR_CMD)); }

// Decodes every frame in `wire` into its message.
std::vector<Bytes> messagesIn(const Bytes& wire) {
    _sdstate st;
    slipAppend(st, wire);
    std::vector<Bytes> out;
    for (;;) {
        const std::size_t before = st.buf.size();
        const Bytes pkt = slipDec(st);
        // A buffer that did not shrink holds no further whole frame. An empty packet from a buffer
        // that did shrink is just input passed over, so the loop goes on.
        if (st.buf.size() == before) break;
        // A frame that unpack rejects is not dropped: it appears as the message {0x00}, which the
        // damaged-checksum case relies on.
        if (!pkt.empty()) out.push_back(unpack(pkt));
    }
    return out;
}

class SimTest : public ::testing::Test {
protected:
    void start(const SimOptions& options = {}) {
        std::string error;
        sim_ = Kolt4Sim::start(options, &error);
        ASSERT_TRUE(sim_) << error;
        serial::OpenResult r = serial::openPort(sim_->slavePath());
        ASSERT_TRUE(r.ok()) << r.status.text;
        port_ = r.port;
    }
    // If an assertion in start() fails, GoogleTest skips the test body, so the tests can use sim_
    // and port_ without checking them.
    void SetUp() override { start(); }

    void send(const Bytes& msg, std::uint8_t addr = ADDR_CMD) {
        const Bytes frame = pack(msg, addr);
        // A write of only part of the frame counts as a failure too.
        ASSERT_EQ(port_->write(frame).count, frame.size());
    }

    std::unique_ptr<Kolt4Sim> sim_;
    // Declared after sim_, so the fixture lets go of the port before it destroys the simulator.
    PortHandle port_;
};

// The reply here is the bare message; the test frames it before comparing.
struct CommandCase {
    std::uint8_t code;
    Bytes reply;
};

TEST_F(SimTest, AnswersEveryCommandWithItsReply) {
    sim_->setTemperature(3000);
    const CommandCase cases[] = {
        {CMD_KEEP_ALIVE, {'U'}}, {CMD_TEMPERATURE, {'T', 0xB8, 0x0B}},
        {CMD_STOP_TIMER, {'S'}}, {CMD_REINIT, {'E'}},
        {CMD_RESET_TEST, {'R'}}, {CMD_POWER_TEST, {'P'}},
    };
    // Every reply is read before the next command is sent, so a wrong one is blamed on the right
    // letter, which the trace prints.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.code)));
        send({c.code});
        const Bytes want = replyFrame(c.reply);
        EXPECT_EQ(joined(readChunks(port_, want.size())), want);
    }
}

TEST_F(SimTest, DefaultTemperatureIs25Point1) {
    send({CMD_TEMPERATURE});
    // Written out byte by byte, so an error shared by pack and packetOf could not hide. A5 0B is
    // 0x0BA5, 2981, and the checksum is the low byte of 0x202.
    const Bytes want = {0xC0, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x54, 0xA5, 0x0B, 0x02, 0xC0};
    EXPECT_EQ(joined(readChunks(port_, want.size())), want);
}

// Silence is proved by order and not by waiting: if any of the first four requests were answered,
// that reply would arrive before the one to the last.
TEST_F(SimTest, IgnoresUnknownCommandsAndDamagedFrames) {
    send({'A'});
    send({CMD_KEEP_ALIVE}, 0x07);                                                                       // wrong address
    send({CMD_KEEP_ALIVE, CMD_KEEP_ALIVE});                                                             // two letters
    // The right sum for this packet is 53, the low byte of FE + 55, and the frame carries 54.
    ASSERT_TRUE(port_->write(Bytes{0xC0, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x54, 0xC0}).ok());  // bad sum
    send({CMD_STOP_TIMER});  // the first reply must be this one's
    const Bytes want = replyFrame({'S'});
    EXPECT_EQ(joined(readChunks(port_, want.size())), want);

    // Ignored frames are recorded as well. A wrong address or an unknown letter leaves the
    // checksum good, so only the fourth is marked bad, and its packet is kept with the wrong sum.
    ASSERT_TRUE(sim_->waitForFrames(5, 2s));
    const auto frames = sim_->frames();
    const bool oks[] = {true, true, true, false, true};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(frames[i].checksumOk, oks[i]) << i;
    EXPECT_EQ(frames[3].packet, (Bytes{0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x54}));
}

TEST_F(SimTest, ClockSetIsKeptAndStampsResetAndPowerEvents) {
    const std::time_t t = 1600000000;
    send(clockSetMsg(t), ADDR_CLOCK);
    // A clock-set has no reply to wait for, so the recorded frame is the sign that it has arrived.
    ASSERT_TRUE(sim_->waitForFrames(1, 2s));
    EXPECT_GE(sim_->clock(), t);
    EXPECT_LE(sim_->clock(), t + 2);

    send({CMD_RESET_TEST});
    send({CMD_POWER_TEST});
    // The count runs from the simulator's start, so 3 includes the clock-set.
    ASSERT_TRUE(sim_->waitForFrames(3, 2s));
    // Takes both replies off the port, or they would be read as the start of the log. They are
    // equally long, having one letter each.
    readChunks(port_, 2 * replyFrame({'R'}).size());

    send({CMD_LOG});
    // 61 bytes are the letter 'L' and twelve records of five; the zeros only serve to get the
    // frame's length.
    const std::size_t size = replyFrame(Bytes(61, 0)).size();
    const auto msgs = messagesIn(joined(readChunks(port_, size)));
    ASSERT_EQ(msgs.size(), 1u);
    const Bytes& log = msgs[0];
    ASSERT_EQ(log.size(), 1u + 12 * 5);
    EXPECT_EQ(log[0], 'L');
    // Puts a record's time together from its four bytes, low byte first. The last byte is widened
    // before the shift, since moving a set top bit into an int's sign would go wrong.
    auto ts = [&](std::size_t rec) {
        const std::uint8_t* p = &log[1 + rec * 5];
        return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    };
    EXPECT_GE(ts(0), t);
    EXPECT_LE(ts(0), t + 2);
    // The event follows four bytes of time: index 1 + 4 in the first record, and 1 + 9 in the
    // second.
    EXPECT_EQ(log[1 + 4], EVENT_RESET);
    EXPECT_GE(ts(1), ts(0));
    EXPECT_EQ(log[1 + 9], EVENT_POWER);
    for (std::size_t rec = 2; rec < 12; ++rec) EXPECT_EQ(ts(rec), 0u) << rec;
}

TEST_F(SimTest, SplitSendsReplyOverSeveralReads) {
    // Set before the request, so that the reply to it is already the one sent in pieces.
    sim_->setSplit(true);
    send({CMD_TEMPERATURE});
    const Bytes want = replyFrame({'T', 0xA5, 0x0B});
    const auto chunks = readChunks(port_, want.size());
    EXPECT_EQ(joined(chunks), want);
    // Pieces go out SPLIT_GAP apart; a reader that keeps up sees several.
    EXPECT_GT(chunks.size(), 1u);
}

TEST_F(SimTest, JoinSendsTwoRepliesInOneWrite) {
    sim_->setJoin(true);
    send({CMD_TEMPERATURE});
    // The first request must have been taken in alone, so that its reply is really held back for
    // the second.
    ASSERT_TRUE(sim_->waitForFrames(1, 2s));
    send({CMD_KEEP_ALIVE});
    Bytes want = replyFrame({'T', 0xA5, 0x0B});
    const Bytes u = replyFrame({'U'});
    want.insert(want.end(), u.begin(), u.end());
    const auto chunks = readChunks(port_, want.size());
    // The count of chunks is the point here: the same bytes in two reads would mean two writes.
    ASSERT_EQ(chunks.size(), 1u) << "both replies in one read";
    EXPECT_EQ(chunks[0], want);

    // Switching off sends a reply that waits for a partner.
    send({CMD_STOP_TIMER});
    // The request has to arrive while joining is still on. Were it switched off first, the reply
    // would go out at once and nothing would have been held.
    ASSERT_TRUE(sim_->waitForFrames(3, 2s));
    sim_->setJoin(false);
    EXPECT_EQ(joined(readChunks(port_, u.size())), replyFrame({'S'}));
}

TEST_F(SimTest, OneShotFaultsShapeOnlyTheNextReply) {
    const Bytes good = replyFrame({'U'});

    sim_->damageNextChecksum();
    send({CMD_KEEP_ALIVE});
    Bytes got = joined(readChunks(port_, good.size()));
    ASSERT_EQ(got.size(), good.size());
    // Second from the end is the checksum, one more than it should be: 54 in place of 53. The cast
    // keeps the sum to one byte when it wraps past FF.
    EXPECT_EQ(got[got.size() - 2], static_cast<std::uint8_t>(good[good.size() - 2] + 1));
    EXPECT_EQ(messagesIn(got), std::vector<Bytes>{Bytes{0x00}}) << "rejected by unpack";

    sim_->invalidEscapeNext();
    send({CMD_KEEP_ALIVE});
    got = joined(readChunks(port_, good.size() + 1));
    Bytes want = good;
    // The escape byte goes right before the closing delimiter, where it begins no valid pair, and
    // makes the frame one byte longer.
    want.insert(want.end() - 1, ESC_SYMB);
    EXPECT_EQ(got, want);

    sim_->garbageNext();
    send({CMD_KEEP_ALIVE});
    got = joined(readChunks(port_, sizeof Kolt4Sim::GARBAGE + good.size()));
    want.assign(std::begin(Kolt4Sim::GARBAGE), std::end(Kolt4Sim::GARBAGE));
    want.insert(want.end(), good.begin(), good.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(messagesIn(got), std::vector<Bytes>{Bytes{'U'}}) << "garbage is passed over";

    // A fourth request with no fault set must get a plain reply, which shows that none of the
    // three lasted beyond its one use.
    send({CMD_KEEP_ALIVE});
    EXPECT_EQ(joined(readChunks(port_, good.size())), good);
}

TEST_F(SimTest, SilentRecordsButAnswersNothing) {
    sim_->setSilent(true);
    send({CMD_TEMPERATURE});
    // The request is known to have arrived before the 300 ms of listening begin, so the silence is
    // not just a slow start.
    ASSERT_TRUE(sim_->waitForFrames(1, 2s));
    EXPECT_TRUE(readChunks(port_, 1, 300ms).empty());
}

TEST_F(SimTest, SendMessageAndRawBytesReachThePort) {
    // Sent without any request. The 0xC0 in the message must go out escaped, as replyFrame does
    // for the bytes expected.
    ASSERT_TRUE(sim_->sendMessage(Bytes{'A', 0xC0}));
    const Bytes want = replyFrame({'A', 0xC0});
    EXPECT_EQ(joined(readChunks(port_, want.size())), want);
}

TEST_F(SimTest, LogKeepsTheTwelveNewestEvents) {
    // Two more than the log holds, with resets at even and power events at odd positions. Events 0
    // and 1 drop out, which leaves 2 to 13, from a reset to a power event.
    for (int i = 0; i < 14; ++i) sim_->addEvent(i % 2 == 0 ? EVENT_RESET : EVENT_POWER);
    const auto log = sim_->log();
    ASSERT_EQ(log.size(), LOG_RECORDS);
    EXPECT_EQ(log.front().value, EVENT_RESET);  // the 3rd event, a reset
    EXPECT_EQ(log.back().value, EVENT_POWER);
}

// Commands as the program reads them from standard input.
TEST_F(SimTest, CommandsDriveTheSimulator) {
    struct Case {
        const char* line;
        bool ok;
    };
    // The accepted lines also set up the checks below: temperature 2730, the clock, and one power
    // event. The refused ones must leave no trace, or the log and the temperature would differ. An
    // empty line is no error.
    const Case cases[] = {
        {"temp 2730", true},        {"temp 70000", false}, {"temp x", false},      {"split maybe", false},
        {"join off", true},         {"send", false},       {"send C0 1", false},   {"bogus", false},
        {"clock 1600000000", true}, {"event power", true}, {"event other", false}, {"", true},
    };
    for (const Case& c : cases) {
        const CommandResult r = runCommand(*sim_, c.line);
        EXPECT_EQ(r.error.empty(), c.ok) << c.line << ": " << r.error;
        EXPECT_FALSE(r.quit) << c.line;
    }
    EXPECT_EQ(runCommand(*sim_, "log").out, "log 1600000000:power");
    EXPECT_EQ(runCommand(*sim_, "clock").out.rfind("clock 160000000", 0), 0u);

    send({CMD_TEMPERATURE});
    // 2730 is 0x0AAA, so the later "temp 70000" and "temp x" changed nothing.
    const Bytes want = replyFrame({'T', 0xAA, 0x0A});
    EXPECT_EQ(joined(readChunks(port_, want.size())), want);

    // The bytes go to the port as they are, so the line must hold a whole frame. Its sum is FE +
    // 45 = 0x143, so 43.
    EXPECT_TRUE(runCommand(*sim_, "send C0 00 02 FF FF FF FF 45 43 C0").error.empty());
    EXPECT_EQ(joined(readChunks(port_, 10)), replyFrame({'E'}));
    // Only a flag for the caller: the simulator itself goes on, and the commands below still reach
    // it.
    EXPECT_TRUE(runCommand(*sim_, "quit").quit);

    const CommandResult hang = runCommand(*sim_, "hangup");
    EXPECT_FALSE(hang.quit);
    EXPECT_TRUE(sim_->hungUp());
    EXPECT_FALSE(runCommand(*sim_, "send 00").error.empty()) << "nothing to write to";
    // None of these bad forms may bring the device back, since the good return below works only
    // while it is hung up.
    for (const char* bad : {"return -1", "return soon", "return link", "return locked x"})
        EXPECT_FALSE(runCommand(*sim_, bad).error.empty()) << bad;
    const CommandResult back = runCommand(*sim_, "return 0 serial KOLT-B");
    EXPECT_EQ(back.out, "return " + sim_->slavePath()) << back.error;
    EXPECT_EQ(runCommand(*sim_, "serial").out, "serial KOLT-B");
    EXPECT_FALSE(runCommand(*sim_, "return").error.empty()) << "not hung up";
}

// Gives an empty string when there is no link, so a missing link can be compared like any other
// target.
std::string linkTarget(const std::string& link) {
    char buf[256];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST_F(SimTest, ComesBackBehindItsLinkOrAnotherKeepingItsState) {
    const std::string first = ::testing::TempDir() + "kolt4sim_return_a_" + std::to_string(getpid());
    const std::string second = ::testing::TempDir() + "kolt4sim_return_b_" + std::to_string(getpid());
    std::string error;
    ASSERT_TRUE(sim_->linkAt(first, &error)) << error;
    sim_->setSerialNumber("KOLT-A");
    sim_->addEvent(EVENT_RESET);
    const std::vector<LogRecord> logBefore = sim_->log();
    EXPECT_FALSE(sim_->comeBack(&error)) << "only a device that went can come back";

    struct Case {
        std::string link;  // "" for the one it had
        std::string want;
    };
    // The first round comes back behind the link it had, the second moves to a new one. The
    // temperature, log and serial number must last through both.
    for (const Case& c : {Case{"", first}, Case{second, second}}) {
        SCOPED_TRACE(c.want);
        sim_->hangUp();
        EXPECT_EQ(linkTarget(c.want), "") << "the path goes with the device";
        std::uint8_t buf[64];
        const serial::IoResult rd = port_->read(buf);
        EXPECT_TRUE((rd.ok() && rd.count == 0) || rd.status.err == EIO) << rd.status.text;
        // The old handle belongs to the terminal that went; a new port is opened through the link
        // after the return.
        port_->close();

        ASSERT_TRUE(sim_->comeBack(&error, c.link)) << error;
        EXPECT_EQ(sim_->linkPath(), c.want);
        // The link must lead to the new terminal, not to the path from before the hang-up.
        EXPECT_EQ(linkTarget(c.want), sim_->slavePath());
        serial::OpenResult r = serial::openPort(c.want);
        ASSERT_TRUE(r.ok()) << r.status.text;
        port_ = r.port;
        send({CMD_TEMPERATURE});
        const Bytes want = replyFrame({'T', 0xA5, 0x0B});
        EXPECT_EQ(joined(readChunks(port_, want.size())), want);
    }
    EXPECT_EQ(sim_->log().size(), logBefore.size()) << "the same device, with its log";
    EXPECT_EQ(sim_->serialNumber(), "KOLT-A");
    // Destroying the simulator, not a hang-up, is what has to remove the link this time.
    sim_.reset();
    EXPECT_EQ(linkTarget(second), "") << "the link goes with the simulator";
}

TEST_F(SimTest, ALockedReturnRefusesOpensUntilItsTimeIsUp) {
    // The lock shows as EACCES, a matter of file modes, which a thread with root's rights would
    // pass over. Kept to the end of the test, and where it cannot take effect the test is skipped.
    serial::testing::FileModesBind modes;
    if (!modes.ok()) GTEST_SKIP() << "file modes cannot bind this thread";
    sim_->hangUp();
    port_->close();
    std::string error;
    // Taken before the return, so the 300 ms of the lock lie wholly within the time measured at
    // the end.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim_->comeBack(&error, "", 300ms)) << error;
    const serial::OpenResult refused = serial::openPort(sim_->slavePath());
    EXPECT_EQ(refused.status.err, EACCES) << refused.status.text;
    serial::OpenResult r;
    // Tries again every 20 ms until the port opens, and gives up after 3 s so that a lock never
    // lifted fails the test and does not hang it.
    while (!(r = serial::openPort(sim_->slavePath())).ok() && std::chrono::steady_clock::now() - t0 < 3s)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(r.ok()) << r.status.text;
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
}

}  // namespace
}  // namespace tarnlink::sim
