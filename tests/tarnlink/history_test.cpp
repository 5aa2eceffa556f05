// Stepping through earlier replies: from the journal and from this run, the
// indicator line, new replies counted while looking back, one port at a time.
#include <gtest/gtest.h>

#include "journal/record.h"
#include "scratch_dir.h"
#include "tarnlink/reply_history.h"
#include "zone.h"

namespace tarnlink {
namespace {

using journal::Clock;
using namespace std::chrono_literals;

class HistoryTest : public testing::Test {
protected:
    test::ZoneGuard zone{test::ZONE_BERLIN};
    test::ScratchDir dir;
    static constexpr long OWN_PID = 4242;
    static constexpr const char* OWN_RUN = "00c0ffee00c0ffee";
    const journal::Source own{"tarnlink", OWN_PID, OWN_RUN};

    static Clock::time_point at(int h, int m, int s) {
        return Clock::from_time_t(test::localInstant(2026, 12, 15, h, m, s));
    }
    static PanelText panel(const std::string& line) { return panelFrom({line}); }

    // A reply record in the day's file, as another run (or this one) wrote it.
    void stored(Clock::time_point t, const journal::Device& d, std::vector<std::string> lines,
                const journal::Source& source = {"tarnlink", 7, "7777777777777777"}) {
        journal::Reply r;
        r.code = 'T';
        r.name = "temp";
        r.lines = std::move(lines);
        std::ofstream(dir.path() / "2026-12-15.jsonl", std::ios::app)
            << journal::lineOf(journal::replyRecord(source, t, d, r));
    }
    // The journal's part read and handed in, as the window's reader does.
    static void readPast(ReplyHistory& h) {
        const std::optional<PastQuery> q = h.pastQuery();
        ASSERT_TRUE(q);
        EXPECT_TRUE(h.setPast(q->generation, readPastReplies(*q)));
        EXPECT_FALSE(h.pastQuery()) << "read once";
    }
};

TEST_F(HistoryTest, StepsThroughTheJournalThenThisRunsReplies) {
    const journal::Device acm0{"/dev/ttyACM0", std::nullopt};
    stored(at(12, 0, 1), acm0, {"first"});
    stored(at(12, 0, 2), {"/dev/ttyACM1", std::nullopt}, {"other port"});
    stored(at(12, 0, 3), acm0, {});  // showed no text
    stored(at(12, 0, 4), acm0, {"log row 1", "", "log row 3"}, {"tarnlink-cli", 8, "8888888888888888"});
    stored(at(12, 0, 5), acm0, {"this run, from add"}, own);

    ReplyHistory h(dir.path(), OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    readPast(h);
    h.add(at(12, 0, 5), panel("this run, from add"));
    h.add(at(12, 1, 5), panel("latest"));
    EXPECT_TRUE(h.atLatest());
    EXPECT_EQ(h.indicator(), "");

    struct Step {
        bool (ReplyHistory::*move)();
        bool moved;
        std::optional<PanelText> text;
        std::string indicator;
    };
    const Step steps[] = {
        {&ReplyHistory::back, true, panel("this run, from add"), "12:00:05 \xC2\xB7 3 of 4 \xC2\xB7 End for the latest"},
        {&ReplyHistory::back, true, panelFrom({"log row 1", "", "log row 3"}), "12:00:04 \xC2\xB7 2 of 4 \xC2\xB7 End for the latest"},
        {&ReplyHistory::back, true, panel("first"), "12:00:01 \xC2\xB7 1 of 4 \xC2\xB7 End for the latest"},
        {&ReplyHistory::back, false, panel("first"), "12:00:01 \xC2\xB7 1 of 4 \xC2\xB7 End for the latest"},
        {&ReplyHistory::forth, true, panelFrom({"log row 1", "", "log row 3"}), "12:00:04 \xC2\xB7 2 of 4 \xC2\xB7 End for the latest"},
        {&ReplyHistory::forth, true, panel("this run, from add"), "12:00:05 \xC2\xB7 3 of 4 \xC2\xB7 End for the latest"},
        {&ReplyHistory::forth, true, std::nullopt, ""},  // the live text is the latest
        {&ReplyHistory::forth, false, std::nullopt, ""},
        {&ReplyHistory::back, true, panel("this run, from add"), "12:00:05 \xC2\xB7 3 of 4 \xC2\xB7 End for the latest"},
        {&ReplyHistory::latest, true, std::nullopt, ""},
        {&ReplyHistory::latest, false, std::nullopt, ""},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ((h.*s.move)(), s.moved);
        EXPECT_EQ(h.shownText(), s.text);
        EXPECT_EQ(h.indicator(), s.indicator);
    }

    // New replies while looking back leave the panel where it is, counted.
    ASSERT_TRUE(h.back());
    h.add(at(12, 2, 0), panel("newest"));
    EXPECT_FALSE(h.atLatest());
    EXPECT_EQ(h.shownText(), panel("this run, from add"));
    EXPECT_EQ(h.indicator(), "12:00:05 \xC2\xB7 3 of 5 \xC2\xB7 1 newer \xC2\xB7 End for the latest");
    h.add(at(12, 3, 0), panel("newest 2"));
    EXPECT_EQ(h.indicator(), "12:00:05 \xC2\xB7 3 of 6 \xC2\xB7 2 newer \xC2\xB7 End for the latest");
    // Stepping forth passes the new ones; the last is the live text itself.
    ASSERT_TRUE(h.forth());
    EXPECT_EQ(h.shownText(), panel("latest"));
    EXPECT_EQ(h.newer(), 2);
    ASSERT_TRUE(h.forth());
    EXPECT_EQ(h.shownText(), panel("newest"));
    ASSERT_TRUE(h.forth());
    EXPECT_TRUE(h.atLatest());
    EXPECT_EQ(h.newer(), 0);
    EXPECT_EQ(h.indicator(), "");
    // End (latest) forgets the count too; a reply at the latest counts nothing.
    ASSERT_TRUE(h.back());
    h.add(at(12, 4, 0), panel("newest 3"));
    EXPECT_EQ(h.newer(), 1);
    ASSERT_TRUE(h.latest());
    EXPECT_EQ(h.newer(), 0);
    h.add(at(12, 5, 0), panel("newest 4"));
    EXPECT_TRUE(h.atLatest());
    EXPECT_EQ(h.newer(), 0);
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("newest 3"));
}

TEST_F(HistoryTest, BeforeAnyReplyOfThisRunTheLastStoredOneIsOneStepBack) {
    stored(at(9, 0, 0), {"/dev/ttyACM0", std::nullopt}, {"yesterday's"});
    ReplyHistory h(dir.path(), OWN_RUN);
    EXPECT_FALSE(h.back()) << "no port yet";
    EXPECT_FALSE(h.pastQuery());
    h.setPort("/dev/ttyACM0", std::nullopt);
    readPast(h);
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("yesterday's"));
    EXPECT_EQ(h.indicator(), "09:00:00 \xC2\xB7 1 of 1 \xC2\xB7 End for the latest");
    EXPECT_TRUE(h.forth());
    EXPECT_TRUE(h.atLatest());
}

TEST_F(HistoryTest, OnePortAtATimeKnownByItsSerialNumber) {
    stored(at(9, 0, 0), {"/dev/ttyACM0", "A1"}, {"A1 at ACM0"});
    stored(at(9, 1, 0), {"/dev/ttyACM1", "A1"}, {"A1 at ACM1"});
    stored(at(9, 2, 0), {"/dev/ttyACM0", "B2"}, {"B2 at ACM0"});
    ReplyHistory h(dir.path(), OWN_RUN);
    h.setPort("/dev/ttyACM1", "A1");
    readPast(h);
    h.add(at(10, 0, 0), panel("A1 live"));
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("A1 at ACM1"));
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("A1 at ACM0"));
    EXPECT_FALSE(h.back());

    // Another device: its own replies, from the latest; this run's A1 reply is not among them.
    h.setPort("/dev/ttyACM0", "B2");
    readPast(h);
    EXPECT_TRUE(h.atLatest());
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("B2 at ACM0"));
    EXPECT_FALSE(h.back());
    EXPECT_EQ(h.size(), 1u);

    // Back to A1, at a third path: its history, this run's reply included.
    EXPECT_FALSE(h.setPort("/dev/ttyACM0", "B2")) << "the same device";
    EXPECT_FALSE(h.pastQuery());
    EXPECT_TRUE(h.setPort("/dev/ttyACM2", "A1"));
    EXPECT_EQ(h.size(), 1u) << "this run's so far; the journal's come once read";
    readPast(h);
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.size(), 3u);
    EXPECT_EQ(h.shownText(), panel("A1 at ACM1")) << "the panel still shows A1's reply live: no B2 reply came";
}

