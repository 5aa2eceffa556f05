// The Windows serial port against the simulator, which tests/windows/with-sim
// puts behind a COM port (TARNLINK_TEST_PORT): open and exclusive access, a
// request written and its reply read through the link thread's primitives,
// and closes that end waits and reads at once. Prints the wake-up times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "serial/device.h"
#include "serial/serial.h"
#include "slip/packet.h"
#include "slip/slip.h"

namespace tarnlink::serial {
namespace {

using namespace std::chrono_literals;

// Generous: the machine is shared and Wine adds its server's round trips.
constexpr auto BOUND = 5s;

std::string portName() {
    const char* name = std::getenv("TARNLINK_TEST_PORT");
    return name != nullptr ? name : "";
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class SimPortWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (portName().empty()) GTEST_SKIP() << "TARNLINK_TEST_PORT names no port (run through tests/windows/with-sim)";
        OpenResult r = openPort(portName());
        ASSERT_TRUE(r.ok()) << r.status.err << " " << r.status.text;
        port_ = r.port;
    }
    void TearDown() override {
        if (port_) port_->close();
    }

    // Writes `msg` packed for the command address through writeNow and wait.
    void send(std::uint8_t cmd) {
        const Bytes frame = pack(Bytes{cmd}, ADDR_CMD);
        const IoResult w = port_->writeNow(frame);
        ASSERT_TRUE(w.ok()) << w.status.text;
        ASSERT_EQ(w.count, frame.size());
    }

    // The next whole frame read through wait and readNow, by `until`.
    std::optional<Bytes> nextFrame(Clock::time_point until) {
        for (;;) {
            Bytes frame = slipDec(decoder_);
            if (!frame.empty()) return frame;
            const Readiness r = port_->wait(waker_, false, until);
            if (!r.status.ok()) {
                ADD_FAILURE() << r.status.text;
                return std::nullopt;
            }
            if (!r.readable) return std::nullopt;  // the deadline passed
            std::uint8_t buf[256];
            const IoResult got = port_->readNow(buf);
            if (!got.ok() && got.status.err == EAGAIN) continue;
            if (!got.ok() || got.count == 0) {
                ADD_FAILURE() << "read: " << got.status.text;
                return std::nullopt;
            }
            slipAppend(decoder_, std::span<const std::uint8_t>(buf, got.count));
        }
    }

