// What the connect button's tooltip says after each event of the link, and
// the panel's line for a command that was not sent.
#include <cerrno>

#include <gtest/gtest.h>

#include "tarnlink/link_status.h"
#include "zone.h"

namespace tarnlink {
namespace {

// A whole minute in winter: adding 5 gives 12:01:05, and Berlin is exactly one hour ahead of UTC,
// so the expected texts can be written out as literals.
constexpr std::time_t T1201 = 1765800060;  // 2025-12-15 12:01:00 UTC
// Two minutes after T1201, so a text that took its time from the wrong event would read 12:01
// instead of 12:03.
constexpr std::time_t T1203 = T1201 + 120;

// One row of the table below: a sequence of link events and the exact text that must follow from
// it.
struct StatusCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters, digits or underscores.
    const char* name;
    // A plain function pointer, so a row's lambda must capture nothing; it works on the LinkStatus
    // passed in.
    void (*events)(LinkStatus&);
    const char* want;
};

class LinkStatusTest : public ::testing::TestWithParam<StatusCase> {};

// Runs once per row on a new LinkStatus, so no event carries over from one row to the next.
TEST_P(LinkStatusTest, NamesTheStateAndTheLastEventWithItsTime) {
    // Set before any event and kept to the end of the body: the clock times are local, and the
    // expected ones are written in UTC.
    test::ZoneGuard zone(test::ZONE_UTC);
    LinkStatus s;
    GetParam().events(s);
    EXPECT_EQ(s.text(), GetParam().want);
}

// The rows come in groups: a loss, a failed open, a deliberate disconnect, then how a later event
// replaces or extends the text of an earlier one.
INSTANTIATE_TEST_SUITE_P(
    Events, LinkStatusTest,
    ::testing::Values(StatusCase{"NothingYet", [](LinkStatus&) {}, ""},
                      StatusCase{"Connected", [](LinkStatus& s) { s.connected("/dev/ttyACM0", T1201); },
                                 "Connected to /dev/ttyACM0 since 12:01"},
                      StatusCase{"LostAndWaiting",
                                 [](LinkStatus& s) {
                                     s.connected("/dev/ttyACM0", T1201);
                                     // The loss replaces the connection's text along with its
                                     // time: 12:03 is shown and 12:01 is gone.
                                     s.lost("/dev/ttyACM0", "the device hung up", T1203);
                                     s.waiting(true);
                                 },
                                 "Lost /dev/ttyACM0 at 12:03: the device hung up; waiting for it to return"},
                      StatusCase{"LostWithNothingToWaitBy",
                                 [](LinkStatus& s) { s.lost("/dev/ttyACM0", "the device hung up", T1203); },
                                 "Lost /dev/ttyACM0 at 12:03: the device hung up"},
                      // A refused open while waiting for the device keeps the loss in view.
                      StatusCase{"RetryFailsWhileWaiting",
                                 [](LinkStatus& s) {
                                     s.lost("/dev/ttyACM0", "the device hung up", T1203);
                                     s.waiting(true);
                                     s.openFailed("/dev/ttyACM0", "no permission to open the port", T1203);
                                 },
                                 "Lost /dev/ttyACM0 at 12:03: the device hung up; waiting for it to return"},
                      StatusCase{"Busy",
                                 [](LinkStatus& s) {
                                     // Neither the port nor the time appears in the text of a
                                     // failed open, only the cause.
                                     s.openFailed("/dev/ttyACM0", "the port is busy (another program holds it)", T1201);
                                 },
                                 "Not connected: the port is busy (another program holds it)"},
                      StatusCase{"AbsentAndWaited",
                                 [](LinkStatus& s) {
                                     s.openFailed("/tmp/kolt4", "the port does not exist", T1201);
                                     // After a failed open the wait names the port and says "to
                                     // appear"; after a loss it says "to return", as the port was
                                     // there before.
                                     s.waiting(true);
                                 },
                                 "Not connected: the port does not exist; waiting for /tmp/kolt4 to appear"},
                      StatusCase{"UserDisconnected",
                                 [](LinkStatus& s) {
                                     s.connected("/dev/ttyACM0", T1201);
                                     // The flag tells who ended the connection: false gives the
                                     // user's wording, true the test's, as in the next row.
                                     s.disconnected("/dev/ttyACM0", false, T1203);
                                 },
                                 "Not connected: disconnected from /dev/ttyACM0 at 12:03"},
                      StatusCase{"TestEndedIt", [](LinkStatus& s) { s.disconnected("/dev/ttyACM0", true, T1203); },
                                 "Not connected: the test ended the connection to /dev/ttyACM0 at 12:03"},
                      StatusCase{"ReturnedAfterALoss",
                                 [](LinkStatus& s) {
                                     s.lost("/dev/ttyACM0", "the device hung up", T1201);
                                     s.waiting(true);
                                     // The device returns under another name. The new connection
                                     // alone clears both the loss and the wait, without a call to
                                     // waiting(false).
                                     s.connected("/dev/ttyACM1", T1203);
                                 },
                                 "Connected to /dev/ttyACM1 since 12:03"},
                      StatusCase{"Silent",
                                 [](LinkStatus& s) {
                                     s.connected("/dev/ttyACM0", T1201);
                                     // A silence is told to the second, 12:01:05, where the other
                                     // events here show only the minute.
                                     s.silent(T1201 + 5);
                                 },
                                 "No reply from /dev/ttyACM0 since 12:01:05"},
                      StatusCase{"AnsweringAgain",
                                 [](LinkStatus& s) {
                                     s.connected("/dev/ttyACM0", T1201);
                                     s.silent(T1201 + 5);
                                     // Takes no time: the text goes back to the connection's own
                                     // start, 12:01, not to the moment of the reply.
                                     s.answering();
                                 },
                                 "Connected to /dev/ttyACM0 since 12:01"},
                      StatusCase{"PickedForTheNextConnection",
                                 [](LinkStatus& s) {
                                     s.connected("/dev/ttyACM0", T1201);
                                     s.next("/dev/ttyACM1");
                                 },
                                 "Connected to /dev/ttyACM0 since 12:01; next connection: /dev/ttyACM1"},
                      // A silence and a pick end with the connection.
                      StatusCase{"SilentThenLost",
                                 [](LinkStatus& s) {
                                     s.connected("/dev/ttyACM0", T1201);
                                     s.silent(T1201 + 5);
                                     s.next("/dev/ttyACM1");
                                     s.lost("/dev/ttyACM0", "the device hung up", T1203);
                                     // The same port again, so a leftover silence would show as
                                     // "No reply" and a leftover pick as "; next connection:
                                     // /dev/ttyACM1". Only the new start, 12:03, may remain.
                                     s.connected("/dev/ttyACM0", T1203);
                                 },
                                 "Connected to /dev/ttyACM0 since 12:03"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkStatus, ClockTimeIsLocal) {
    test::ZoneGuard zone(test::ZONE_BERLIN);
    // Berlin is at UTC+1 in December, so 12:01 UTC reads 13:01.
    EXPECT_EQ(clockTime(T1201), "13:01");
}

TEST(LinkLines, SayWhatThePanelShowsWithTheSeconds) {
    test::ZoneGuard zone(test::ZONE_UTC);
    EXPECT_EQ(noReplyLine(T1201 + 5), "No reply since 12:01:05");
    // While the return is waited for, the panel's line leaves out the cause it is given; the
    // tooltip shows both. The next line, with no wait, shows the cause.
    EXPECT_EQ(lostLine(T1203, true, "the device hung up"), "Lost at 12:03:00; waiting for it to return");
    EXPECT_EQ(lostLine(T1203, false, "the device hung up"), "Lost at 12:03:00: the device hung up");
    EXPECT_EQ(beforeLossLine(T1203), "Shown from before the loss at 12:03:00");
    EXPECT_EQ(nextConnectionLine("/dev/ttyACM1"), "Next connection: /dev/ttyACM1");
}

// A failed write's cause in words, never the system's bare errno text.
TEST(NotSentLine, SaysAFailedWritesCauseInWords) {
    // The error code picks the words: a closed port reads "not connected" even when connected is
    // true, and EIO and ENXIO both mean the device is gone. Other codes keep their own text, its
    // first letter in lower case.
    struct Case {
        serial::Status why;
        bool connected;
        const char* line;
    } cases[] = {
        {{serial::ERR_CLOSED, "Bad file descriptor"}, true, "Temperature not sent: not connected"},
        {{serial::ERR_CLOSED, "port closed"}, false, "Temperature not sent: not connected"},
        {{EIO, "Input/output error"}, true, "Temperature not sent: the device is gone"},
        {{ENXIO, "No such device or address"}, true, "Temperature not sent: the device is gone"},
        {{ETIMEDOUT, "write timed out: the device is not taking data"},
         true,
         "Temperature not sent: write timed out: the device is not taking data"},
        {{EAGAIN, "Resource temporarily unavailable"}, true, "Temperature not sent: resource temporarily unavailable"},
    };
    // The cause's text is printed on a failure, as it tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(notSentLine("Temperature", c.connected, c.why), c.line) << c.why.text;
}

TEST(NotSentLine, SaysWhichCommandAndWhy) {
    // This overload takes the cause as text, without a code. Not being connected outweighs that
    // text, which is shown only when connected is true, as in the next check.
    EXPECT_EQ(notSentLine("Temperature", false, "Bad file descriptor"), "Temperature not sent: not connected");
    EXPECT_EQ(notSentLine("Show log", true, "write timed out: the device is not taking data"),
              "Show log not sent: write timed out: the device is not taking data");
}

}  // namespace
}  // namespace tarnlink