TEST_F(HistoryTest, WithoutAJournalThisRunsRepliesAlone) {
    ReplyHistory h({}, OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    EXPECT_FALSE(h.pastQuery()) << "nothing to read, nothing to wait for";
    h.add(at(10, 0, 0), panel("one"));
    h.add(at(10, 0, 1), panel("two"));
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("one"));
    EXPECT_FALSE(h.back());
}

// The panel shows a text of its own (a test was sent): the first step back
// shows the latest reply, and forth from it the panel's own text again.
TEST_F(HistoryTest, AfterATextOfThePanelsOwnTheFirstStepBackIsTheLatestReply) {
    ReplyHistory h({}, OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    h.add(at(10, 0, 0), panel("one"));
    h.add(at(10, 0, 1), panel("two"));
    ASSERT_TRUE(h.back());
    h.liveIsNoReply();
    EXPECT_TRUE(h.atLatest());
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("two"));
    EXPECT_NE(h.indicator().find("2 of 2"), std::string::npos) << h.indicator();
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("one"));
    ASSERT_TRUE(h.forth());
    ASSERT_TRUE(h.forth());
    EXPECT_TRUE(h.atLatest()) << "the panel's own text again";
    EXPECT_FALSE(h.shownText());
}

// Another port followed for a while and then this one again, with no reply
// meanwhile: the panel still shows this port's last reply live, so the first
// step back goes to the one before it, never to the same text again.
TEST_F(HistoryTest, BackOnAPortItsLiveReplyIsStillTheLatest) {
    ReplyHistory h({}, OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    h.add(at(10, 0, 0), panel("one"));
    h.add(at(10, 0, 1), panel("two"));
    h.setPort("/dev/ttyACM1", std::nullopt);
    h.setPort("/dev/ttyACM0", std::nullopt);
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("one"));
    EXPECT_FALSE(h.back());
}

