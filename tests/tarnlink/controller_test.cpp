// The connection controller alone, without any window: its owner is told
// each change once and in order, and nothing it left behind runs after it
// is gone. This binary links the link library without the toolkit.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "link/connection_controller.h"
#include "recording_sink.h"

namespace tarnlink::test {
namespace {

using namespace std::chrono_literals;

// A loop the test pumps: posted changes in order, then the timers due.
class PumpedLoop : public Scheduler {
public:
    // Takes the lock because other threads may post while the test's thread is pumping.
    void post(std::function<void()> f) override {
        std::lock_guard lock(mu_);
        posted_.push_back(std::move(f));
    }
    // Ids count up from 1, so the map's key order is the order in which timers were set, and an id
    // is never used twice.
    TimerId postAfter(std::chrono::milliseconds delay, std::function<void()> f) override {
        std::lock_guard lock(mu_);
        timers_[++next_] = {Clock::now() + delay, std::move(f)};
        return next_;
    }
    // An id that has already run or was never given out is simply not found, so cancelling it does
    // nothing.
    void cancel(TimerId id) override {
        std::lock_guard lock(mu_);
        timers_.erase(id);
    }
    std::size_t timersPending() {
        std::lock_guard lock(mu_);
        return timers_.size();
    }
    // Each due timer is taken just before it runs: one cancelled by an
    // earlier change or timer of the same pass never runs.
    void runDue() {
        // Callbacks run with the mutex released: one that calls post, postAfter or cancel would
        // otherwise lock it a second time on the same thread. What they post lands in the emptied
        // queue and waits for the next pass.
        std::deque<std::function<void()>> now;
        Clock::time_point at;
        TimerId newest = 0;
        {
            std::lock_guard lock(mu_);
            now.swap(posted_);
            at = Clock::now();
            // Bounds the pass to timers that existed when it began. With newest at 3, a timer set
            // by a callback gets id 4 and is left for the next call, so one that keeps setting
            // itself again with no delay cannot hold the loop here.
            newest = next_;
        }
        for (auto& f : now) f();
        for (;;) {
            std::function<void()> due;
            {
                std::lock_guard lock(mu_);
                // Searched from the start each time, since the callback just run may have erased
                // entries. Due timers therefore run in the order they were set, not by deadline.
                auto it = timers_.begin();
                while (it != timers_.end() && it->first <= newest && it->second.first > at) ++it;
                if (it == timers_.end() || it->first > newest) break;
                due = std::move(it->second.second);
                timers_.erase(it);
            }
            due();
        }
    }

private:
    std::mutex mu_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, std::pair<Clock::time_point, std::function<void()>>> timers_;
    TimerId next_ = 0;
};

// Turns each call into a line of text, so a test can compare the whole sequence at once and a
// repeated or misplaced call shows up. Listings, replies and flashes are only counted.
class RecordingOwner : public ConnectionOwner {
public:
    void connected(const std::string& path) override { events.push_back("connected " + path); }
    void disconnected(const std::string& path, DownReason why, const std::string&) override {
        events.push_back("disconnected " + path +
                         (why == DownReason::Lost ? " lost" : why == DownReason::Test ? " test" : " user"));
    }
    void waitingFor(const std::string& path) override { events.push_back("waiting " + path); }
    void openFailed(const std::string& path, const serial::Status&, bool byUser) override {
        events.push_back("open failed " + path + (byUser ? " user" : " return"));
    }
    void portsListed(const serial::ListResult&, bool) override { ++listings; }
    void replyText(PanelText) override { ++replies; }
    void flash(std::chrono::milliseconds) override { ++flashes; }