    PortHandle port_;
    Waker waker_;
    _sdstate decoder_;
};

TEST_F(SimPortWin32Test, ASecondOpenIsRefusedAsInUse) {
    const OpenResult second = openPort(portName());
    if (second.ok()) {
        second.port->close();
        GTEST_SKIP() << "this Wine gives a COM port to two handles; Windows opens it once (share mode 0)";
    }
    EXPECT_EQ(second.status.err, EBUSY) << second.status.text;
    EXPECT_EQ(openFailureCause(second.status), "in use by another program");
}

TEST_F(SimPortWin32Test, TheListNamesThePortWithoutAUsbIdentity) {
    const ListResult listed = listPorts();
    ASSERT_TRUE(listed.ok()) << listed.status.text;
    const auto it =
        std::find_if(listed.ports.begin(), listed.ports.end(), [](const PortInfo& p) { return p.path == portName(); });
    ASSERT_NE(it, listed.ports.end()) << "not listed: " << portName();
    EXPECT_FALSE(it->usb);
    EXPECT_EQ(it->vid, "0000");
    EXPECT_TRUE(it->serialNumber.empty());
    EXPECT_EQ(
        std::count_if(listed.ports.begin(), listed.ports.end(), [](const PortInfo& p) { return p.path == portName(); }),
        1)
        << "listed once";
}

// Run with the simulator stalled (TARNLINK_TEST_STALLED): the device takes nothing.
TEST_F(SimPortWin32Test, AStalledDeviceHoldsAWriteUntilItsDeadlineAndNoLonger) {
    if (std::getenv("TARNLINK_TEST_STALLED") == nullptr) GTEST_SKIP() << "the simulator is not stalled";
    const Bytes frame = pack(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD);
    // The first frame is held by the pending write; the next finds no room.
    ASSERT_EQ(port_->writeNow(frame).count, frame.size());
    const Clock::time_point held = Clock::now();
    const IoResult next = port_->writeNow(frame);
    ASSERT_TRUE(next.ok()) << next.status.text;
    EXPECT_EQ(next.count, 0u);
    // Room again once the held write's deadline has passed and it was cancelled.
    const Readiness r = port_->wait(waker_, true, Clock::now() + BOUND);
    ASSERT_TRUE(r.status.ok()) << r.status.text;
    EXPECT_TRUE(r.writable);
    const double freed = msSince(held);
    std::printf("a held write gave up its frame after %.0f ms\n", freed);
    EXPECT_GE(freed, 590.0);

    // A blocking write ends at its own deadline.
    const Clock::time_point start = Clock::now();
    const IoResult w = port_->write(frame, start + 300ms);
    EXPECT_EQ(w.status.err, ETIMEDOUT) << w.status.text;
    EXPECT_EQ(w.status.text, writeTimedOut().text);
    std::printf("a blocking write timed out after %.0f ms (its limit 300 ms)\n", msSince(start));

    // A close with a frame held waits at most its drain for it.
    ASSERT_EQ(port_->writeNow(frame).count, frame.size());
    const Clock::time_point closing = Clock::now();
    port_->close();
    const double closed = msSince(closing);
    std::printf("close with a held frame: %.0f ms (the drain 250 ms)\n", closed);
    EXPECT_LT(closed, 3000.0);
}

TEST(PortWin32Test, AMissingPortIsNoSuchPort) {
    const OpenResult r = openPort("COM249");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status.err, ENOENT) << r.status.text;
    EXPECT_FALSE(r.status.text.empty());
    EXPECT_EQ(openFailureLine("COM249", r.status), "Cannot connect to COM249: no such port");
}

TEST_F(SimPortWin32Test, ATemperatureRequestGetsItsReplyThroughWaitAndReadNow) {
    // Nothing is there before the request: readNow does not wait.
    std::uint8_t buf[16];
    const Clock::time_point before = Clock::now();
    const IoResult none = port_->readNow(buf);
    EXPECT_EQ(none.status.err, EAGAIN);
    EXPECT_EQ(none.count, 0u);
    std::printf("readNow with nothing there returned in %.1f ms\n", msSince(before));

    const Clock::time_point sent = Clock::now();
    send(CMD_TEMPERATURE);
    const std::optional<Bytes> frame = nextFrame(Clock::now() + BOUND);
    ASSERT_TRUE(frame) << "no reply within the bound";
    std::printf("temperature request to whole reply: %.1f ms\n", msSince(sent));
    const Bytes msg = unpack(*frame);
    ASSERT_GE(msg.size(), 1u);
    EXPECT_EQ(msg[0], CMD_TEMPERATURE);
}

TEST_F(SimPortWin32Test, SeveralFramesInARowAllGoOutAndAreAnswered) {
    // writeNow takes a frame while none is pending and reports no room while
    // one is; the wait for writing ends when the device took it.
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
        const Bytes frame = pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
        const Clock::time_point until = Clock::now() + BOUND;
        IoResult w;
        for (;;) {
            w = port_->writeNow(frame);
            ASSERT_TRUE(w.ok()) << w.status.text;
            if (w.count == frame.size()) break;
            ASSERT_EQ(w.count, 0u);
            const Readiness r = port_->wait(waker_, true, until);
            ASSERT_TRUE(r.status.ok()) << r.status.text;
            ASSERT_TRUE(r.writable || r.readable) << "no room within the bound";
        }
        if (nextFrame(Clock::now() + BOUND)) ++answered;
    }
    EXPECT_EQ(answered, 5);
}

