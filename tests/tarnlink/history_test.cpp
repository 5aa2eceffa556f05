// Stepping through earlier replies: from the journal and from this run, the
// indicator line, new replies counted while looking back, one port at a time,
// pages of the journal read ahead and let go so that what is held stays
// bounded.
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
    // The pages asked for read and handed in, as the window's reader does,
    // until none is wanted; how many.
    static int readPast(ReplyHistory& h) {
        int pages = 0;
        for (; pages < 1000; ++pages) {
            const std::optional<PastQuery> q = h.nextRead();
            if (!q) break;
            EXPECT_FALSE(h.nextRead()) << "asked once";
            EXPECT_TRUE(h.setPast(*q, readPastReplies(*q)));
        }
        return pages;
    }
    static std::string back(int n) { return " \xC2\xB7 " + std::to_string(n) + " back \xC2\xB7 End for the latest"; }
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
    h.add(at(12, 0, 5), panel("this run, from add"));
    h.add(at(12, 1, 5), panel("latest"));
    EXPECT_EQ(readPast(h), 1);  // this run's reply in the journal is the one held: left out
    EXPECT_TRUE(h.atLatest());
    EXPECT_EQ(h.indicator(), "");

    struct Step {
        bool (ReplyHistory::*move)();
        bool moved;
        std::optional<PanelText> text;
        std::string indicator;
    };
    const Step steps[] = {
        {&ReplyHistory::back, true, panel("this run, from add"), "12:00:05" + back(1)},
        {&ReplyHistory::back, true, panelFrom({"log row 1", "", "log row 3"}), "12:00:04" + back(2)},
        {&ReplyHistory::back, true, panel("first"), "12:00:01" + back(3)},
        {&ReplyHistory::back, false, panel("first"), "12:00:01" + back(3)},
        {&ReplyHistory::forth, true, panelFrom({"log row 1", "", "log row 3"}), "12:00:04" + back(2)},
        {&ReplyHistory::forth, true, panel("this run, from add"), "12:00:05" + back(1)},
        {&ReplyHistory::forth, true, std::nullopt, ""},  // the live text is the latest
        {&ReplyHistory::forth, false, std::nullopt, ""},
        {&ReplyHistory::back, true, panel("this run, from add"), "12:00:05" + back(1)},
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
    EXPECT_EQ(h.indicator(), "12:00:05 \xC2\xB7 2 back \xC2\xB7 1 newer \xC2\xB7 End for the latest");
    h.add(at(12, 3, 0), panel("newest 2"));
    EXPECT_EQ(h.indicator(), "12:00:05 \xC2\xB7 3 back \xC2\xB7 2 newer \xC2\xB7 End for the latest");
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
    // End forgets the count too; a reply at the latest counts nothing.
    ASSERT_TRUE(h.back());
    h.add(at(12, 4, 0), panel("newest 3"));
    EXPECT_EQ(h.newer(), 1);
    ASSERT_TRUE(h.latest());
    EXPECT_EQ(h.newer(), 0);
    h.add(at(12, 5, 0), panel("newest 4"));
    EXPECT_TRUE(h.atLatest());
    EXPECT_EQ(h.newer(), 0);
    EXPECT_EQ(h.held(), 8u) << "six of this run's, the journal's two";
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("newest 3"));
}

TEST_F(HistoryTest, BeforeAnyReplyOfThisRunTheLastStoredOneIsOneStepBack) {
    stored(at(9, 0, 0), {"/dev/ttyACM0", std::nullopt}, {"yesterday's"});
    ReplyHistory h(dir.path(), OWN_RUN);
    EXPECT_FALSE(h.back()) << "no port yet";
    EXPECT_FALSE(h.nextRead());
    h.setPort("/dev/ttyACM0", std::nullopt);
    EXPECT_EQ(readPast(h), 1) << "the newest page, at once";
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("yesterday's"));
    EXPECT_EQ(h.indicator(), "09:00:00" + back(1));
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

    // Back to A1, at a third path: its history, this run's reply included.
    EXPECT_FALSE(h.setPort("/dev/ttyACM0", "B2")) << "the same device";
    EXPECT_FALSE(h.nextRead());
    EXPECT_TRUE(h.setPort("/dev/ttyACM2", "A1"));
    readPast(h);
    ASSERT_TRUE(h.back());
    EXPECT_EQ(h.shownText(), panel("A1 at ACM1")) << "the panel still shows A1's reply live: no B2 reply came";
    ASSERT_TRUE(h.back());
    EXPECT_FALSE(h.back());
}

