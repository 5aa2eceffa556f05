// The device-node watch on a scratch folder: which changes wake it (nodes'
// attributes too, through a watched link as well), bursts coming as one,
// folders that appear late, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

#include "scratch_dir.h"
#include "serial/port_watch.h"
#include "test_support.h"

namespace tarnlink::serial {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PortWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        watch = std::make_unique<PortWatch>([this] {
            {
                std::lock_guard lock(mu);
                ++calls;
            }
            cv.notify_all();
        });
        if (!watch->active()) GTEST_SKIP() << "nothing watches on this system";
    }
    void TearDown() override { watch.reset(); }

    int count() {
        std::lock_guard lock(mu);
        return calls;
    }
    // Waits until at least n changes were reported.
    bool waitFor(int n, std::chrono::milliseconds limit = 2s) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, limit, [&] { return calls >= n; });
    }
    // The count once a burst has had time to end and be reported.
    int settled() {
        std::this_thread::sleep_for(600ms);
        return count();
    }

    static void touch(const fs::path& p) { std::ofstream(p) << ""; }

    tarnlink::test::ScratchDir scratch;
    fs::path dir = scratch.path();
    std::unique_ptr<PortWatch> watch;
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
};

TEST_F(PortWatchTest, EveryEntryOfAWatchedFolderCountsAndABurstIsOneChange) {
    watch->watchFolder(dir.string());
    EXPECT_EQ(settled(), 0) << "watching alone reports nothing";

    // A plug-in: a node and a few links within milliseconds.
    touch(dir / "ttyACM0");
    fs::create_symlink(dir / "ttyACM0", dir / "kolt4");
    fs::rename(dir / "kolt4", dir / "kolt4-by-id");
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(settled(), 1);

    fs::remove(dir / "kolt4-by-id");
    fs::remove(dir / "ttyACM0");
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(settled(), 2);

    // Writing to an entry is no change of the folder.
    touch(dir / "other");
    ASSERT_TRUE(waitFor(3));
    std::ofstream(dir / "other") << "bytes";
    EXPECT_EQ(settled(), 3);
}

TEST_F(PortWatchTest, AWatchedPathCountsAloneInItsFolder) {
    watch->watchPath((dir / "kolt4").string());
    touch(dir / "unrelated");
    fs::remove(dir / "unrelated");
    EXPECT_EQ(settled(), 0);

    fs::create_symlink("/dev/null", dir / "kolt4");
    ASSERT_TRUE(waitFor(1));
    fs::remove(dir / "kolt4");
    ASSERT_TRUE(waitFor(2));
}