// The journal's part comes later than the steps back: a step older than
// this run's replies waits for it and is taken when it comes; replies added
// meanwhile are kept once; a result for a port no longer followed is dropped.
TEST_F(HistoryTest, StepsBackWaitForTheJournalsRepliesAndAreTakenWhenTheyCome) {
    const journal::Device acm0{"/dev/ttyACM0", std::nullopt};
    stored(at(9, 0, 0), acm0, {"stored 1"});
    stored(at(9, 1, 0), acm0, {"stored 2"});
    stored(at(9, 2, 0), acm0, {"this run's, in the journal too"}, own);
    ReplyHistory h(dir.path(), OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    const std::optional<PastQuery> q = h.pastQuery();
    ASSERT_TRUE(q);
    h.add(at(9, 2, 0), panel("this run's, in the journal too"));
    const std::string reading = READING_JOURNAL;

    // No older reply yet: the step waits, the panel stays on the latest.
    EXPECT_TRUE(h.back());
    EXPECT_EQ(h.waitingSteps(), 1);
    EXPECT_FALSE(h.atLatest());
    EXPECT_EQ(h.shownText(), std::nullopt);
    EXPECT_EQ(h.indicator(), reading);
    EXPECT_TRUE(h.back());
    EXPECT_TRUE(h.forth()) << "takes back one waiting step";
    EXPECT_EQ(h.waitingSteps(), 1);
    EXPECT_TRUE(h.latest());
    EXPECT_TRUE(h.atLatest());
    EXPECT_EQ(h.indicator(), "");

    // A reply during the read leaves the step waiting, counted as newer;
    // this run's replies are stepped through at once, the journal's waited for.
    EXPECT_TRUE(h.back());
    h.add(at(9, 3, 0), panel("during the read"));
    EXPECT_EQ(h.waitingSteps(), 1);
    EXPECT_EQ(h.newer(), 1);
    EXPECT_EQ(h.shownText(), panel("this run's, in the journal too")) << "where the step back was taken";
    EXPECT_TRUE(h.latest());
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("this run's, in the journal too"));
    EXPECT_TRUE(h.back());
    EXPECT_TRUE(h.back());
    EXPECT_EQ(h.indicator(), reading);
    EXPECT_EQ(h.shownText(), panel("this run's, in the journal too")) << "shown until the step is taken";

    EXPECT_FALSE(h.setPast(q->generation + 1, {})) << "not this port's";
    EXPECT_EQ(h.waitingSteps(), 2);
    ASSERT_TRUE(h.setPast(q->generation, readPastReplies(*q)));
    EXPECT_FALSE(h.setPast(q->generation, readPastReplies(*q))) << "came already";
    EXPECT_EQ(h.waitingSteps(), 0);
    EXPECT_EQ(h.shownText(), panel("stored 1"));
    EXPECT_EQ(h.indicator(), "09:00:00 \xC2\xB7 1 of 4 \xC2\xB7 End for the latest") << "each reply once";
    EXPECT_TRUE(h.forth());
    EXPECT_TRUE(h.forth());
    EXPECT_EQ(h.shownText(), panel("this run's, in the journal too"));

    // Another port while the first one's journal is read: its result is dropped.
    h.setPort("/dev/ttyACM0", std::nullopt);
    h.setPort("/dev/ttyACM1", std::nullopt);
    const std::optional<PastQuery> q1 = h.pastQuery();
    ASSERT_TRUE(q1);
    h.setPort("/dev/ttyACM0", std::nullopt);
    const std::optional<PastQuery> q0 = h.pastQuery();
    ASSERT_TRUE(q0);
    EXPECT_NE(q0->generation, q1->generation);
    EXPECT_FALSE(h.setPast(q1->generation, {{at(8, 0, 0), panel("ACM1's")}}));
    EXPECT_EQ(h.size(), 2u) << "this run's";
    ASSERT_TRUE(h.pastQuery()) << "still wanted";
    ASSERT_TRUE(h.setPast(q0->generation, readPastReplies(*q0)));
    EXPECT_EQ(h.size(), 4u);

    // Nothing older in the journal: the waiting step comes to nothing.
    ReplyHistory empty(dir.path() / "none", OWN_RUN);
    empty.setPort("/dev/ttyACM0", std::nullopt);
    EXPECT_TRUE(empty.back());
    const std::optional<PastQuery> qe = empty.pastQuery();
    ASSERT_TRUE(qe);
    ASSERT_TRUE(empty.setPast(qe->generation, readPastReplies(*qe)));
    EXPECT_TRUE(empty.atLatest());
    EXPECT_EQ(empty.indicator(), "");
    EXPECT_FALSE(empty.back());
}

