// The thread that reads the history's journal part: a newer request stops
// the read under way and only its result comes; the reader's end stops a
// read and waits for it; a result posted before the end does nothing after.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tarnlink/past_reader.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

class PastReaderTest : public testing::Test {
protected:
    // The GUI thread's queue, run by the test's thread.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::function<void()>> posted;
    // A read in the stand-in: started, seen stopped, let go.
    std::vector<std::uint64_t> started;
    std::vector<std::uint64_t> sawStopped;
    bool release = false;
    std::vector<std::uint64_t> delivered;  // GUI thread

    PastReader::Post post() {
        return [this](std::function<void()> f) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(f));
            changed.notify_all();
        };
    }
    PastReader::Deliver deliver() {
        return [this](const PastQuery& q, PastPage page) {
            ASSERT_EQ(page.replies.size(), 1u);
            EXPECT_EQ(page.replies[0].text, std::to_string(q.generation));
            delivered.push_back(q.generation);
        };
    }
    // A read that takes until the test lets it go or it is stopped.
    PastReader::Read slowRead() {
        return [this](const PastQuery& q, const std::function<bool()>& stopped) {
            std::unique_lock lock(mutex);
            started.push_back(q.generation);
            changed.notify_all();
            const auto end = Steady::now() + 5s;
            while (!release && Steady::now() < end) {
                if (stopped()) {
                    sawStopped.push_back(q.generation);
                    break;
                }
                changed.wait_for(lock, 1ms);
            }
            PastPage page;
            page.replies.push_back({{}, std::to_string(q.generation)});
            return page;
        };
    }
    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, pred);
    }
    void letGo() {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    // Runs what was posted, as the GUI loop would.
    void pump() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            run.swap(posted);
        }
        for (auto& f : run) f();
    }
    static PastQuery query(std::uint64_t generation) {
        PastQuery q;
        q.folder = "/nowhere";
        q.port = "/dev/ttyACM0";
        q.generation = generation;
        return q;
    }
};

TEST_F(PastReaderTest, ANewerRequestStopsTheReadUnderWayAndOnlyItsResultComes) {
    PastReader reader(post(), deliver(), slowRead());
    reader.request(query(1));
    ASSERT_TRUE(waitFor([&] { return started.size() == 1; }));
    {
        // The read of 1 cannot return meanwhile: 3 replaces 2 before 2 starts.
        std::lock_guard lock(mutex);
        reader.request(query(2));
        reader.request(query(3));
    }
    ASSERT_TRUE(waitFor([&] { return started.size() == 2; }));
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(sawStopped, (std::vector<std::uint64_t>{1}));
    letGo();
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    pump();
    EXPECT_EQ(delivered, (std::vector<std::uint64_t>{3}));
    // A later request is read too.
    reader.request(query(4));
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    pump();
    EXPECT_EQ(delivered, (std::vector<std::uint64_t>{3, 4}));
}

TEST_F(PastReaderTest, TheEndStopsTheReadAndALateResultDoesNothing) {
    {
        PastReader reader(post(), deliver(), slowRead());
        reader.request(query(1));
        ASSERT_TRUE(waitFor([&] { return started.size() == 1; }));
    }  // not let go: only the stop ends the read
    EXPECT_EQ(sawStopped, (std::vector<std::uint64_t>{1}));
    pump();
    EXPECT_TRUE(delivered.empty());

    letGo();
    {
        PastReader reader(post(), deliver(), slowRead());
        reader.request(query(2));
        ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    }
    pump();  // posted while the reader was there, run after it is gone
    EXPECT_TRUE(delivered.empty());
}

TEST_F(PastReaderTest, AnEndWithoutARequest) {
    PastReader reader(post(), deliver(), slowRead());
    pump();
    EXPECT_TRUE(started.empty());
}

}  // namespace
}  // namespace tarnlink
