// The connection controller alone, without any window: its owner is told
// each change once and in order, and nothing it left behind runs after it
// is gone. This binary links the link library without the toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "controller_doubles.h"
#include "link/connection_controller.h"
#include "recording_sink.h"
#include "scratch_dir.h"
#include "slip/packet.h"

namespace tarnlink::test {
namespace {

using namespace std::chrono_literals;

// Counts the observer's sends by outcome.
class SendCounter : public LinkObserver {
public:
    void sent(const Bytes& msg, std::uint8_t, const serial::IoResult& r) override {
        std::lock_guard lock(mu_);
        (r.ok() ? ok_ : failed_).push_back(msg);
    }
    std::vector<Bytes> ok() const {
        std::lock_guard lock(mu_);
        return ok_;
    }

private:
    mutable std::mutex mu_;
    std::vector<Bytes> ok_, failed_;
};

class ControllerTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        link = (dir / "kolt4").string();
        std::string error;
        ASSERT_TRUE(dev->linkAt(link, &error)) << error;
        make(Timing{100ms, 1h, 60ms});
    }
    void TearDown() override {
        SimFixture::TearDown();
        ctl.reset();
    }
    void make(Timing timing) {
        ctl = std::make_unique<ConnectionController>(
            loop, owner,
            [this] {
                serial::ListResult r;
                if (!dev->hungUp()) r.ports.push_back({link, true, "0483", "A26A", "K1"});
                return r;
            },
            observer, timing);
    }
    template <class Pred>
    bool pumpUntil(Pred pred, std::chrono::milliseconds limit = 3s) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            loop->runDue();
            if (pred()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    ScratchDir scratch;
    std::filesystem::path dir = scratch.path();
    std::string link;
    std::shared_ptr<PumpedLoop> loop = std::make_shared<PumpedLoop>();
    RecordingOwner owner;
    std::shared_ptr<SendCounter> observer = std::make_shared<SendCounter>();
    std::unique_ptr<ConnectionController> ctl;
};

TEST_F(ControllerTest, ALossAndAReturnReachTheOwnerOnceEachInOrder) {
    ctl->listPorts(true);
    ctl->choose(link);
    ctl->followDevices({dir.string()});
    ctl->connect();
    EXPECT_TRUE(ctl->connecting()) << "the open goes on on the link's thread";
    EXPECT_FALSE(ctl->connected());
    ASSERT_TRUE(pumpUntil([&] { return owner.flashes > 0; })) << "the answered keep-alive lights the owner's light";
    ASSERT_TRUE(ctl->connected());

    dev->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !ctl->connected() && ctl->waiting(); }));
    std::string error;
    ASSERT_TRUE(dev->comeBack(&error)) << error;
    ASSERT_TRUE(pumpUntil([&] { return ctl->connected(); }));
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"connecting " + link, "connected " + link, "disconnected " + link + " lost",
                                        "waiting " + link, "connecting " + link, "connected " + link}));
    EXPECT_EQ(ctl->connectedSerial(), "K1");
    EXPECT_EQ(ctl->connectedPath(), link);

    ctl->disconnect(DownReason::User);
    ctl->disconnect(DownReason::User);
    EXPECT_EQ(owner.events.back(), "disconnected " + link + " user");
    EXPECT_EQ(owner.events.size(), 7u) << "a second disconnect tells nothing";
    EXPECT_TRUE(ctl->awaitClosed(3s)) << "the closed link's thread ends";
}

// A connect while connected, or while an open is under way, starts nothing;
// a disconnect during the open cancels it, and the port it opens is closed.
TEST_F(ControllerTest, ADisconnectCancelsTheOpenUnderWay) {
    ctl->choose(link);
    ctl->connect();
    ctl->connect();
    ASSERT_TRUE(ctl->connecting());
    ctl->disconnect(DownReason::User);
    EXPECT_FALSE(ctl->connecting());
    EXPECT_FALSE(ctl->connected());
    EXPECT_EQ(owner.events, (std::vector<std::string>{"connecting " + link, "open cancelled"}));
    EXPECT_EQ(ctl->send(CMD_TEMPERATURE).status.text, "not connected");

    // The cancelled open tells nothing more, and leaves the port free.
    ASSERT_TRUE(pumpUntil([&] { return serial::openPort(dev->slavePath()).ok(); }))
        << "the cancelled open closes the port it opened";
    EXPECT_EQ(owner.events.size(), 2u);

    ctl->connect();
    ASSERT_TRUE(pumpUntil([&] { return ctl->connected(); }));
    ctl->connect();
    loop->runDue();
    EXPECT_EQ(owner.events.back(), "connected " + link) << "a connect while connected starts nothing";
}