    std::vector<std::string> events;
    int listings = 0;
    int replies = 0;
    int flashes = 0;
};

class ControllerTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        // The process id keeps test processes running side by side out of each other's folder;
        // anything left under the same name is cleared first.
        dir = std::filesystem::temp_directory_path() / ("tarnlink-controller-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        link = (dir / "kolt4").string();
        std::string error;
        ASSERT_TRUE(dev->linkAt(link, &error)) << error;
        // The port is listed only while the simulated device is not hung up, so hangUp and
        // comeBack also change what the controller finds here.
        ctl = std::make_unique<ConnectionController>(cs, loop, owner, [this] {
            serial::ListResult r;
            if (!dev->hungUp()) r.ports.push_back({link, true, "0483", "A26A", "K1"});
            return r;
        });
    }
    void TearDown() override {
        SimFixture::TearDown();
        // Does nothing if the test has already reset the controller, or if SetUp failed before
        // making it.
        ctl.reset();
        std::filesystem::remove_all(dir);
    }
    // The condition is checked after each pass, on the calling thread; the short sleep gives the
    // workers time to post. At the limit it returns false, so a missing change fails the test
    // instead of hanging it.
    template <class Pred>
    bool pumpUntil(Pred pred, std::chrono::milliseconds limit = 2s) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            loop->runDue();
            if (pred()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::filesystem::path dir;
    std::string link;
    std::shared_ptr<PumpedLoop> loop = std::make_shared<PumpedLoop>();
    RecordingOwner owner;
    // Declared after loop and owner, so it is destroyed before both.
    std::unique_ptr<ConnectionController> ctl;
};

TEST_F(ControllerTest, ALossAndAReturnReachTheOwnerOnceEachInOrder) {
    ctl->listPorts(true);
    ctl->choose(link);
    ctl->followDevices({dir.string()});
    ASSERT_TRUE(ctl->connect().ok());
    workers = tarnlink::startWorkers(cs, ctl->workerSink(), Timing{100ms, 1h, 5ms, 60ms});
    ASSERT_TRUE(pumpUntil([&] { return owner.flashes > 0; })) << "the answered keep-alive lights the owner's light";

    dev->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !ctl->connected() && ctl->waiting(); }));
    std::string error;
    ASSERT_TRUE(dev->comeBack(&error)) << error;
    ASSERT_TRUE(pumpUntil([&] { return ctl->connected(); }));
    // Compared as a whole list: a second loss or return told to the owner would fail here too.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"connected " + link, "disconnected " + link + " lost",
                                                      "waiting " + link, "connected " + link}));
    EXPECT_EQ(ctl->connectedSerial(), "K1");

    ctl->disconnect(DownReason::User);
    ctl->disconnect(DownReason::User);
    EXPECT_EQ(owner.events.back(), "disconnected " + link + " user");
    // Four events up to the return plus one for the first disconnect.
    EXPECT_EQ(owner.events.size(), 5u) << "a second disconnect tells nothing";
}

// Gone while a loss is posted and its wait polls: nothing runs on it after.
TEST_F(ControllerTest, NothingOutlivesTheController) {
    ctl->listPorts(false);
    ctl->choose(link);
    // No watch can be placed: the wait polls every second on a timer.
    ctl->followDevices({dir.string()}, [](int, const char*, std::uint32_t) {
        // Fails the way inotify_add_watch does when the limit on watches is reached.
        errno = ENOSPC;
        return -1;
    });
    ASSERT_TRUE(ctl->connect().ok());
    // Taken before the loss, so that both reports below name the port that was open.
    const serial::PortHandle port = cs.ser.get();
    dev->hangUp();
    // No workers are started in this test, so the loss is reported by hand.
    ctl->portLost(port, "the device hung up");
    ASSERT_TRUE(ctl->waiting());
    ASSERT_GT(loop->timersPending(), 0u) << "the wait polls";
    // Held past the controller's end, as a worker's copy could be.
    const std::shared_ptr<WorkerSink> sink = ctl->workerSink();
    sink->portLost(port, "the device hung up");
    sink->showText(showStr("Stop"));
    sink->flash(10ms);
    const std::size_t told = owner.events.size();
    ctl.reset();
    // Checked before the loop is pumped: runDue removes the timers it runs, which could hide one
    // left uncancelled.
    EXPECT_EQ(loop->timersPending(), 0u) << "its timers are cancelled";
    loop->runDue();
    EXPECT_EQ(owner.events.size(), told);
    EXPECT_EQ(owner.replies, 0);
    EXPECT_EQ(owner.flashes, 0);
}

}  // namespace
}  // namespace tarnlink::test
