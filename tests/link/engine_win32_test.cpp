// The link engine on Windows against the simulator, which
// tests/windows/engine.sh puts behind a COM port (TARNLINK_TEST_PORT):
// connect, keep-alive every 3 s, a reply decoded, a close that returns at
// once while the read is pending, and a hang-up (the script hangs the
// simulator up when this prints "hang up now") reported as the link lost.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

#include "link/link_engine.h"
#include "serial/device.h"
#include "slip/packet.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Generous: the machine is shared and Wine adds its server's round trips.
constexpr auto BOUND = 10s;

std::string portName() {
    const char* name = std::getenv("TARNLINK_TEST_PORT");
    return name != nullptr ? name : "";
}

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// The engine's events as they come, each with the time it came.
class Events {
public:
    void put(EngineEvent e) {
        std::lock_guard lock(mu_);
        queue_.push_back({std::move(e), Steady::now()});
        cv_.notify_all();
    }
    // The next event that `match` accepts, by `bound`; others are dropped.
    template <typename Match>
    std::optional<std::pair<EngineEvent, Steady::time_point>> next(Match match, std::chrono::milliseconds bound) {
        std::unique_lock lock(mu_);
        const Steady::time_point until = Steady::now() + bound;
        for (;;) {
            while (!queue_.empty()) {
                auto item = std::move(queue_.front());
                queue_.pop_front();
                if (match(item.first)) return item;
            }
            if (cv_.wait_until(lock, until) == std::cv_status::timeout && queue_.empty()) return std::nullopt;
        }
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::pair<EngineEvent, Steady::time_point>> queue_;
};

auto kind(EngineEvent::Kind k) {
    return [k](const EngineEvent& e) { return e.kind == k; };
}
auto sentCommand(std::uint8_t cmd) {
    return [cmd](const EngineEvent& e) {
        return e.kind == EngineEvent::Kind::Sent && e.addr == ADDR_CMD && !e.msg.empty() && e.msg[0] == cmd;
    };
}
auto replyTo(std::uint8_t cmd) {
    return
        [cmd](const EngineEvent& e) { return e.kind == EngineEvent::Kind::Reply && !e.msg.empty() && e.msg[0] == cmd; };
}

class EngineWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (portName().empty())
            GTEST_SKIP() << "TARNLINK_TEST_PORT names no port (run through tests/windows/engine.sh)";
        LinkEngine::Options o;
        o.path = portName();
        engine_ = std::make_unique<LinkEngine>(std::move(o),
                                               [events = events_](EngineEvent e) { events->put(std::move(e)); });
        ASSERT_TRUE(events_->next(kind(EngineEvent::Kind::Connected), BOUND)) << "no connection to " << portName();
    }
    void TearDown() override {
        if (!engine_) return;
        engine_->close();
        EXPECT_TRUE(engine_->awaitEnd(BOUND));
        EXPECT_TRUE(serial::awaitCloses(BOUND));
    }

    std::shared_ptr<Events> events_ = std::make_shared<Events>();
    std::unique_ptr<LinkEngine> engine_;
};

TEST_F(EngineWin32Test, KeepsAliveEveryThreeSecondsDecodesRepliesAndClosesAtOnce) {
    const auto first = events_->next(sentCommand(CMD_KEEP_ALIVE), BOUND);
    ASSERT_TRUE(first) << "no keep-alive";
    ASSERT_TRUE(events_->next(replyTo(CMD_KEEP_ALIVE), BOUND)) << "no answer to the keep-alive";
    const auto second = events_->next(sentCommand(CMD_KEEP_ALIVE), BOUND);
    ASSERT_TRUE(second) << "no second keep-alive";
    const double gap = std::chrono::duration<double, std::milli>(second->second - first->second).count();
    std::printf("keep-alive interval: %.0f ms\n", gap);
    EXPECT_GE(gap, 2900);
    EXPECT_LE(gap, 6000);

    const Steady::time_point asked = Steady::now();
    engine_->send(Bytes{CMD_TEMPERATURE}, ADDR_CMD);
    const auto reply = events_->next(replyTo(CMD_TEMPERATURE), BOUND);
    ASSERT_TRUE(reply) << "no temperature reply";
    std::printf("temperature request to decoded reply: %.1f ms\n", msSince(asked));

    // The link thread waits on the pending read now: a close ends it at once.
    const Steady::time_point closing = Steady::now();
    engine_->close();
    ASSERT_TRUE(engine_->awaitEnd(BOUND));
    const double ended = msSince(closing);
    std::printf("close to the link thread's end: %.1f ms\n", ended);
    EXPECT_TRUE(events_->next(kind(EngineEvent::Kind::Closed), 0ms));
    EXPECT_LT(ended, 2000);  // bounded by the close's own wait, not by the device
    engine_.reset();
    EXPECT_TRUE(serial::awaitCloses(BOUND));
}

TEST_F(EngineWin32Test, AHangUpIsTheLinkLost) {
    if (std::getenv("TARNLINK_TEST_HANGUP") == nullptr)
        GTEST_SKIP() << "the script hangs up the simulator only when asked";
    ASSERT_TRUE(events_->next(replyTo(CMD_KEEP_ALIVE), BOUND)) << "no answer to the keep-alive";
    std::printf("hang up now\n");
    std::fflush(stdout);
    const auto lost = events_->next(kind(EngineEvent::Kind::Lost), 3 * BOUND);
    ASSERT_TRUE(lost) << "no loss reported after the hang-up";
    std::printf("lost: %s\n", lost->first.cause.c_str());
    EXPECT_FALSE(lost->first.cause.empty());
    engine_.reset();
    EXPECT_TRUE(serial::awaitCloses(BOUND));
}

}  // namespace
}  // namespace tarnlink
