// A signal reaches the sleeping loop through the hand-off and ends it as a
// close does.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "fixture.h"

namespace tktest {
namespace {

// The handler only writes to a pipe; the App's own thread reads it and calls
// quit(), which wakes the loop asleep with nothing due.
TEST_F(ToolkitTest, ASignalWakesTheSleepingLoopAndEndsItAsAClose) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    win->setContent(std::make_shared<tk::TextGrid>("signal"));
    app->quitOnSignals({SIGUSR1});
    Clock::time_point raised;
    std::thread raiser([&] {
        const auto end = Clock::now() + 10s;
        while (app->framesRendered() == 0 && Clock::now() < end) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);  // past the first frames: the loop asleep
        raised = Clock::now();
        kill(getpid(), SIGUSR1);
    });
    const bool closed = app->run();
    const auto ended = Clock::now();
    raiser.join();
    EXPECT_TRUE(closed);
    EXPECT_GT(app->framesRendered(), 0u);
    EXPECT_LT(ended - raised, 5s) << "the loop slept through the signal";
}

}  // namespace
}  // namespace tktest
