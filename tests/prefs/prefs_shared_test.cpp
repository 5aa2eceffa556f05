// Two stores on one file, as two instances of the program on one bench: each
// save keeps the other's keys, saves wait for each other's lock, and a lock
// held too long fails the save without losing the value.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>

#include "base/fd.h"
#include "captured_stderr.h"
#include "prefs/prefs.h"
#include "scratch_dir.h"

namespace tarnlink {
namespace {

using namespace std::chrono_literals;
using test::expectErrorLines;
using test::readFile;
using test::writeFile;

// Runs two Preferences objects on one file to check that a save merges with what the file holds at
// that moment, not with what was loaded earlier. Tests get their stores from loaded(), save
// through setString and compare the file's bytes. The lock tests take the lock at lockPath()
// themselves, watch a save wait or fail, and then release it to see the value arrive.
class SharedFileTest : public testing::Test {
protected:
    Preferences loaded() {
        Preferences p(file);
        p.load();
        return p;
    }

    test::ScratchDir dir;
    // Built from dir, so it has to be declared after it: members are initialized in declaration
    // order.
    std::filesystem::path file = dir.path() / "tarnlink" / "org.kolt4.monitor" / "preferences.json";
};

TEST_F(SharedFileTest, NeitherStoreLosesTheOthersKey) {
    writeFile(file, "{\"Other\":\"kept\"}\n");
    Preferences a = loaded();
    // Both stores load before either saves, so b has no Port in memory when it saves Theme. The
    // file can end up with both keys only if b's save takes in what a has written.
    Preferences b = loaded();
    ASSERT_TRUE(a.setString(PREF_PORT, "/dev/ttyACM0"));
    ASSERT_TRUE(b.setString(PREF_THEME, "Dark"));
    EXPECT_EQ(readFile(file), "{\"Other\":\"kept\",\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n");

    // The same key: the later save wins; the earlier store sees it after its next save.
    ASSERT_TRUE(a.setString(PREF_THEME, "Light"));
    // b still remembers the Dark it saved, but this save changes only Port. The Light from a
    // therefore stays in the file and also replaces Dark in b's memory.
    ASSERT_TRUE(b.setString(PREF_PORT, "/dev/ttyACM1"));
    EXPECT_EQ(readFile(file), "{\"Other\":\"kept\",\"Port\":\"/dev/ttyACM1\",\"Theme\":\"Light\"}\n");
    EXPECT_EQ(b.getString(PREF_THEME), "Light");
    EXPECT_EQ(a.getString(PREF_PORT), "/dev/ttyACM0") << "read at its own last save";
}

TEST_F(SharedFileTest, ConcurrentSavesKeepBothKeys) {
    Preferences a = loaded();
    Preferences b = loaded();
    constexpr int rounds = 200;
    auto saver = [](Preferences& p, const char* key) {
        for (int i = 0; i < rounds; ++i) EXPECT_TRUE(p.setString(key, std::to_string(i)));
    };
    std::thread ta(saver, std::ref(a), PREF_PORT);
    std::thread tb(saver, std::ref(b), PREF_THEME);
    ta.join();
    tb.join();
    // The last round writes 199. A save that put back a stale copy of the other key could leave a
    // smaller number here, or no key at all.
    EXPECT_EQ(readFile(file), "{\"Port\":\"199\",\"Theme\":\"199\"}\n");
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) entries += e.exists();
    EXPECT_EQ(entries, 2u) << "the file and its lock, no temporary files";
}

// Holds the lock beside the file as another instance's save would.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& path) : fd_(path, O_RDWR | O_CREAT, 0600) {
        EXPECT_TRUE(fd_);
        EXPECT_EQ(tryLockFile(fd_.get()), 0);
    }
    // Assigning an empty Fd lets go of the held descriptor and with it the lock, so a waiting save
    // can go on.
    void release() { fd_ = Fd(); }

private:
    Fd fd_;
};

TEST_F(SharedFileTest, ASaveWaitsForTheOtherInstancesSave) {
    Preferences a = loaded();
    // load() has already made the folder, so the lock file can be created there before anything
    // was saved.
    HeldLock other(a.lockPath());
    auto saving = std::async(std::launch::async, [&] { return a.setString(PREF_PORT, "/dev/ttyACM0"); });
    // The timeout is the wanted result: the save is still waiting, and the next check shows that
    // it writes nothing before it has the lock.
    EXPECT_EQ(saving.wait_for(200ms), std::future_status::timeout);
    EXPECT_FALSE(std::filesystem::exists(file));
    other.release();
    ASSERT_EQ(saving.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(saving.get());
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\"}\n");
}

TEST_F(SharedFileTest, ALockHeldTooLongFailsTheSaveAndTheValueGoesOutWithTheNext) {
    Preferences a = loaded();
    HeldLock other(a.lockPath());
    test::captureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(a.setString(PREF_PORT, "/dev/ttyACM0"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    expectErrorLines(test::capturedStderr(), "Failed on saving preferences");
    EXPECT_EQ(a.getString(PREF_PORT), "/dev/ttyACM0");
    EXPECT_FALSE(std::filesystem::exists(file));

    other.release();
    // Only Theme is set here. Port reaches the file because the failed save left it in memory as a
    // change still to be written.
    ASSERT_TRUE(a.setString(PREF_THEME, "Dark"));
    EXPECT_EQ(readFile(file), "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n");
}

}  // namespace
}  // namespace tarnlink
