// Reading backwards: pages that join up to exactly what the forward reader
// gives, newest first, across blocks and days; the filters and this run's
// own records; a file that grows under the read; a cost that follows what is
// returned.
#include <gtest/gtest.h>

#include "day_files.h"
#include "journal/back_reader.h"
#include "journal/reader.h"
#include "journal/record.h"

namespace tarnlink::journal {
namespace {

class BackReaderTest : public DayFilesTest {
protected:
    Reply reply(const std::string& text) {
        Reply r;
        r.code = 'T';
        r.name = "temp";
        r.lines = {text};
        return r;
    }
    static std::string label(const nlohmann::json& record) {
        const auto lines = record.find("lines");
        if (lines != record.end() && !lines->empty()) return (*lines)[0].get<std::string>();
        return record["kind"].get<std::string>();
    }
    // Everything before `before`, read in pages of `page`: the labels, newest
    // first, and the damaged lines counted.
    std::pair<std::vector<std::string>, std::size_t> all(const BackFilter& f, std::size_t page,
                                                         std::optional<Cursor> before = std::nullopt) {
        std::vector<std::string> labels;
        std::size_t damaged = 0;
        for (int pages = 0; pages < 100000; ++pages) {
            const BackPage p = readBackward(dir.path(), f, before, page);
            EXPECT_FALSE(p.stopped);
            damaged += p.damaged;
            for (const BackRecord& r : p.records) labels.push_back(label(r.record));
            if (!p.next) break;
            EXPECT_EQ(p.records.size(), page);
            EXPECT_EQ(p.next, p.records.back().at);
            before = p.next;
        }
        return {labels, damaged};
    }
    // What the forward reader gives, newest first.
    std::vector<std::string> forward(const Filter& f) {
        std::vector<std::string> labels;
        readJournal(dir.path(), f, [&](const Entry& e) { labels.insert(labels.begin(), label(e.record)); });
        return labels;
    }
};

TEST_F(BackReaderTest, PagesJoinUpAcrossBlocksEmptyDaysAndDamagedLines) {
    // Day 13: enough records for many blocks, one line longer than a block.
    for (int i = 0; i < 3000; ++i) {
        const std::string text = i == 1500 ? std::string(BACK_BLOCK + 100, 'x') : "r13-" + std::to_string(i);
        append(replyRecord(source, at(13, 8, 0) + std::chrono::seconds(i), acm0, reply(text)));
    }
    append("2026-12-14", "");  // an empty day
    append(replyRecord(source, at(15, 8, 0), acm0, reply("r15-0")));
    append("2026-12-15", "not json\n\n");
    append(linkRecord(source, at(15, 8, 1), acm0, LinkEvent::Connected, {}));
    append(replyRecord(source, at(15, 8, 2), acm0, reply("r15-1")));
    append("2026-12-15", "{\"time\":\"2026-12-15T08:03:00.000+01:00\",\"kind\":\"re");  // being written

    const std::vector<std::string> expected = forward(Filter());
    ASSERT_EQ(expected.size(), 3003u);
    EXPECT_EQ(expected.front(), "r15-1") << "the line being written is not whole yet";
    for (std::size_t page : {1u, 7u, 1000u, 5000u}) {
        SCOPED_TRACE(page);
        const auto [labels, damaged] = all(BackFilter(), page);
        EXPECT_EQ(labels, expected);
        EXPECT_EQ(damaged, 1u);
    }

    // The last whole line is where a read from the end starts.
    const BackPage first = readBackward(dir.path(), {}, std::nullopt, 1);
    ASSERT_TRUE(first.from);
    EXPECT_EQ(first.from->day, "2026-12-15");
    const std::string day15 = test::readFile(dir.path() / "2026-12-15.jsonl");
    EXPECT_EQ(first.from->offset, day15.rfind('\n') + 1);
    EXPECT_EQ(day15.substr(first.records[0].at.offset, 40).substr(0, 9), "{\"time\":\"");
}

TEST_F(BackReaderTest, FiltersAndThisRunsOwnRecords) {
    const Source own{"tarnlink", 10, "00c0ffee00c0ffee"};
    append(replyRecord(source, at(14, 8, 0), acm0, reply("other run")));
    append(replyRecord(source, at(14, 8, 1), acm1, reply("ACM1")));
    append(sentRecord(source, at(14, 8, 2), acm0, "temp", {}));
    append(replyRecord(own, at(14, 9, 0), acm0, reply("own 1")));
    append(replyRecord({"tarnlink", 10, ""}, at(14, 9, 0), acm0, reply("no run id")));
    append(replyRecord(own, at(14, 9, 0), acm0, reply("own 2")));
    append(replyRecord(own, at(14, 9, 0), acm0, reply("own 3")));
    append(replyRecord(own, at(15, 9, 0), acm0, reply("own 4")));
    append(replyRecord(source, at(18, 9, 0), acm0, reply("three days on")));

    auto f = [](std::string device, std::vector<std::string> kinds) {
        BackFilter b;
        b.device = std::move(device);
        b.kinds = std::move(kinds);
        return b;
    };
    auto ownHeld = [&](Clock::time_point from, std::size_t atFrom) {
        BackFilter b = f("A1", {"reply"});
        b.ownRun = own.run;
        b.ownFrom = from;
        b.ownAtFrom = atFrom;
        return b;
    };
    BackFilter until = f("", {});
    until.until = at(14, 9, 0);
    struct Case {
        const char* what;
        BackFilter filter;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"all",
         f("", {}),
         {"three days on", "own 4", "own 3", "own 2", "no run id", "own 1", "sent", "ACM1", "other run"}},
        {"by serial, replies",
         f("A1", {"reply"}),
         {"three days on", "own 4", "own 3", "own 2", "no run id", "own 1", "other run"}},
        {"by path", f("/dev/ttyACM1", {}), {"ACM1"}},
        {"sent", f("", {"sent"}), {"sent"}},
        {"until", until, {"sent", "ACM1", "other run"}},
        {"own held from 09:00, two of them at it",
         ownHeld(at(14, 9, 0), 2),
         {"three days on", "no run id", "own 1", "other run"}},
        {"own held from 09:00, none at it",
         ownHeld(at(14, 9, 0), 0),
         {"three days on", "own 3", "own 2", "no run id", "own 1", "other run"}},
        {"own held from later",
         ownHeld(at(15, 10, 0), 0),
         {"three days on", "own 4", "own 3", "own 2", "no run id", "own 1", "other run"}},
        {"nothing matches", f("B2", {}), {}},
    };
    for (const Case& c : cases)
        for (std::size_t page : {1u, 3u, 100u}) {
            // The run's own records are counted from where a read starts: one read.
            if (!c.filter.ownRun.empty() && page < 100) continue;
            EXPECT_EQ(all(c.filter, page).first, c.labels) << c.what << ", pages of " << page;
        }
}

TEST_F(BackReaderTest, AFileThatGrowsUnderTheReadIsReadToItsLastWholeLine) {
    for (int i = 0; i < 10; ++i) append(replyRecord(source, at(15, 8, i), acm0, reply("r" + std::to_string(i))));
    // Lines appended while the read is under way, the last one not whole.
    bool grown = false;
    BackFilter f;
    f.stopped = [&] {
        if (!grown) {
            append(replyRecord(source, at(15, 9, 0), acm0, reply("during")));
            append("2026-12-15", "{\"time\":\"2026-12-15T09:01:00.000+01:00\",\"ki");
            grown = true;
        }
        return false;
    };
    BackPage p = readBackward(dir.path(), f, std::nullopt, 3);
    ASSERT_TRUE(grown);
    std::vector<std::string> labels;
    for (const BackRecord& r : p.records) labels.push_back(label(r.record));
    EXPECT_EQ(labels, (std::vector<std::string>{"r9", "r8", "r7"}));
    // Going on from the cursor: the older ones, none twice.
    f.stopped = {};
    EXPECT_EQ(all(f, 4, p.next).first, (std::vector<std::string>{"r6", "r5", "r4", "r3", "r2", "r1", "r0"}));
    // A new read from the end finds the line that was whole, not the one being written.
    p = readBackward(dir.path(), f, std::nullopt, 2);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(label(p.records[0].record), "during");
    EXPECT_EQ(p.damaged, 0u);
}

TEST_F(BackReaderTest, TheCostFollowsWhatIsReturnedNotTheJournalsSize) {
    for (int day = 1; day <= 15; ++day)
        for (int i = 0; i < 2000; ++i)
            append(replyRecord(source, at(day, 8, 0) + std::chrono::seconds(i), acm0, reply("r")));
    std::size_t asked = 0;
    BackFilter f;
    f.stopped = [&] { return ++asked, false; };
    const BackPage p = readBackward(dir.path(), f, std::nullopt, 5);
    EXPECT_EQ(p.records.size(), 5u);
    EXPECT_LT(asked, 2000u) << "lines looked at, of 30,000";
    // Stopped: it ends there, without a cursor to go on from.
    f.stopped = [] { return true; };
    const BackPage stopped = readBackward(dir.path(), f, std::nullopt, 5);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.records.empty());
    // No folder: nothing, and nothing to go on with.
    const BackPage none = readBackward(dir.path() / "none", {}, std::nullopt, 5);
    EXPECT_TRUE(none.records.empty());
    EXPECT_FALSE(none.next);
}

}  // namespace
}  // namespace tarnlink::journal
