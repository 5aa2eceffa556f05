// The writer thread on Windows: two writers on one day's file (each its own
// handle, as two instances of the program have) never interleave, a reader
// beside them is never refused by their lock, and a lock held by another is
// waited for only within the writer's bound.
#include <atomic>
#include <map>
#include <thread>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "base/fd.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "scratch_dir.h"

namespace tarnlink::journal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto BOUND = 30s;  // a loaded machine under Wine is slow; a hang is a failure
const Device DEVICE{"COM3", "A1"};
const std::vector<std::uint8_t> FRAME{0xC0, 0x54, 0xC0};

class WriterWin32Test : public testing::Test {
protected:
    test::ScratchDir dir;
    fs::path folder = dir.path() / "state" / "tarnlink" / "journal";

    Options options(const std::string& program) {
        Options o;
        o.folder = folder;
        o.program = program;
        o.notice = [](const std::string&) {};
        return o;
    }
    std::vector<nlohmann::json> readBack(std::size_t& damaged) {
        std::vector<nlohmann::json> records;
        damaged = readJournal(folder, {}, [&](const Entry& e) { records.push_back(e.record); }).damaged;
        return records;
    }
};

TEST_F(WriterWin32Test, TwoWritersOnOneFileNeverInterleaveAndAReaderIsNeverRefused) {
    constexpr int EACH = 200;
    const std::string filler(6000, 'f');  // longer than one write of a pipe or a cache page
    std::atomic<bool> writing{true};
    std::atomic<int> readFailures{0}, reads{0};
    const fs::path file = folder / dayFileName(localDay(Clock::now()));
    // Reads the day's file whole, again and again, while the writers lock it.
    std::thread reader([&] {
        while (writing) {
            const Fd fd(file, O_RDONLY);
            if (!fd) continue;  // not made yet
            std::string text;
            if (readAll(fd.get(), text, std::size_t{64} << 20) != 0) ++readFailures;
            ++reads;
        }
    });
    {
        Journal a(options("writer-a")), b(options("writer-b"));
        std::thread ta([&] {
            for (int i = 0; i < EACH; ++i) a.sent(DEVICE, filler + std::to_string(i), FRAME);
        });
        std::thread tb([&] {
            for (int i = 0; i < EACH; ++i) b.sent(DEVICE, filler + std::to_string(i), FRAME);
        });
        ta.join();
        tb.join();
        EXPECT_TRUE(a.flush(BOUND));
        EXPECT_TRUE(b.flush(BOUND));
        a.close(BOUND);
        b.close(BOUND);
        EXPECT_EQ(a.lost() + b.lost(), 0u);
    }
    writing = false;
    reader.join();
    EXPECT_EQ(readFailures, 0) << "of " << reads << " reads";

    std::size_t damaged = 0;
    const std::vector<nlohmann::json> records = readBack(damaged);
    EXPECT_EQ(damaged, 0u);
    ASSERT_EQ(records.size(), 2u * EACH);
    std::map<std::string, int> next;
    for (const nlohmann::json& j : records) {
        const std::string program = j["program"];
        EXPECT_EQ(j["command"], filler + std::to_string(next[program]++)) << program;
    }
    EXPECT_EQ(next.size(), 2u);
}

// Another program holds the day file's lock and never lets go: the writer
// waits its bound, then writes without it; nothing is lost.
TEST_F(WriterWin32Test, ALockHeldByAnotherIsWaitedForWithinABound) {
    fs::create_directories(folder);
    const fs::path file = folder / dayFileName(localDay(Clock::now()));
    const Fd holder(file, O_RDWR | O_CREAT, 0600);
    ASSERT_TRUE(holder);
    ASSERT_EQ(tryLockFile(holder.get()), 0);
    Journal j(options("tarnlink-test"));
    j.sent(DEVICE, "temp", FRAME);
    EXPECT_TRUE(j.flush(BOUND));
    j.close(BOUND);
    std::size_t damaged = 0;
    const std::vector<nlohmann::json> records = readBack(damaged);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["command"], "temp");
    EXPECT_EQ(j.lost(), 0u);
}

}  // namespace
}  // namespace tarnlink::journal