TEST_F(PortWatchTest, AnEntrysModeChangeCounts) {
    touch(dir / "ttyACM0");
    watch->watchFolder(dir.string());
    fs::permissions(dir / "ttyACM0", fs::perms::none);
    ASSERT_TRUE(waitFor(1)) << "udev's chmod of a new node";
    fs::permissions(dir / "ttyACM0", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(waitFor(2));
}

// A watched path that is a symbolic link: the node it leads to counts for its
// attributes, in a folder nobody watches, and the link's next node once it
// leads elsewhere.
TEST_F(PortWatchTest, TheNodeBehindAWatchedLinkCountsForItsMode) {
    fs::create_directories(dir / "pts");
    touch(dir / "pts" / "3");
    touch(dir / "pts" / "4");
    fs::create_symlink(dir / "pts" / "3", dir / "kolt4");
    watch->watchPath((dir / "kolt4").string());
    fs::permissions(dir / "pts" / "4", fs::perms::none);
    EXPECT_EQ(settled(), 0) << "another node of its folder";

    fs::permissions(dir / "pts" / "3", fs::perms::none);
    ASSERT_TRUE(waitFor(1));
    const int moved = settled() + 1;

    fs::remove(dir / "kolt4");
    fs::create_symlink(dir / "pts" / "4", dir / "kolt4");
    ASSERT_TRUE(waitFor(moved));
    const int relinked = settled();
    fs::permissions(dir / "pts" / "3", fs::perms::owner_read);
    EXPECT_EQ(settled(), relinked) << "the node the link left";
    fs::permissions(dir / "pts" / "4", fs::perms::owner_read);
    ASSERT_TRUE(waitFor(relinked + 1));
}

TEST_F(PortWatchTest, AFolderThatAppearsLaterIsFollowedAndItsParentLetGo) {
    const fs::path link = dir / "serial" / "by-id" / "usb-KOLT-4";
    watch->watchPath(link.string());
    touch(dir / "unrelated");
    EXPECT_EQ(settled(), 0) << "the parent is watched for the next folder down only";

    fs::create_directories(dir / "serial" / "by-id");
    fs::create_symlink("/dev/null", link);
    ASSERT_TRUE(waitFor(1));
    const int afterPlug = settled();

    // Now the folder itself is watched: the parent's other entries are quiet.
    touch(dir / "unrelated2");
    touch(dir / "serial" / "other");
    EXPECT_EQ(settled(), afterPlug);

    // The folder goes with the last device and comes back with the next one.
    fs::remove_all(dir / "serial");
    ASSERT_TRUE(waitFor(afterPlug + 1));
    const int afterUnplug = settled();
    fs::create_directories(dir / "serial" / "by-id");
    fs::create_symlink("/dev/null", link);
    ASSERT_TRUE(waitFor(afterUnplug + 1));
}

// A folder on the way that appears as a symbolic link to a folder (as
// /dev/serial may on some systems) is followed like a folder.
TEST_F(PortWatchTest, AFolderThatAppearsAsASymbolicLinkIsFollowed) {
    const fs::path link = dir / "serial" / "kolt4";
    watch->watchPath(link.string());
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "serial");
    ASSERT_TRUE(waitFor(1)) << "the folder's appearance counts";
    const int afterFolder = settled();

    fs::create_symlink("/dev/null", dir / "elsewhere" / "kolt4");
    EXPECT_TRUE(waitFor(afterFolder + 1)) << "the port's link behind the folder's link is seen";
}

// A folder that cannot be watched (inotify_add_watch refused: the user's
// watches used up, no access) says so once, with the cause, and the watch
// owns up to not being complete; it becomes complete when the folder can be
// watched again.
TEST_F(PortWatchTest, AFolderThatCannotBeWatchedSaysSoOnce) {
    std::mutex linesMu;
    std::vector<std::string> lines;
    std::atomic<bool> refuse{true};
    PortWatch failing([] {},
                      [&](const std::string& line) {
                          std::lock_guard lock(linesMu);
                          lines.push_back(line);
                      },
                      [&](int fd, const char* path, std::uint32_t mask) {
                          if (refuse && std::string(path) == dir.string()) {
                              errno = ENOSPC;
                              return -1;
                          }
                          return inotify_add_watch(fd, path, mask);
                      });
    EXPECT_TRUE(failing.active());
    failing.watchFolder(dir.string());
    failing.watchPath((dir / "kolt4").string());
    EXPECT_FALSE(failing.complete());
    {
        std::lock_guard lock(linesMu);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Cannot follow the device nodes in " + dir.string() + ": " + std::strerror(ENOSPC) +
                                "; looking every second while waiting");
    }
    refuse = false;
    failing.watchPath((dir / "kolt4-other").string());
    EXPECT_TRUE(failing.complete());
    watch->watchFolder(dir.string());
    EXPECT_TRUE(watch->complete());
}

TEST_F(PortWatchTest, StopEndsReportsAndReleasesTheDescriptors) {
    const auto before = testing::openFds();
    {
        PortWatch second([] {});
        second.watchFolder(dir.string());
        EXPECT_GT(testing::openFds().size(), before.size());
    }
    EXPECT_EQ(testing::openFds(), before);

    watch->watchFolder(dir.string());
    watch->stop();
    watch->stop();
    touch(dir / "ttyACM0");
    EXPECT_EQ(settled(), 0);
}

}  // namespace
}  // namespace tarnlink::serial
