// The serial port on the simulator's pseudo-terminal: settings, exclusive
// access, failures that leave nothing open, close against a blocked read,
// closed handles, whole writes and hang-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "serial/serial.h"
#include "sim/kolt4sim.h"
#include "sim/pty.h"
#include "slip/packet.h"
#include "test_support.h"

namespace tarnlink::serial {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using sim::Kolt4Sim;
using Clock = std::chrono::steady_clock;

class SimPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        sim_ = Kolt4Sim::start({}, &error);
        ASSERT_TRUE(sim_) << error;
    }

    PortHandle openSim() {
        OpenResult r = openPort(sim_->slavePath());
        EXPECT_TRUE(r.ok()) << r.status.text;
        EXPECT_EQ(r.status.err, 0);
        return r.port;
    }

    std::unique_ptr<Kolt4Sim> sim_;
};

TEST_F(SimPortTest, OpenAppliesLineSettingsAndLeavesDescriptorNonBlocking) {
    const auto before = openFds();
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    const auto fds = newFdsOn(before, openFds(), sim_->slavePath());
    ASSERT_EQ(fds.size(), 1u);
    const int fd = fds[0];

    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B115200);
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL | HUPCL), static_cast<tcflag_t>(CREAD | CLOCAL | HUPCL));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (INPCK | IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);

    const int flags = fcntl(fd, F_GETFL);
    EXPECT_NE(flags & O_NONBLOCK, 0) << "no call may sleep in the kernel where a close cannot reach it";
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(port->path(), sim_->slavePath());
    EXPECT_TRUE(port->isOpen());
}

// A second open fails while the first holds the port, also for root, whom
// TIOCEXCL does not stop; after a close the port opens again.
TEST_F(SimPortTest, SecondOpenOfHeldPortFailsUntilClosed) {
    PortHandle first = openSim();
    ASSERT_TRUE(first);
    const auto before = openFds();
    OpenResult second = openPort(sim_->slavePath());
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.port, nullptr);
    EXPECT_EQ(second.status.err, EBUSY);
    EXPECT_FALSE(second.status.text.empty());
    EXPECT_EQ(openFds(), before);

    first->close();
    OpenResult again = openPort(sim_->slavePath());
    EXPECT_TRUE(again.ok()) << again.status.text;
}

// Another program holding the lock keeps its line settings: a refused open
// changes nothing on the port.
TEST_F(SimPortTest, RefusedOpenLeavesHoldersSettingsAlone) {
    const int other = ::open(sim_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(other, &tio), 0);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(other, TCSANOW, &tio), 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    OpenResult r = openPort(sim_->slavePath());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status.err, EBUSY);

    termios after{};
    ASSERT_EQ(tcgetattr(other, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), B9600);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    ::close(other);
}

struct BadPath {
    const char* name;
    std::string path;
    int err;
    bool rootCanOpen;  // root bypasses file permissions
};

void PrintTo(const BadPath& c, std::ostream* os) { *os << c.path; }

class OpenFailureTest : public ::testing::TestWithParam<BadPath> {};

TEST_P(OpenFailureTest, FailsWithCauseAndLeavesNothingOpen) {
    const BadPath& c = GetParam();
    if (c.rootCanOpen && geteuid() == 0) GTEST_SKIP() << "root opens it regardless";
    const auto before = openFds();
    OpenResult r = openPort(c.path);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.port, nullptr);
    EXPECT_EQ(r.status.err, c.err) << r.status.text;
    EXPECT_EQ(r.status.text, std::strerror(c.err));
    EXPECT_EQ(openFds(), before);
}