// What a failed open tells: for the user's connect and the start-up's, the
// owner's dialog; a port missing at the start is waited for.
struct OpenFailureCase {
    const char* name;
    bool atStart;
    bool busy;  // else the path does not exist
    int err;
    bool waits;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class ControllerOpenFailureTest : public ControllerTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(ControllerOpenFailureTest, TheOwnerIsToldOnceTheOpenEnds) {
    const OpenFailureCase& c = GetParam();
    serial::OpenResult other;
    std::string path = (dir / "absent").string();
    if (c.busy) {
        other = serial::openPort(dev->slavePath());
        ASSERT_TRUE(other.ok()) << other.status.text;
        path = link;
    }
    ctl->listPorts(false);
    ctl->choose(path);
    ctl->followDevices({dir.string()});
    ctl->connect(c.atStart);
    ASSERT_TRUE(pumpUntil([&] { return owner.told("open failed " + path + " user"); }))
        << ::testing::PrintToString(owner.events);
    EXPECT_EQ(owner.failure.err, c.err) << owner.failure.text;
    EXPECT_FALSE(ctl->connected());
    EXPECT_FALSE(ctl->connecting());
    EXPECT_EQ(ctl->waiting(), c.waits);
    EXPECT_EQ(owner.told("waiting " + path), c.waits);
    EXPECT_EQ(ctl->send(CMD_TEMPERATURE).status.text, "not connected");
}

INSTANTIATE_TEST_SUITE_P(Opens, ControllerOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"Busy", false, true, EBUSY, false},
                                           OpenFailureCase{"BusyAtStart", true, true, EBUSY, false},
                                           OpenFailureCase{"Missing", false, false, ENOENT, false},
                                           OpenFailureCase{"MissingAtStart", true, false, ENOENT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A command queued while connected goes out in order, told to the observer;
// one the device cannot take is told to the owner as not sent, later.
TEST_F(ControllerTest, ACommandTheDeviceDoesNotTakeIsToldLater) {
    make(Timing{1h, 1h, 60ms});
    ctl->choose(link);
    ctl->connect();
    ASSERT_TRUE(pumpUntil([&] { return ctl->connected(); }));
    ASSERT_TRUE(ctl->send(CMD_TEMPERATURE).ok());
    ASSERT_TRUE(ctl->send(CMD_LOG).ok());
    auto commands = [&] {
        std::vector<Bytes> sent;
        for (const Bytes& m : observer->ok())
            if (m.size() == 1 && m[0] != CMD_KEEP_ALIVE) sent.push_back(m);
        return sent;
    };
    ASSERT_TRUE(pumpUntil([&] { return commands().size() >= 2; }));
    EXPECT_EQ(commands(), (std::vector<Bytes>{{CMD_TEMPERATURE}, {CMD_LOG}}));
    EXPECT_TRUE(pumpUntil([&] { return owner.replies >= 2; })) << "both are answered";

    ASSERT_TRUE(dev->setStalled(true));
    const auto t0 = Clock::now();
    ASSERT_TRUE(ctl->send(CMD_STOP_TIMER).ok());
    EXPECT_LT(Clock::now() - t0, 50ms) << "the send only queues";
    ASSERT_TRUE(pumpUntil(
        [&] {
            return owner.told("not sent " + std::to_string(CMD_STOP_TIMER) +
                              ": write timed out: the device is not taking data");
        },
        serial::WRITE_TIMEOUT + 3s))
        << ::testing::PrintToString(owner.events);
    EXPECT_GE(Clock::now() - t0, serial::WRITE_TIMEOUT - 50ms) << "not before its deadline";
    EXPECT_TRUE(ctl->connected()) << "a stalled device stays connected";
    ASSERT_TRUE(dev->setStalled(false));
}

// Gone while events of its link are posted and its wait polls: nothing runs
// on it after.
TEST_F(ControllerTest, NothingOutlivesTheController) {
    ctl->listPorts(false);
    ctl->choose(link);
    // No watch can be placed: the wait polls every second on a timer.
    ctl->followDevices({dir.string()}, [](int, const char*, std::uint32_t) {
        errno = ENOSPC;
        return -1;
    });
    ctl->connect();
    ASSERT_TRUE(pumpUntil([&] { return ctl->connected(); }));
    dev->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return ctl->waiting(); }));
    ASSERT_GT(loop->timersPending(), 0u) << "the wait polls";
    std::string error;
    ASSERT_TRUE(dev->comeBack(&error)) << error;
    // The poll finds it and starts the return's open, whose link then
    // reports (connected, keep-alive answers) into the loop, unpumped.
    ASSERT_TRUE(pumpUntil([&] { return ctl->connecting(); }));
    ASSERT_TRUE(dev->waitForFrames(dev->frames().size() + 1, 3s)) << "the returned link runs";
    ASSERT_TRUE(loop->postedPending() > 0u);
    const std::size_t told = owner.events.size();
    const int flashes = owner.flashes;
    ctl.reset();
    EXPECT_EQ(loop->timersPending(), 0u) << "its timers are cancelled";
    loop->runDue();
    std::this_thread::sleep_for(300ms);  // keep-alives every 100 ms, were the link still reporting
    loop->runDue();
    EXPECT_EQ(owner.events.size(), told);
    EXPECT_EQ(owner.replies, 0);
    EXPECT_EQ(owner.flashes, flashes);
}

}  // namespace
}  // namespace tarnlink::test