TEST_F(SimPortWin32Test, AWaitWithNothingToDoEndsAtItsDeadline) {
    const Clock::time_point start = Clock::now();
    const Readiness r = port_->wait(waker_, false, start + 200ms);
    EXPECT_TRUE(r.status.ok()) << r.status.text;
    EXPECT_FALSE(r.readable);
    EXPECT_FALSE(r.woken);
    EXPECT_GE(Clock::now() - start, 200ms);

    // The one-byte read is pending: a close cancels it (CancelIoEx), purges
    // and closes the handle.
    const Clock::time_point closing = Clock::now();
    port_->close();
    std::printf("close with the read pending: %.1f ms\n", msSince(closing));
    EXPECT_FALSE(port_->isOpen());
}

TEST_F(SimPortWin32Test, TheWakerEndsAWaitFromAnotherThread) {
    auto waiting = std::async(std::launch::async, [&] { return port_->wait(waker_, false, std::nullopt); });
    std::this_thread::yield();
    const Clock::time_point woke = Clock::now();
    waker_.wake();
    ASSERT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
    std::printf("waker to wait's end: %.1f ms\n", msSince(woke));
    const Readiness r = waiting.get();
    EXPECT_TRUE(r.status.ok()) << r.status.text;
    EXPECT_TRUE(r.woken);
    waker_.clear();
    EXPECT_FALSE(port_->wait(waker_, false, Clock::now() + 50ms).woken);
}

TEST_F(SimPortWin32Test, ACloseEndsAPendingWaitAndABlockedReadAtOnce) {
    auto waiting = std::async(std::launch::async, [&] { return port_->wait(waker_, false, std::nullopt); });
    auto reading = std::async(std::launch::async, [&] {
        std::uint8_t buf[8];
        return port_->read(buf);
    });
    // Both are in their waits (or about to be: a close first fails them at once).
    std::this_thread::sleep_for(100ms);
    const Clock::time_point closing = Clock::now();
    port_->closeInBackground();
    const double returned = msSince(closing);
    ASSERT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
    ASSERT_EQ(reading.wait_for(BOUND), std::future_status::ready);
    std::printf("closeInBackground returned in %.1f ms; the wait and the read had ended by %.1f ms\n", returned,
                msSince(closing));
    EXPECT_EQ(waiting.get().status.err, ERR_CLOSED);
    EXPECT_EQ(reading.get().status.err, ERR_CLOSED);
    EXPECT_FALSE(port_->isOpen());

    // The port opens again at once: the open waits for this process's own close.
    const Clock::time_point reopening = Clock::now();
    const OpenResult again = openPort(portName());
    ASSERT_TRUE(again.ok()) << again.status.text;
    std::printf("open after the background close: %.1f ms\n", msSince(reopening));
    again.port->close();
    EXPECT_TRUE(awaitCloses(BOUND));
}

TEST_F(SimPortWin32Test, AClosedPortFailsEveryCallAtOnce) {
    port_->close();
    std::uint8_t buf[4];
    EXPECT_EQ(port_->readNow(buf).status.err, ERR_CLOSED);
    EXPECT_EQ(port_->writeNow(buf).status.err, ERR_CLOSED);
    EXPECT_EQ(port_->read(buf).status.err, ERR_CLOSED);
    EXPECT_EQ(port_->write(buf).status.err, ERR_CLOSED);
    EXPECT_EQ(port_->wait(waker_, false, std::nullopt).status.err, ERR_CLOSED);
}

TEST_F(SimPortWin32Test, BlockingWriteAndReadCarryARequestAndItsReply) {
    const Bytes frame = pack(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    const IoResult w = port_->write(frame);
    ASSERT_TRUE(w.ok()) << w.status.text;
    EXPECT_EQ(w.count, frame.size());
    _sdstate decoder;
    Bytes reply;
    const Clock::time_point until = Clock::now() + BOUND;
    while (reply.empty() && Clock::now() < until) {
        std::uint8_t buf[64];
        const IoResult r = port_->read(buf);
        ASSERT_TRUE(r.ok() && r.count > 0) << r.status.text;
        slipAppend(decoder, std::span<const std::uint8_t>(buf, r.count));
        reply = slipDec(decoder);
    }
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(unpack(reply).at(0), CMD_TEMPERATURE);
}

}  // namespace
}  // namespace tarnlink::serial