std::string scratchFile(const char* name, mode_t mode) {
    const std::string path = ::testing::TempDir() + "tarnlink_serial_" + name;
    std::ofstream(path) << "not a terminal\n";
    chmod(path.c_str(), mode);
    return path;
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenFailureTest,
                         ::testing::Values(BadPath{"missing", "/dev/tarnlink-no-such-port", ENOENT, false},
                                           BadPath{"devnull", "/dev/null", ENOTTY, false},
                                           BadPath{"regular", scratchFile("regular", 0644), ENOTTY, false},
                                           BadPath{"directory", "/tmp", EISDIR, false},
                                           BadPath{"noaccess", scratchFile("noaccess", 0), EACCES, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimPortTest, CloseEndsBlockedReadAtOnceAndReleasesDescriptors) {
    const auto before = openFds();
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    EXPECT_EQ(openFds().size(), before.size() + 2) << "the port and its wake descriptor";

    auto reader = std::async(std::launch::async, [&] {
        std::uint8_t buf[64];
        return port->read(buf);
    });
    ASSERT_EQ(reader.wait_for(200ms), std::future_status::timeout) << "the read must wait for bytes";

    const auto t0 = Clock::now();
    port->close();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
    const IoResult r = reader.get();
    EXPECT_LT(Clock::now() - t0, 1s);
    EXPECT_EQ(r.status.err, ERR_CLOSED);
    EXPECT_EQ(r.count, 0u);
    EXPECT_FALSE(r.status.text.empty());
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(openFds(), before);
}

TEST_F(SimPortTest, ClosedHandleRefusesReadAndWriteAtOnce) {
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    port->close();
    port->close();  // only the first close acts
    EXPECT_FALSE(port->isOpen());

    // Bytes waiting on the line do not make a read on a closed port succeed.
    ASSERT_TRUE(sim_->sendRaw(Bytes{0xC0, 0x55, 0xC0}));
    std::uint8_t buf[64];
    const IoResult rd = port->read(buf);
    EXPECT_EQ(rd.status.err, ERR_CLOSED);
    EXPECT_EQ(rd.count, 0u);

    const Bytes frame = pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    const IoResult wr = port->write(frame);
    EXPECT_EQ(wr.status.err, ERR_CLOSED);
    EXPECT_EQ(wr.status.text, std::strerror(EBADF));
    EXPECT_FALSE(sim_->waitForFrames(1, 200ms)) << "nothing may reach the device";
}

// Another program that opens the port while our close still drains cannot
// get it (its frame would go out with ours flushed away); it gets it once the
// close is done, and its frame reaches the device.
TEST_F(SimPortTest, ASecondOpenerDuringOurCloseWaitsAndItsFrameArrives) {
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    int duringClose = 0;  // errno of the other program's lock, taken while we drain
    testing::setBeforeDrain([&](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        duringClose = fd < 0 ? errno : (flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno);
        if (fd >= 0) ::close(fd);
    });
    port->closeInBackground();
    ASSERT_TRUE(awaitCloses(2s));
    testing::setBeforeDrain({});
    EXPECT_NE(duringClose, 0) << "the port was free to another program before our close was done";

    const int other = ::open(sim_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "free once our close is done";
    termios tio{};
    ASSERT_EQ(tcgetattr(other, &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(other, TCSANOW, &tio), 0);
    const Bytes frame = pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    ASSERT_EQ(::write(other, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    EXPECT_TRUE(sim_->waitForFrames(1, 2s)) << "the other program's frame reaches the device";
    ::close(other);
}

// A background close returns before the drain and the kernel's close; an
// open of the same port right after it waits for them and succeeds.
TEST_F(SimPortTest, ReopenRightAfterABackgroundCloseSucceeds) {
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    testing::setBeforeDrain([](const std::string&) { std::this_thread::sleep_for(800ms); });
    const auto t0 = Clock::now();
    port->closeInBackground();
    EXPECT_LT(Clock::now() - t0, 600ms) << "the caller does not wait for the drain";
    EXPECT_FALSE(port->isOpen());
    OpenResult again = openPort(sim_->slavePath());
    testing::setBeforeDrain({});
    EXPECT_TRUE(again.ok()) << again.status.text;
    EXPECT_GE(Clock::now() - t0, 800ms) << "the open waited for our own close";
}

TEST_F(SimPortTest, DestructorClosesAndReleasesThePort) {
    const auto before = openFds();
    { PortHandle port = openSim(); }
    EXPECT_EQ(openFds(), before);
    EXPECT_TRUE(openPort(sim_->slavePath()).ok());
}

// A device that stops taking bytes (output stopped on the terminal): the
// write fails at its deadline with the timed-out text, nothing reaches the
// device, and the next frame after the stall arrives whole.
TEST_F(SimPortTest, StalledDeviceTimesTheWriteOutAndTheNextFrameArrivesWhole) {
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    ASSERT_TRUE(sim_->setStalled(true));
    const Bytes lost = pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    const auto t0 = Clock::now();
    const IoResult r = port->write(lost, t0 + 300ms);
    const auto took = Clock::now() - t0;
    EXPECT_EQ(r.status.err, ETIMEDOUT);
    EXPECT_EQ(r.status.text, "write timed out: the device is not taking data");
    EXPECT_EQ(r.count, 0u);
    EXPECT_GE(took, 300ms) << "not before the deadline";
    EXPECT_LT(took, 1300ms);
    EXPECT_FALSE(sim_->waitForFrames(1, 100ms));

    ASSERT_TRUE(sim_->setStalled(false));
    const Bytes next = pack(Bytes{CMD_STOP_TIMER}, ADDR_CMD);
    const IoResult again = port->write(next);
    ASSERT_TRUE(again.ok()) << again.status.text;
    EXPECT_EQ(again.count, next.size());
    ASSERT_TRUE(sim_->waitForFrames(1, 2s));
    EXPECT_FALSE(sim_->waitForFrames(2, 100ms));
    EXPECT_TRUE(sim_->frames()[0].checksumOk);
    EXPECT_EQ(unpack(sim_->frames()[0].packet), Bytes{CMD_STOP_TIMER});
}

// A close ends a write that waits for a stalled device at once, with the
// closed-port failure, and itself returns at once.
TEST_F(SimPortTest, CloseEndsAStalledWriteAtOnce) {
    const auto before = openFds();
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    ASSERT_TRUE(sim_->setStalled(true));
    auto writer = std::async(std::launch::async,
                             [&] { return port->write(pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD), Clock::now() + 30s); });
    ASSERT_EQ(writer.wait_for(200ms), std::future_status::timeout) << "the write must wait for room";
    const auto t0 = Clock::now();
    port->close();
    EXPECT_LT(Clock::now() - t0, 1s);
    ASSERT_EQ(writer.wait_for(1s), std::future_status::ready);
    const IoResult r = writer.get();
    EXPECT_EQ(r.status.err, ERR_CLOSED);
    EXPECT_EQ(r.status.text, std::strerror(EBADF));
    EXPECT_EQ(openFds(), before);
    ASSERT_TRUE(sim_->setStalled(false));
    EXPECT_FALSE(sim_->waitForFrames(1, 100ms)) << "the discarded frame never arrives";
}

// A far side that never reads: the port's output fills up. A write then
// takes what fits and fails at its deadline, never reporting success; once
// the far side reads again, a frame larger than the room left is continued
// until it is out whole; a close with output pending returns at once.
class FullPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim::openPty(pty_, &error)) << error;
        // A second descriptor of the port, open before the port is held, fills it.
        filler_ = ::open(pty_.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler_, 0);
        OpenResult r = openPort(pty_.slavePath);
        ASSERT_TRUE(r.ok()) << r.status.text;
        port_ = r.port;
        fcntl(pty_.master, F_SETFL, fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override {
        if (port_) port_->close();
        for (int fd : {filler_, pty_.slave, pty_.master})
            if (fd >= 0) ::close(fd);
    }

    // Writes through the second descriptor until the output takes no more,
    // also after the kernel has moved what it could to the far side's queue.
    std::size_t fill() {
        const Bytes chunk(4096, 0x11);
        std::size_t total = 0;
        for (;;) {
            const ssize_t n = ::write(filler_, chunk.data(), chunk.size());
            if (n > 0) {
                total += static_cast<std::size_t>(n);
                continue;
            }
            pollfd room{filler_, POLLOUT, 0};
            if (::poll(&room, 1, 200) <= 0) return total;
        }
    }

    // Everything the far side can read now.
    Bytes drain() {
        Bytes all;
        std::uint8_t buf[4096];
        ssize_t n;
        while ((n = ::read(pty_.master, buf, sizeof buf)) > 0) all.insert(all.end(), buf, buf + n);
        return all;
    }

    sim::Pty pty_;
    int filler_ = -1;
    PortHandle port_;
};

TEST_F(FullPtyTest, WriteIntoAFullPortTimesOut) {
    ASSERT_GT(fill(), 0u);
    const Bytes frame = pack(Bytes(200, 0xC0), ADDR_CMD);
    const auto t0 = Clock::now();
    const IoResult r = port_->write(frame, t0 + 300ms);
    const auto took = Clock::now() - t0;
    EXPECT_EQ(r.status.err, ETIMEDOUT);
    EXPECT_LT(r.count, frame.size());
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1300ms);

    const auto c0 = Clock::now();
    port_->close();
    EXPECT_LT(Clock::now() - c0, 1s) << "a close with output pending returns at once";
}

TEST_F(FullPtyTest, APartialWriteIsContinuedUntilTheFrameIsOutWhole) {
    const std::size_t filled = fill();
    ASSERT_GT(filled, 0u);
    Bytes data(8192);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    auto writer = std::async(std::launch::async, [&] { return port_->write(data, Clock::now() + 30s); });
    ASSERT_EQ(writer.wait_for(200ms), std::future_status::timeout) << "no room yet";

    // The far side reads again, in small bites, until everything has come.
    Bytes got;
    const auto end = Clock::now() + 10s;
    while (got.size() < filled + data.size() && Clock::now() < end) {
        std::uint8_t buf[512];
        const ssize_t n = ::read(pty_.master, buf, sizeof buf);
        if (n > 0) got.insert(got.end(), buf, buf + n);
        else std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(writer.wait_for(2s), std::future_status::ready);
    const IoResult r = writer.get();
    ASSERT_TRUE(r.ok()) << r.status.text;
    EXPECT_EQ(r.count, data.size());
    ASSERT_EQ(got.size(), filled + data.size());
    EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(filled), got.end()), data);
    EXPECT_TRUE(drain().empty());
}

// Frames up to far past the largest the monitor sends arrive whole, each from
// a single write.
TEST_F(SimPortTest, WriteReachesDeviceWhole) {
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    const std::vector<Bytes> messages = {
        {CMD_KEEP_ALIVE},
        clockSetMsg(0x60DB5E00),  // contains DB, escaped on the wire
        Bytes(200, 0xC0),         // every byte escaped: 400-byte frame body
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::uint8_t addr = i == 1 ? ADDR_CLOCK : ADDR_CMD;
        const Bytes frame = pack(messages[i], addr);
        const IoResult r = port->write(frame);
        ASSERT_TRUE(r.ok()) << r.status.text;
        EXPECT_EQ(r.count, frame.size());
        ASSERT_TRUE(sim_->waitForFrames(i + 1, 2s));
        const sim::RxFrame got = sim_->frames().at(i);
        EXPECT_TRUE(got.checksumOk);
        EXPECT_EQ(unpack(got.packet), messages[i]);
        EXPECT_EQ(got.packet.at(1), addr);
    }
}

TEST_F(SimPortTest, ReadReturnsWhatIsThereUpToBufferSize) {
    const auto before = openFds();
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    const auto fds = newFdsOn(before, openFds(), sim_->slavePath());
    ASSERT_EQ(fds.size(), 1u);
    Bytes burst(100);
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(sim_->sendRaw(burst));
    int waiting = 0;
    for (int i = 0; i < 200 && waiting < 100; ++i) {
        std::this_thread::sleep_for(10ms);
        ASSERT_EQ(ioctl(fds[0], FIONREAD, &waiting), 0);
    }
    ASSERT_EQ(waiting, 100);

    const auto chunks = readChunks(port, burst.size());
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].size(), 64u) << "a full buffer when more is waiting";
    EXPECT_EQ(joined(chunks), burst);
}