// An earlier session is told from this run by its run id, not by its pid,
// which repeats across boots and in containers; records of versions that
// wrote no run id are earlier sessions' too.
TEST_F(HistoryTest, AnEarlierSessionWithThisRunsPidStaysInTheHistory) {
    const journal::Device acm0{"/dev/ttyACM0", std::nullopt};
    stored(at(9, 0, 0), acm0, {"older version, same pid"}, {"tarnlink", OWN_PID, ""});
    stored(at(9, 1, 0), acm0, {"last boot, same pid"}, {"tarnlink", OWN_PID, "0123456789abcdef"});
    stored(at(9, 2, 0), acm0, {"this run's"}, own);
    const PastQuery q{dir.path(), "/dev/ttyACM0", std::nullopt, OWN_RUN, 1};
    std::vector<PanelText> texts;
    for (const PastReply& r : readPastReplies(q)) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<PanelText>{panel("older version, same pid"), panel("last boot, same pid")}));
}

TEST_F(HistoryTest, AStoppedReadEndsEarly) {
    for (int i = 0; i < 10; ++i) stored(at(9, 0, i), {"/dev/ttyACM0", std::nullopt}, {"r" + std::to_string(i)});
    const PastQuery q{dir.path(), "/dev/ttyACM0", std::nullopt, OWN_RUN, 1};
    EXPECT_EQ(readPastReplies(q).size(), 10u);
    int asked = 0;
    EXPECT_EQ(readPastReplies(q, [&] { return ++asked > 3; }).size(), 3u);
}

}  // namespace
}  // namespace tarnlink
