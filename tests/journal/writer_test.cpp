// The writer thread against what misbehaves: a second process on the same
// day's file, a full disk, a folder that cannot be written, a wall clock set
// ahead and back.
#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "journal/reader.h"
#include "journal/run_id.h"
#include "journal/writer.h"
#include "scratch_dir.h"

namespace tarnlink::journal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto BOUND = 10s;  // a loaded machine is slow; a hang is a failure
const Device DEVICE{"/dev/ttyACM0", "A1"};
const std::vector<std::uint8_t> FRAME{0xC0, 0x54, 0xC0};

struct Lines {
    std::mutex m;
    std::vector<std::string> lines;
    std::vector<std::string> take() {
        std::lock_guard lock(m);
        return lines;
    }
};

class WriterTest : public testing::Test {
protected:
    test::ScratchDir dir;
    fs::path folder = dir.path() / "state" / "tarnlink" / "journal";
    Lines notices;

    Options options() {
        Options o;
        o.folder = folder;
        o.program = "tarnlink-test";
        o.notice = [this](const std::string& line) {
            std::lock_guard lock(notices.m);
            notices.lines.push_back(line);
        };
        return o;
    }
    // The records in the folder with their kinds and commands, and the damaged count.
    struct Read {
        std::vector<nlohmann::json> records;
        std::size_t damaged = 0;
    };
    Read readBack() {
        Read r;
        r.damaged = readJournal(folder, {}, [&](const Entry& e) { r.records.push_back(e.record); }).damaged;
        return r;
    }
    static std::vector<std::string> commands(const Read& r) {
        std::vector<std::string> out;
        for (const nlohmann::json& j : r.records)
            out.push_back(j["kind"] == "sent" ? j["command"].get<std::string>()
                                              : j["kind"].get<std::string>() + ":" + j.value("event", "") +
                                                    (j.contains("count") ? std::to_string(j["count"].get<int>()) : ""));
        return out;
    }
};

TEST_F(WriterTest, RecordsLandInTheDaysFileWithPrivateModesAndOneLineEach) {
    {
        test::UmaskGuard umask(0);  // the modes must not depend on it
        Journal j(options());
        j.sent(DEVICE, "temp", FRAME);
        j.reply(DEVICE,
                Reply{'T', "temp", FRAME, {"15.12.2026 10:04:09:  25.1 C"}, true, 25.1, std::nullopt, std::nullopt});
        j.link(DEVICE, LinkEvent::Lost, "the device hung up");
        ASSERT_TRUE(j.flush(BOUND));
        j.close(BOUND);
    }
    EXPECT_EQ(test::modeOf(folder), 0700u);
    EXPECT_EQ(test::modeOf(folder.parent_path()), 0700u) << "folders made for it are private too";
    const fs::path file = folder / dayFileName(localDay(Clock::now()));
    EXPECT_EQ(test::modeOf(file), 0600u);
    const Read r = readBack();
    EXPECT_EQ(commands(r), (std::vector<std::string>{"temp", "reply:", "link:lost"}));
    EXPECT_EQ(r.damaged, 0u);
    EXPECT_EQ(r.records[0]["program"], "tarnlink-test");
    EXPECT_EQ(r.records[0]["pid"], ::getpid());
    EXPECT_EQ(r.records[0]["run"], runId());
    EXPECT_TRUE(notices.take().empty());
}

TEST_F(WriterTest, AnOffJournalWritesNothing) {
    Journal off;
    EXPECT_FALSE(off.on());
    off.sent(DEVICE, "temp", FRAME);
    EXPECT_TRUE(off.flush(BOUND));
    EXPECT_FALSE(fs::exists(folder));
}

// Two processes append to one day's file at once, with records longer than a
// pipe's atomic size: every line is whole and each process's are in order.
TEST_F(WriterTest, TwoProcessesOnOneFileNeverInterleave) {
    constexpr int PER_PROCESS = 300;
    const std::string filler(6000, 'f');
    // Both start on one signal, so that their writes overlap.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c;
            if (::read(go[0], &c, 1) != 1) ::_exit(1);
            {
                Journal j(options());
                for (int i = 0; i < PER_PROCESS; ++i) j.sent(DEVICE, filler + std::to_string(i), FRAME);
                j.close(60s);
            }
            ::_exit(0);
        }
    }
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Read r = readBack();
    EXPECT_EQ(r.damaged, 0u);
    ASSERT_EQ(r.records.size(), 2u * PER_PROCESS);
    std::map<long, int> next;
    for (const nlohmann::json& j : r.records) {
        const long pid = j["pid"];
        EXPECT_EQ(j["command"], filler + std::to_string(next[pid]++));
    }
    EXPECT_EQ(next.size(), 2u);
}