// The device going away ends a waiting read with end of data or EIO, and
// every later read returns at once the same way instead of waiting.
TEST_F(SimPortTest, HangUpEndsReadWithEndOfDataOrEio) {
    PortHandle port = openSim();
    ASSERT_TRUE(port);
    auto reader = std::async(std::launch::async, [&] {
        std::uint8_t buf[64];
        return port->read(buf);
    });
    ASSERT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    sim_->hangUp();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);

    auto endedOnHangUp = [](const IoResult& r) { return (r.ok() && r.count == 0) || r.status.err == EIO; };
    const IoResult first = reader.get();
    EXPECT_TRUE(endedOnHangUp(first)) << first.status.err << " " << first.status.text;

    for (int i = 0; i < 3; ++i) {
        auto again = std::async(std::launch::async, [&] {
            std::uint8_t buf[64];
            return port->read(buf);
        });
        ASSERT_EQ(again.wait_for(1s), std::future_status::ready) << "a read on a hung-up port must not wait";
        EXPECT_TRUE(endedOnHangUp(again.get()));
    }

    const IoResult wr = port->write(pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD));
    EXPECT_FALSE(wr.ok());
    EXPECT_EQ(wr.status.err, EIO) << wr.status.text;
    EXPECT_EQ(wr.status.text, std::strerror(EIO));
    port->close();
}

// Close from one thread while others read and write: every call ends, none
// fails with anything but the closed-port failure.
TEST_F(SimPortTest, CloseRacingReadsAndWritesEndsThemAll) {
    for (int round = 0; round < 20; ++round) {
        PortHandle port = openSim();
        ASSERT_TRUE(port);
        std::atomic<bool> go{false};
        auto reader = std::async(std::launch::async, [&] {
            while (!go) std::this_thread::yield();
            std::uint8_t buf[64];
            IoResult r;
            do r = port->read(buf);
            while (r.ok());
            return r;
        });
        auto writer = std::async(std::launch::async, [&] {
            while (!go) std::this_thread::yield();
            const Bytes frame = pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD);
            IoResult r;
            do r = port->write(frame);
            while (r.ok());
            return r;
        });
        go = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        port->close();
        ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
        ASSERT_EQ(writer.wait_for(2s), std::future_status::ready);
        EXPECT_EQ(reader.get().status.err, ERR_CLOSED);
        EXPECT_EQ(writer.get().status.err, ERR_CLOSED);
    }
}

}  // namespace
}  // namespace tarnlink::serial
