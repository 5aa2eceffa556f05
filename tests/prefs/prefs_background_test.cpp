// Saving on the writer thread: bursts of changes go out in few saves, a slow
// disk or another instance's lock never holds the caller, and the program's
// end writes the last value or says in time that it could not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "captured_stderr.h"
#include "prefs/prefs.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::expectErrorLines;
using test::readFile;

// Counts the files renamed over the preferences file: one per save. The
// temporary file's creation is watched too: the kernel merges an event into
// the one before it when both are alike, and each save's creation of a fresh
// name stands between two renames.
class SaveCount {
public:
    explicit SaveCount(const std::filesystem::path& file)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(file.filename().string()) {
        EXPECT_GE(::inotify_add_watch(fd_, file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    ~SaveCount() { ::close(fd_); }
    int saves() {
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && name_ == e->name) ++saves_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        return saves_;
    }

private:
    int fd_;
    std::string name_;
    int saves_ = 0;
};

// Holds the lock beside the file as another instance's save would.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class BackgroundTest : public testing::Test {
protected:
    // A store saving in the background; `writeDelayMs` makes each save as
    // slow as a disk that takes that long.
    std::unique_ptr<Preferences> store(const char* writeDelayMs = nullptr) {
        if (writeDelayMs != nullptr) ::setenv("TARNLINK_PREFS_WRITE_DELAY_MS", writeDelayMs, 1);
        auto p = std::make_unique<Preferences>(file);
        ::unsetenv("TARNLINK_PREFS_WRITE_DELAY_MS");
        p->load();
        p->saveInBackground();
        return p;
    }
    // Sets Port to "0" .. "n-1" in a burst; each value readable at once.
    static void burst(Preferences& p, int n) {
        for (int i = 0; i < n; ++i) {
            p.setString(PREF_PORT, std::to_string(i));
            ASSERT_EQ(p.getString(PREF_PORT), std::to_string(i));
        }
    }

    test::ScratchDir dir;
    std::filesystem::path file = dir.path() / "tarnlink" / "org.kolt4.monitor" / "preferences.json";
};

TEST_F(BackgroundTest, ABurstWritesFarFewerFilesAndTheLastValueLands) {
    auto p = store();
    SaveCount count(file);
    burst(*p, 500);
    ASSERT_TRUE(p->setString(PREF_THEME, "Dark"));
    ASSERT_TRUE(p->flush(20s));
    EXPECT_EQ(readFile(file), "{\"Port\":\"499\",\"Theme\":\"Dark\"}\n");
    const int saves = count.saves();
    EXPECT_GE(saves, 1);
    EXPECT_LE(saves, 25) << "500 changes";
    std::printf("501 changes in a burst: %d saves\n", saves);
}

// Neither a slow disk nor another instance's lock holds the caller: without
// the writer each of these calls would wait the whole delay or the lock's
// two seconds.
TEST_F(BackgroundTest, ASlowDiskOrAHeldLockNeverHoldsSetString) {
    struct Case {
        const char* name;
        const char* writeDelayMs;
        bool lockHeld;
    };
    for (const Case& c : {Case{"slow disk", "1500", false}, Case{"lock held", nullptr, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        auto p = store(c.writeDelayMs);
        SaveCount count(file);
        auto other = std::make_unique<HeldLock>(p->lockPath());
        if (!c.lockHeld) other.reset();
        test::captureStderr();
        auto setting = std::async(std::launch::async, [&] {
            burst(*p, 20);
            std::this_thread::sleep_for(300ms);  // the writer is in its save by now
            burst(*p, 20);
        });
        ASSERT_EQ(setting.wait_for(1000ms), std::future_status::ready) << "setString waited on the save";
        other.reset();
        ASSERT_TRUE(p->flush(20s));
        EXPECT_EQ(test::capturedStderr(), "") << "a lock let go within its patience is no failure";
        EXPECT_EQ(readFile(file), "{\"Port\":\"19\"}\n");
        EXPECT_LE(count.saves(), 3);
    }
}

// flush, as the program's end calls it: what was set is written at once,
// without the writer's gathering pause, and so is what a store destroyed
// with changes unsaved had.
TEST_F(BackgroundTest, FlushAndTheStoresEndWriteTheLastValue) {
    auto p = store();
    EXPECT_TRUE(p->flush(1ms)) << "nothing to save";
    p->setString(PREF_THEME, "Dark");
    ASSERT_TRUE(p->flush(Preferences::SAVE_PATIENCE));
    EXPECT_EQ(readFile(file), "{\"Theme\":\"Dark\"}\n");
    p->setString(PREF_PORT, "/dev/ttyACM0");
    p.reset();
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n");
}

// The end never hangs: a lock another instance keeps fails the save within
// its patience, a disk slower than the bound is given up on at the bound,
// each said in one line; the value is kept, and a later flush writes it.
TEST_F(BackgroundTest, ALockOrDiskHeldPastTheBoundDoesNotHangTheEnd) {
    struct Case {
        const char* name;
        const char* writeDelayMs;
        bool lockHeld;
        std::chrono::milliseconds bound;
    };
    for (const Case& c :
         {Case{"lock held", nullptr, true, Preferences::SAVE_PATIENCE}, Case{"slow disk", "3000", false, 500ms}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        auto p = store(c.writeDelayMs);
        auto other = std::make_unique<HeldLock>(p->lockPath());
        if (!c.lockHeld) other.reset();
        p->setString(PREF_PORT, "/dev/ttyACM0");
        test::captureStderr();
        auto ending = std::async(std::launch::async, [&] { return p->flush(c.bound); });
        ASSERT_EQ(ending.wait_for(c.bound + 2s + 5s), std::future_status::ready) << "the end hung";
        EXPECT_FALSE(ending.get());
        const std::string lines = test::capturedStderr();
        expectErrorLines(lines, "Failed on saving preferences");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_EQ(p->getString(PREF_PORT), "/dev/ttyACM0");

        other.reset();
        ASSERT_TRUE(p->flush(20s));
        EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\"}\n");
    }
}

}  // namespace
}  // namespace tarnlink