// A full disk, as a file size limit (root ignores permission bits and may not
// mount), with two writers on the day's file: the records that do not fit are
// lost, one line says so, and once there is room a record counts them. The
// record cut part-way is cut back, so the other writer's next one is whole.
TEST_F(WriterTest, AFullDiskCostsRecordsAndTheirCountFollows) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    Journal j(options());
    Options second = options();
    second.program = "tarnlink-second";
    Journal other(std::move(second));
    j.sent(DEVICE, "first", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    const fs::path file = folder / dayFileName(localDay(Clock::now()));
    const std::uintmax_t before = fs::file_size(file);
    rlimit lim = old;
    lim.rlim_cur = before + 40;  // room for part of one more record
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    for (const char* c : {"cut", "lost1", "lost2"}) j.sent(DEVICE, c, FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    EXPECT_EQ(j.lost(), 3u);
    EXPECT_EQ(fs::file_size(file), before) << "nothing of a record that did not fit";
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    other.sent(DEVICE, "other", FRAME);
    ASSERT_TRUE(other.flush(BOUND));
    j.sent(DEVICE, "after", FRAME);
    j.close(BOUND);
    other.close(BOUND);

    const std::vector<std::string> lines = notices.take();
    ASSERT_EQ(lines.size(), 1u) << "one line for the whole failure";
    EXPECT_EQ(lines[0],
              "Journal not written: " + file.string() + ": File too large; records are lost until it can be written");
    const Read r = readBack();
    EXPECT_EQ(commands(r), (std::vector<std::string>{"first", "other", "journal:lost3", "after"}));
    EXPECT_EQ(r.damaged, 0u);
}

// What a window shows of a loss: told on the writer's thread as the failure
// begins and as its count grows, and once records are kept again; nothing
// while all is written.
TEST_F(WriterTest, TroubleIsToldWhileRecordsAreLostAndWhenTheyAreKeptAgain) {
    std::mutex m;
    std::vector<Trouble> told;
    auto last = [&] {
        std::lock_guard lock(m);
        return told.empty() ? Trouble{false, 999, "none told"} : told.back();
    };
    Options o = options();
    o.trouble = [&](const Trouble& t) {
        std::lock_guard lock(m);
        told.push_back(t);
    };
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    Journal j(std::move(o));
    j.sent(DEVICE, "first", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    EXPECT_EQ(last().cause, "none told") << "nothing to tell while records are kept";
    const fs::path file = folder / dayFileName(localDay(Clock::now()));
    rlimit lim = old;
    lim.rlim_cur = fs::file_size(file);  // no room for another record
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    j.sent(DEVICE, "lost1", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    Trouble t = last();
    EXPECT_TRUE(t.failing);
    EXPECT_EQ(t.lost, 1u);
    EXPECT_EQ(t.cause, "File too large");
    for (const char* c : {"lost2", "lost3"}) j.sent(DEVICE, c, FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    t = last();
    EXPECT_TRUE(t.failing);
    EXPECT_EQ(t.lost, 3u) << "the count follows";
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    j.sent(DEVICE, "after", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    t = last();
    EXPECT_FALSE(t.failing) << "written again";
    EXPECT_EQ(t.lost, 3u);
    auto count = [&] {
        std::lock_guard lock(m);
        return told.size();
    };
    const std::size_t n = count();
    j.sent(DEVICE, "more", FRAME);
    j.close(BOUND);
    EXPECT_EQ(count(), n) << "nothing new to tell";
}

// A line some other writer left unended (a crash, an older version) does not
// swallow the next record: it starts on a line of its own.
TEST_F(WriterTest, ARecordAfterAnUnendedLineStartsOnItsOwn) {
    fs::create_directories(folder);
    const fs::path file = folder / dayFileName(localDay(Clock::now()));
    std::ofstream(file, std::ios::binary) << "{\"time\":\"2026-12-15T10:04:09.000+01:00\",\"ki";
    Journal j(options());
    j.sent(DEVICE, "next", FRAME);
    j.close(BOUND);
    const Read r = readBack();
    EXPECT_EQ(commands(r), (std::vector<std::string>{"next"}));
    EXPECT_EQ(r.damaged, 1u) << "the unended line alone";
}

// The real faults on a private tmpfs: a disk that fills, a folder that is
// read-only. Needs a mount namespace of its own (root, no other threads yet).
class MountedWriterTest : public WriterTest {
protected:
    void SetUp() override {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
        fs::create_directories(folder.parent_path());
        mountPoint = folder.parent_path();
    }
    void TearDown() override {
        if (!mountPoint.empty()) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
    bool mountTmpfs(unsigned long flags, const char* opts) {
        return ::mount("tmpfs", mountPoint.c_str(), "tmpfs", flags, opts) == 0;
    }
    fs::path mountPoint;
};

TEST_F(MountedWriterTest, ATmpfsThatFillsUp) {
    ASSERT_TRUE(mountTmpfs(0, "size=16k,mode=0755")) << std::strerror(errno);
    Journal j(options());
    const std::string big(1000, 'b');
    int sent = 0;
    // Fill it: 16 KiB take at most 17 such records.
    for (; sent < 40; ++sent) j.sent(DEVICE, big + std::to_string(sent), FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    const std::uint64_t lost = j.lost();
    EXPECT_GE(lost, 20u);
    ASSERT_TRUE(mountTmpfs(MS_REMOUNT, "size=1m")) << std::strerror(errno);
    j.sent(DEVICE, "after", FRAME);
    j.close(BOUND);
    EXPECT_EQ(notices.take().size(), 1u);
    const Read r = readBack();
    ASSERT_GE(r.records.size(), 3u);
    // A count is small enough to fit where a record was cut back, so the
    // loss may be told in several counts as the disk fills.
    std::uint64_t kept = 0, counted = 0;
    for (const nlohmann::json& rec : r.records) {
        if (rec["kind"] == "journal") counted += rec["count"].get<std::uint64_t>();
        else ++kept;
    }
    EXPECT_EQ(kept + lost, 40u + 1u) << "kept and lost add up to what was sent (+ after)";
    EXPECT_EQ(counted, lost);
    EXPECT_EQ(r.records[r.records.size() - 2]["kind"], "journal");
    EXPECT_EQ(r.records.back()["command"], "after");
    EXPECT_EQ(r.damaged, 0u) << "the record cut by the full disk is cut back";
}

// Two writers on one day's file of a 64 KiB disk that fills: every record is
// whole or absent, and each writer's kept and lost add up to what it was given.
TEST_F(MountedWriterTest, TwoWritersOnADiskThatFillsDamageNoRecord) {
    ASSERT_TRUE(mountTmpfs(0, "size=64k,mode=0755")) << std::strerror(errno);
    Options ob = options();
    ob.program = "writer-b";
    Options oa = options();
    oa.program = "writer-a";
    Journal a(std::move(oa)), b(std::move(ob));
    // Lengths that do not divide a page, taken in turn, so that writes are cut part-way.
    constexpr int EACH = 60;
    for (int i = 0; i < EACH; ++i) {
        a.sent(DEVICE, std::string(700 + 37 * (i % 11), 'a') + std::to_string(i), FRAME);
        b.sent(DEVICE, std::string(900 + 53 * (i % 7), 'b') + std::to_string(i), FRAME);
    }
    ASSERT_TRUE(a.flush(BOUND));
    ASSERT_TRUE(b.flush(BOUND));
    // The disk filled; which writer met it first is up to their threads.
    ASSERT_GT(a.lost() + b.lost(), 0u);
    const fs::path file = folder / dayFileName(localDay(Clock::now()));
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "no part of a record left at the end of the full file";
    }
    ASSERT_TRUE(mountTmpfs(MS_REMOUNT, "size=1m")) << std::strerror(errno);
    // The other writer first: on a line cut and left, its records would be glued on.
    b.sent(DEVICE, "b-after", FRAME);
    ASSERT_TRUE(b.flush(BOUND));
    a.sent(DEVICE, "a-after", FRAME);
    const std::uint64_t lostA = a.lost(), lostB = b.lost();
    a.close(BOUND);
    b.close(BOUND);
    const Read r = readBack();
    EXPECT_EQ(r.damaged, 0u);
    std::map<std::string, std::uint64_t> kept, counted;
    for (const nlohmann::json& j : r.records) {
        const std::string program = j["program"];
        if (j["kind"] == "journal") counted[program] += j["count"].get<std::uint64_t>();
        else ++kept[program];
    }
    EXPECT_EQ(kept["writer-a"] + lostA, EACH + 1u);
    EXPECT_EQ(kept["writer-b"] + lostB, EACH + 1u);
    EXPECT_EQ(counted["writer-a"], lostA) << "the loss is counted in the journal";
    EXPECT_EQ(counted["writer-b"], lostB);
}

TEST_F(MountedWriterTest, AReadOnlyFolderCostsRecordsAndTheMonitorGoesOn) {
    ASSERT_TRUE(mountTmpfs(MS_RDONLY, "size=1m,mode=0755")) << std::strerror(errno);
    Journal j(options());
    for (const char* c : {"a", "b"}) j.sent(DEVICE, c, FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    EXPECT_EQ(j.lost(), 2u);
    const std::vector<std::string> lines = notices.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Read-only file system"), std::string::npos) << lines[0];
    ASSERT_TRUE(mountTmpfs(MS_REMOUNT, "size=1m")) << std::strerror(errno);
    j.sent(DEVICE, "c", FRAME);
    j.close(BOUND);
    EXPECT_EQ(commands(readBack()), (std::vector<std::string>{"journal:lost2", "c"}));
    EXPECT_EQ(test::modeOf(folder), 0700u);
}

// Retention runs in the writer at start and at each change of day, with the
// day and age taken from the journal's clock, here one the test sets.
class ClockedWriterTest : public WriterTest {
protected:
    std::atomic<long long> offsetHours{0};
    Options clocked(Retention rule = {}) {
        Options o = options();
        o.retention = rule;
        o.clock = [this] { return Clock::now() + std::chrono::hours(offsetHours.load()); };
        return o;
    }
    // A day's file of `bytes`, its one record `back` days ago.
    fs::path pastDay(int back, std::size_t bytes = 0) {
        fs::create_directories(folder);
        const auto t = Clock::now() - std::chrono::days(back);
        const fs::path file = folder / dayFileName(localDay(t));
        std::string line = lineOf(linkRecord({"earlier", 1, "1111111111111111"}, t, DEVICE, LinkEvent::Connected, ""));
        if (bytes > line.size()) line.insert(0, std::string(bytes - line.size() - 1, 'x') + "\n");
        std::ofstream(file, std::ios::binary) << line;
        return file;
    }
    std::vector<std::string> dayNames() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ClockedWriterTest, AClockSetAheadAndBackRemovesNothing) {
    for (int back : {85, 60, 30, 1}) pastDay(back);
    const std::vector<std::string> before = dayNames();
    // Started 100 days ahead, on into the next day, then set back.
    offsetHours = 100 * 24;
    Journal j(clocked());
    j.sent(DEVICE, "ahead", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    offsetHours = 101 * 24;
    j.sent(DEVICE, "a day on", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    offsetHours = 0;
    j.sent(DEVICE, "back", FRAME);
    j.close(BOUND);
    std::vector<std::string> expected = before;
    expected.push_back(dayFileName(localDay(Clock::now())));
    expected.push_back(dayFileName(localDay(Clock::now() + std::chrono::days(100))));
    expected.push_back(dayFileName(localDay(Clock::now() + std::chrono::days(101))));
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(dayNames(), expected);
    EXPECT_EQ(commands(readBack()).size(), before.size() + 3) << "the earlier days' records and this run's";
}

TEST_F(ClockedWriterTest, AChangeOfDayWhileRunningRemovesWhatTheSizeRuleSays) {
    Journal j(clocked({std::chrono::days(90), 20000}));
    j.sent(DEVICE, "today", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    // Days another process wrote meanwhile, above the size limit together.
    const fs::path oldest = pastDay(5, 9000);
    pastDay(4, 9000);
    pastDay(3, 9000);
    offsetHours = 24;  // the next day
    j.sent(DEVICE, "tomorrow", FRAME);
    ASSERT_TRUE(j.flush(BOUND));
    j.close(BOUND);
    EXPECT_FALSE(fs::exists(oldest)) << "the oldest went by size at the change of day";
    EXPECT_EQ(dayNames().size(), 4u) << "two earlier days, today and tomorrow";
}

}  // namespace
}  // namespace tarnlink::journal
