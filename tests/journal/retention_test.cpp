// Retention: days older than the limit go, then the oldest until the rest fit;
// age measured from the journal's newest record, whatever the wall clock says.
#include <gtest/gtest.h>

#include "journal/folder.h"
#include "journal/record.h"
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
    const std::vector<std::string> removed = prune(dir.path(), now, localDay(now));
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
    EXPECT_EQ(prune(dir.path(), now, localDay(now), small),
              (std::vector<std::string>{"2026-12-10.jsonl", "2026-12-12.jsonl"}));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"2026-12-14.jsonl", "2026-12-15.jsonl"}));

    // Today's file alone above the limit: another process may be appending.
    day("2026-12-15.jsonl", 1000);
    EXPECT_EQ(prune(dir.path(), now, localDay(now), small), (std::vector<std::string>{"2026-12-14.jsonl"}));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"2026-12-15.jsonl"}));
}

TEST_F(RetentionTest, AMissingFolderIsNothingToDo) {
    EXPECT_TRUE(prune(dir.path() / "none", now, localDay(now)).empty());
}

TEST_F(RetentionTest, TheNewestRecordIsReadFromTheEndOfTheNewestFileThatHoldsOne) {
    EXPECT_EQ(newestRecord(dir.path()), std::nullopt) << "an empty journal";
    const Source source{"tarnlink", 7, "0123456789abcdef"};
    const Device device{"/dev/ttyACM0", std::nullopt};
    const Clock::time_point t1 = now - std::chrono::hours(30), t2 = now - std::chrono::hours(29);
    // Out of order within a day (two writers): the latest counts, not the last.
    writeFile(dir.path() / "2026-12-13.jsonl", lineOf(linkRecord(source, t2, device, LinkEvent::Lost, "")) +
                                                   std::string(70 << 10, 'x') + "\n" +  // a long damaged line
                                                   lineOf(linkRecord(source, t1, device, LinkEvent::Connected, "")));
    EXPECT_EQ(newestRecord(dir.path()), t1) << "the end of the file alone is read";
    writeFile(dir.path() / "2026-12-13.jsonl", lineOf(linkRecord(source, t2, device, LinkEvent::Lost, "")) +
                                                   lineOf(linkRecord(source, t1, device, LinkEvent::Connected, "")));
    EXPECT_EQ(newestRecord(dir.path()), t2);
    day("2026-12-14.jsonl", 100);  // nothing but a damaged line: the day before holds the newest
    day("notes.txt", 10);
    EXPECT_EQ(newestRecord(dir.path()), t2);
}

// A journal of real days, and a wall clock set 100 days ahead (at start and
// while running), then back: nothing is removed but what the size rule allows.
class ClockSetWrongTest : public RetentionTest {
protected:
    using Steady = Retainer::Steady;
    const Source source{"tarnlink", 7, "0123456789abcdef"};
    const Device device{"/dev/ttyACM0", std::nullopt};
    Steady::time_point steady0 = Steady::now();

    // A record in the file of its day, as the writer appends it.
    void record(Clock::time_point t) {
        std::ofstream(dir.path() / dayFileName(localDay(t)), std::ios::binary | std::ios::app)
            << lineOf(linkRecord(source, t, device, LinkEvent::Connected, ""));
    }
    std::vector<std::string> realDays() {
        std::vector<std::string> days;
        for (int back : {80, 60, 40, 20, 0}) days.push_back(dayFileName(localDay(now - std::chrono::days(back))));
        return days;
    }
};

TEST_F(ClockSetWrongTest, AheadAndBackRemovesNothingByAge) {
    for (int back : {80, 60, 40, 20, 0}) record(now - std::chrono::days(back));
    const auto ahead = now + std::chrono::days(100);

    // Started 100 days ahead: the journal is no older for it.
    Retainer fast(dir.path(), {});
    EXPECT_TRUE(fast.run(ahead, steady0).empty());
    record(ahead);
    // Running on past the fast day's end: the records written ahead do not
    // make the journal older either; the time run counts.
    const auto nextDay = ahead + std::chrono::hours(24);
    EXPECT_TRUE(fast.due(nextDay));
    record(nextDay);
    EXPECT_TRUE(fast.run(nextDay, steady0 + std::chrono::hours(24)).empty());
    EXPECT_FALSE(fast.due(nextDay));
    // Set back while running, and started again with the clock right.
    EXPECT_TRUE(fast.run(now + std::chrono::hours(25), steady0 + std::chrono::hours(25)).empty());
    Retainer right(dir.path(), {});
    EXPECT_TRUE(right.run(now + std::chrono::hours(26), steady0 + std::chrono::hours(26)).empty());
    std::vector<std::string> all = realDays();
    all.push_back(dayFileName(localDay(ahead)));
    all.push_back(dayFileName(localDay(nextDay)));
    EXPECT_EQ(names(dir.path()), all);

    // The size rule still holds: the oldest real days go, never today's nor
    // the newest.
    std::uintmax_t bytes = 0;
    for (const std::string& n : all) bytes += fs::file_size(dir.path() / n);
    const std::uintmax_t oneDay = fs::file_size(dir.path() / all.front());
    Retainer small(dir.path(), {std::chrono::days(90), bytes - oneDay});
    EXPECT_EQ(small.run(now, steady0), (std::vector<std::string>{all.front()}));
}

TEST_F(ClockSetWrongTest, DaysGoOnceTheJournalHoldsNinetyDaysNewer) {
    for (int back : {80, 60, 40, 20, 0}) record(now - std::chrono::days(back));
    // A writer running 30 days by the steady clock as well as the wall
    // clock, recording as it goes: the day now more than 90 behind goes.
    Retainer running(dir.path(), {});
    EXPECT_TRUE(running.run(now, steady0).empty());
    const auto later = now + std::chrono::days(30);
    record(later);
    const std::vector<std::string> days = realDays();
    EXPECT_EQ(running.run(later, steady0 + std::chrono::days(30)), (std::vector<std::string>{days[0]}));
    // Started after a long pause: the journal's newest record is the
    // anchor, so what it holds is not old by the pause alone.
    Retainer afterPause(dir.path(), {});
    EXPECT_TRUE(afterPause.run(later + std::chrono::days(200), steady0).empty());
}

}  // namespace
}  // namespace tarnlink::journal
