// The connection controller on Windows, where nothing watches the device
// nodes, against the simulator that tests/windows/controller.sh puts behind a
// COM port (TARNLINK_TEST_PORT): the script hangs the device up when this
// prints "hang up now" and lets it come back a second later; the wait for
// the lost device finds it by looking every second.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "controller_doubles.h"

namespace tarnlink::test {
namespace {

using namespace std::chrono_literals;

std::string portName() {
    const char* name = std::getenv("TARNLINK_TEST_PORT");
    return name != nullptr ? name : "";
}

TEST(ControllerWin32Test, ALostDeviceIsFoundAgainByLookingEverySecond) {
    if (portName().empty())
        GTEST_SKIP() << "TARNLINK_TEST_PORT names no port (run through tests/windows/controller.sh)";
    auto loop = std::make_shared<PumpedLoop>();
    RecordingOwner owner;
    ConnectionController ctl(loop, owner, serial::listPorts);
    auto pumpUntil = [&](auto pred, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            loop->runDue();
            if (pred()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    ctl.listPorts(false);
    ctl.choose(portName());
    ctl.followDevices({});
    ctl.connect();
    ASSERT_TRUE(pumpUntil([&] { return owner.flashes > 0; }, 10s)) << "no answered keep-alive";

    std::printf("hang up now\n");
    std::fflush(stdout);
    ASSERT_TRUE(pumpUntil([&] { return ctl.waiting(); }, 20s)) << "no wait for the lost device";
    const Clock::time_point waitBegan = Clock::now();
    ASSERT_GT(loop->timersPending(), 0u) << "the wait looks again on a timer";
    ASSERT_TRUE(pumpUntil([&] { return ctl.connected(); }, 30s)) << "the device's return was not found";
    std::printf("back %.0f ms after the wait began\n",
                std::chrono::duration<double, std::milli>(Clock::now() - waitBegan).count());
    EXPECT_TRUE(owner.told("disconnected " + portName() + " lost"));
    EXPECT_TRUE(owner.told("waiting " + portName()));
    EXPECT_EQ(owner.events.back(), "connected " + portName());

    ctl.disconnect(DownReason::User);
    EXPECT_TRUE(ctl.awaitClosed(5s));
}

}  // namespace
}  // namespace tarnlink::test