TEST_F(HistoryTest, WithoutAJournalThisRunsRepliesAlone) {
    ReplyHistory h({}, OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    EXPECT_FALSE(h.nextRead()) << "nothing to read, nothing to wait for";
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
    EXPECT_NE(h.indicator().find(back(1)), std::string::npos) << h.indicator();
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

// The journal's page comes later than the steps back: a step older than
// this run's replies waits for it and is taken when it comes; replies added
// meanwhile are kept once; a result for a port no longer followed is dropped.
TEST_F(HistoryTest, StepsBackWaitForTheJournalsRepliesAndAreTakenWhenTheyCome) {
    const journal::Device acm0{"/dev/ttyACM0", std::nullopt};
    stored(at(9, 0, 0), acm0, {"stored 1"});
    stored(at(9, 1, 0), acm0, {"stored 2"});
    stored(at(9, 2, 0), acm0, {"this run's, in the journal too"}, own);
    ReplyHistory h(dir.path(), OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    h.add(at(9, 2, 0), panel("this run's, in the journal too"));
    const std::optional<PastQuery> q = h.nextRead();
    ASSERT_TRUE(q);
    EXPECT_TRUE(h.reading());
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
    EXPECT_FALSE(h.nextRead()) << "being read";

    // A reply during the read leaves the step waiting, counted as newer, from
    // where it was taken; this run's replies are stepped through at once, the
    // journal's waited for.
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

    PastQuery stale = *q;
    ++stale.generation;
    EXPECT_FALSE(h.setPast(stale, {})) << "not this port's";
    EXPECT_EQ(h.waitingSteps(), 2);
    ASSERT_TRUE(h.setPast(*q, readPastReplies(*q)));
    EXPECT_FALSE(h.reading());
    EXPECT_EQ(h.waitingSteps(), 0);
    EXPECT_EQ(h.shownText(), panel("stored 1"));
    EXPECT_EQ(h.indicator(), "09:00:00" + back(3)) << "each reply once";
    EXPECT_TRUE(h.forth());
    EXPECT_TRUE(h.forth());
    EXPECT_EQ(h.shownText(), panel("this run's, in the journal too"));

    // Another port while the first one's journal is read: its result is dropped.
    EXPECT_FALSE(h.setPort("/dev/ttyACM0", std::nullopt));
    h.setPort("/dev/ttyACM1", std::nullopt);
    const std::optional<PastQuery> q1 = h.nextRead();
    ASSERT_TRUE(q1);
    h.setPort("/dev/ttyACM0", std::nullopt);
    const std::optional<PastQuery> q0 = h.nextRead();
    ASSERT_TRUE(q0);
    EXPECT_NE(q0->generation, q1->generation);
    EXPECT_FALSE(h.setPast(*q1, {{{at(8, 0, 0), panel("ACM1's")}}, {}, {}}));
    EXPECT_TRUE(h.reading()) << "still wanted";
    ASSERT_TRUE(h.setPast(*q0, readPastReplies(*q0)));
    std::vector<PanelText> texts;
    while (h.back()) texts.push_back(*h.shownText());
    EXPECT_EQ(texts,
              (std::vector<PanelText>{panel("this run's, in the journal too"), panel("stored 2"), panel("stored 1")}));

    // Nothing older in the journal: the waiting step comes to nothing.
    ReplyHistory empty(dir.path() / "none", OWN_RUN);
    empty.setPort("/dev/ttyACM0", std::nullopt);
    EXPECT_TRUE(empty.back());
    const std::optional<PastQuery> qe = empty.nextRead();
    ASSERT_TRUE(qe);
    ASSERT_TRUE(empty.setPast(*qe, readPastReplies(*qe)));
    EXPECT_TRUE(empty.atLatest());
    EXPECT_EQ(empty.indicator(), "");
    EXPECT_FALSE(empty.back());
    EXPECT_FALSE(empty.nextRead());
}

// Weeks of replies: what is held stays bounded while thousands are stepped
// through, back to the oldest and forth again, each reply once and in order,
// this run's included once they are no longer held; with each page read as
// soon as it is asked for, no step waits.
TEST_F(HistoryTest, ThousandsOfRepliesSteppedThroughWithABoundedHold) {
    const journal::Device acm0{"/dev/ttyACM0", "A1"};
    const auto start = at(8, 0, 0);
    std::vector<PanelText> expected;  // oldest first
    for (int i = 0; i < 1500; ++i) {
        const std::string text = "earlier " + std::to_string(i);
        stored(start + std::chrono::seconds(i), acm0, {text});
        if (i % 7 == 0) stored(start + std::chrono::seconds(i), {"/dev/ttyACM1", std::nullopt}, {"another device"});
        expected.push_back(panel(text));
    }
    ReplyHistory h(dir.path(), OWN_RUN);
    h.setPort("/dev/ttyACM0", "A1");
    // This run's, two to a millisecond, each in the journal too as the window writes it.
    const auto ownStart = start + std::chrono::hours(1);
    const std::size_t own = OWN_KEPT + 45;
    for (std::size_t i = 0; i < own; ++i) {
        const auto t = ownStart + std::chrono::milliseconds(i / 2);
        const std::string text = "own " + std::to_string(i);
        stored(t, acm0, {text}, this->own);
        h.add(t, panel(text));
        expected.push_back(panel(text));
        readPast(h);
    }
    EXPECT_EQ(h.added(), own);
    EXPECT_LE(h.held(), OWN_KEPT + PAST_PAGE);
    expected.pop_back();  // the live one

    const std::size_t bound = OWN_KEPT + PAGES_KEPT * PAST_PAGE;
    std::vector<PanelText> seen;
    std::size_t reads = 0;
    while (h.back()) {
        ASSERT_EQ(h.waitingSteps(), 0) << "at " << seen.size() << ": its page was read ahead";
        seen.push_back(*h.shownText());
        ASSERT_LE(h.held(), bound);
        reads += static_cast<std::size_t>(readPast(h));
    }
    std::reverse(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(h.indicator().substr(8), back(static_cast<int>(expected.size())));
    EXPECT_LE(reads, expected.size() / PAST_PAGE + 2) << "a page read once on the way back";

    seen.clear();
    while (h.forth() && !h.atLatest()) {
        ASSERT_EQ(h.waitingSteps(), 0) << "the newer page was read again ahead";
        seen.push_back(*h.shownText());
        ASSERT_LE(h.held(), bound);
        readPast(h);
    }
    EXPECT_EQ(seen.size() + 1, expected.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.begin() + 1));

    // Ten thousand more replies at the latest: the hold does not grow.
    for (int i = 0; i < 10000; ++i)
        h.add(ownStart + std::chrono::hours(1) + std::chrono::milliseconds(i), panel("more"));
    EXPECT_LE(h.held(), OWN_KEPT + PAST_PAGE);
}

// A reply while one of the journal's pages is shown: this run's reply it
// pushes out of what is held stays between the page and this run's (page 0
// was read without it), and the next step back from the latest finds each
// reply once, in order; at the latest, a reply pushed out lets the pages go,
// to be read again with this run's replies held then.
TEST_F(HistoryTest, AReplyWhileAPageIsShownKeepsEveryReplyOnce) {
    const journal::Device acm0{"/dev/ttyACM0", std::nullopt};
    std::vector<PanelText> expected;  // oldest first
    for (int i = 0; i < 20; ++i) {
        stored(at(8, 0, i), acm0, {"earlier " + std::to_string(i)});
        expected.push_back(panel("earlier " + std::to_string(i)));
    }
    ReplyHistory h(dir.path(), OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    auto add = [&](int i) {
        const auto t = at(9, 0, 0) + std::chrono::seconds(i);
        stored(t, acm0, {"own " + std::to_string(i)}, own);
        h.add(t, panel("own " + std::to_string(i)));
        expected.push_back(panel("own " + std::to_string(i)));
        readPast(h);
    };
    for (std::size_t i = 0; i < OWN_KEPT; ++i) add(static_cast<int>(i));
    // Into the journal's page.
    for (std::size_t i = 0; i < OWN_KEPT + 5; ++i) {
        ASSERT_TRUE(h.back());
        readPast(h);
    }
    const PanelText shown = expected[expected.size() - OWN_KEPT - 6];
    ASSERT_EQ(h.shownText(), shown);
    add(1000);  // pushes "own 0" out
    EXPECT_EQ(h.shownText(), shown) << "the page shown stays";
    EXPECT_EQ(h.newer(), 1);
    EXPECT_TRUE(h.latest());
    auto walk = [&] {
        std::vector<PanelText> seen;
        while (h.back()) {
            EXPECT_EQ(h.waitingSteps(), 0);
            seen.push_back(*h.shownText());
            readPast(h);
        }
        std::reverse(seen.begin(), seen.end());
        return seen;
    };
    std::vector<PanelText> want(expected.begin(), expected.end() - 1);  // the live one left out
    EXPECT_EQ(walk(), want);

    // At the latest now: the next reply lets the pages go; read again, the same.
    EXPECT_TRUE(h.latest());
    add(1001);
    want.push_back(expected[expected.size() - 2]);
    EXPECT_EQ(walk(), want);
}

// Without a journal, this run's latest replies are all there is.
TEST_F(HistoryTest, WithoutAJournalThisRunsLatestAreKept) {
    ReplyHistory h({}, OWN_RUN);
    h.setPort("/dev/ttyACM0", std::nullopt);
    for (std::size_t i = 0; i < OWN_KEPT + 10; ++i) h.add(at(10, 0, 0), panel(std::to_string(i)));
    std::size_t steps = 0;
    while (h.back()) ++steps;
    EXPECT_EQ(steps, OWN_KEPT - 1);
    EXPECT_EQ(h.shownText(), panel("10"));
    EXPECT_FALSE(h.nextRead());
}

// An earlier session is told from this run by its run id, not by its pid,
// which repeats across boots and in containers; records of versions that
// wrote no run id are earlier sessions' too.
TEST_F(HistoryTest, AnEarlierSessionWithThisRunsPidStaysInTheHistory) {
    const journal::Device acm0{"/dev/ttyACM0", std::nullopt};
    stored(at(9, 0, 0), acm0, {"older version, same pid"}, {"tarnlink", OWN_PID, ""});
    stored(at(9, 1, 0), acm0, {"last boot, same pid"}, {"tarnlink", OWN_PID, "0123456789abcdef"});
    stored(at(9, 2, 0), acm0, {"this run's"}, own);
    PastQuery q;
    q.folder = dir.path();
    q.port = "/dev/ttyACM0";
    q.ownRun = OWN_RUN;
    q.ownFrom = at(9, 2, 0);
    q.ownAtFrom = 1;  // held: left out
    std::vector<PanelText> texts;
    for (const PastReply& r : readPastReplies(q).replies) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<PanelText>{panel("older version, same pid"), panel("last boot, same pid")}));
}

TEST_F(HistoryTest, PagesGoOnWhereTheLastEndedAndAStoppedReadEndsEarly) {
    for (int i = 0; i < 10; ++i) stored(at(9, 0, i), {"/dev/ttyACM0", std::nullopt}, {"r" + std::to_string(i)});
    stored(at(9, 1, 0), {"/dev/ttyACM0", std::nullopt}, {});  // showed no text
    PastQuery q;
    q.folder = dir.path();
    q.port = "/dev/ttyACM0";
    q.count = 4;
    std::vector<std::size_t> sizes;
    std::vector<PanelText> texts;
    for (;;) {
        const PastPage p = readPastReplies(q);
        sizes.push_back(p.replies.size());
        for (auto it = p.replies.rbegin(); it != p.replies.rend(); ++it) texts.push_back(it->text);
        if (!p.next) break;
        q.before = p.next;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 2}));
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.front(), panel("r9"));
    EXPECT_EQ(texts.back(), panel("r0"));
    q.before.reset();
    int asked = 0;
    EXPECT_LT(readPastReplies(q, [&] { return ++asked > 2; }).replies.size(), 4u);
}

}  // namespace
}  // namespace tarnlink
