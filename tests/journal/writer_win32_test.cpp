// The writer thread on Windows: two writers on one day's file (two
// processes, or two handles in one) never interleave, a reader beside them is
// never refused by their lock, and a lock held by another is waited for only
// within the writer's bound.
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include <fcntl.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "base/fd.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "posix_env.h"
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

// The second process of TwoProcessesOnOneFileNeverInterleave, which names the
// folder in the environment; skipped when run on its own.
constexpr const char* CHILD_FOLDER = "TL_JOURNAL_CHILD_FOLDER";
constexpr int PER_PROCESS = 200;
const std::string FILLER(6000, 'f');

TEST(WriterWin32Child, WritesItsRecords) {
    const char* folder = std::getenv(CHILD_FOLDER);
    if (folder == nullptr) GTEST_SKIP() << "the child of TwoProcessesOnOneFileNeverInterleave";
    Options o;
    o.folder = folder;
    o.program = "tarnlink-test";
    Journal j(o);
    for (int i = 0; i < PER_PROCESS; ++i) j.sent(DEVICE, FILLER + std::to_string(i), FRAME);
    j.close(60s);
    EXPECT_EQ(j.lost(), 0u);
}

// Two instances of the program append to one day's file at once.
TEST_F(WriterWin32Test, TwoProcessesOnOneFileNeverInterleave) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    ::setenv(CHILD_FOLDER, folder.string().c_str(), 1);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=WriterWin32Child.WritesItsRecords";
    PROCESS_INFORMATION children[2]{};
    for (PROCESS_INFORMATION& child : children) {
        STARTUPINFOW start{};
        start.cb = sizeof start;
        ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child));
    }
    ::unsetenv(CHILD_FOLDER);
    const HANDLE both[2] = {children[0].hProcess, children[1].hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 120000), WAIT_OBJECT_0) << "a child hung";
    for (PROCESS_INFORMATION& child : children) {
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    std::size_t damaged = 0;
    const std::vector<nlohmann::json> records = readBack(damaged);
    EXPECT_EQ(damaged, 0u);
    ASSERT_EQ(records.size(), 2u * PER_PROCESS);
    std::map<long, int> next;
    for (const nlohmann::json& j : records) {
        const long pid = j["pid"];
        EXPECT_EQ(j["command"], FILLER + std::to_string(next[pid]++)) << pid;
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
