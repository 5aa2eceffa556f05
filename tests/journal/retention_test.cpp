// Retention: days older than the limit go, then the oldest until the rest fit.
#include <gtest/gtest.h>

#include "journal/retention.h"
#include "scratch_dir.h"
#include "zone.h"

namespace tarnlink::journal {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class RetentionTest : public testing::Test {
protected:
    test::ZoneGuard zone{test::ZONE_BERLIN};
    test::ScratchDir dir;
    Clock::time_point now = Clock::from_time_t(test::localInstant(2026, 12, 15, 0, 30, 0));

    void day(const std::string& name, std::size_t bytes) { writeFile(dir.path() / name, std::string(bytes, 'x')); }
};

TEST_F(RetentionTest, DaysOlderThanTheLimitGoAndOtherFilesStay) {
    day("2026-09-15.jsonl", 10);  // 91 days back
    day("2026-09-16.jsonl", 10);  // 90 days back: kept
    day("2025-01-01.jsonl", 10);
    day("2026-12-15.jsonl", 10);
    day("notes.txt", 10);
    day("2020-01-01.jsonl.bak", 10);
    const std::vector<std::string> removed = prune(dir.path(), now);
    EXPECT_EQ(removed, (std::vector<std::string>{"2025-01-01.jsonl", "2026-09-15.jsonl"}));
    EXPECT_EQ(names(dir.path()),
              (std::vector<std::string>{"2020-01-01.jsonl.bak", "2026-09-16.jsonl", "2026-12-15.jsonl", "notes.txt"}));
}

TEST_F(RetentionTest, OldestDaysGoUntilAllFitButNeverToday) {
    day("2026-12-10.jsonl", 400);
    day("2026-12-12.jsonl", 300);
    day("2026-12-14.jsonl", 200);
    day("2026-12-15.jsonl", 100);
    Retention small{std::chrono::days(90), 350};
    EXPECT_EQ(prune(dir.path(), now, small), (std::vector<std::string>{"2026-12-10.jsonl", "2026-12-12.jsonl"}));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"2026-12-14.jsonl", "2026-12-15.jsonl"}));

    // Today's file alone above the limit: another process may be appending.
    day("2026-12-15.jsonl", 1000);
    EXPECT_EQ(prune(dir.path(), now, small), (std::vector<std::string>{"2026-12-14.jsonl"}));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"2026-12-15.jsonl"}));
}

TEST_F(RetentionTest, AMissingFolderIsNothingToDo) {
    EXPECT_TRUE(prune(dir.path() / "none", now).empty());
}

}  // namespace
}  // namespace tarnlink::journal
