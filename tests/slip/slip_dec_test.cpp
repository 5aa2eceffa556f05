/*
 * Drives slipDec through scripted receiver passes and checks the returned frame, the bytes left in
 * the buffer and the error lines printed. The state lives across the steps of a case, so a later
 * step depends on what the earlier ones left in buf. Two further tests decode a 300-byte packet
 * and a stream of packets cut at several read sizes. There slipEnc supplies the input, so they
 * also depend on the encoder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slip/slip.h"
#include "stdout_capture.h"

namespace tarnlink {
namespace {

// One receiver pass: append the bytes, call slipDec once.
struct Step {
    Bytes append;
    Bytes frame;     // expected result
    Bytes bufAfter;  // expected state.buf afterwards
    // Cases may leave this out, as most calls are expected to print nothing.
    int errors = 0;  // "parser error" lines this call prints
};

struct DecCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const DecCase& c, std::ostream* os) { *os << c.name; }

class SlipDec : public testing::TestWithParam<DecCase> {};

TEST_P(SlipDec, ReturnsFramesAndConsumesThem) {
    _sdstate state;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        slipAppend(state, step.append);
        // The capture starts after the append, so only output of slipDec is counted. text() also
        // puts standard output back, and it has to run before the checks, or their failure
        // messages would land in the capture.
        test::StdoutCapture out;
        const Bytes frame = slipDec(state);
        const std::string printed = out.text();
        EXPECT_EQ(frame, step.frame);
        EXPECT_EQ(state.buf, step.bufAfter);
        // Both are back at zero even when a frame is unfinished: progress is carried between calls
        // only by the bytes in buf, and decoding starts over from them.
        EXPECT_EQ(state.mode, 0);
        EXPECT_EQ(state.pos, 0);
        EXPECT_EQ(test::countLines(printed, "parser error\n"), step.errors);
        // Comparing the total length as well rules out any output besides the expected error
        // lines.
        EXPECT_EQ(printed.size(), std::string("parser error\n").size() * static_cast<std::size_t>(step.errors))
            << printed;
    }
}

// In ClosingDelimiterDoesNotOpen the first call takes 0xC0 0x41 0xC0 and leaves 0x42 0xC0. The
// next call finds no complete frame and keeps both bytes, since that 0xC0 may be an opening one.
// Once 0x43 0xC0 arrives it does open a frame: 0x42 is passed over and 0x43 returned. After an
// invalid escape, the bytes up to and including the one after 0xDB are removed at once, which is
// why a later call doesn't report the same error again.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlipDec,
    testing::Values(
        DecCase{"LeadingBytesLeaveWithTheFrame", {{{0x11, 0xC0, 0x41, 0x42, 0xC0}, {0x41, 0x42}, {}}}},
        DecCase{"UnfinishedFrameIsDecodedAgainLater",
                {{{0xC0, 0x41}, {}, {0xC0, 0x41}}, {{0x42, 0xC0}, {0x41, 0x42}, {}}}},
        DecCase{"OneFramePerCall",
                {{{0xC0, 0x41, 0xC0, 0xC0, 0x42, 0xC0}, {0x41}, {0xC0, 0x42, 0xC0}}, {{}, {0x42}, {}}}},
        DecCase{"ClosingDelimiterDoesNotOpen",
                {{{0xC0, 0x41, 0xC0, 0x42, 0xC0}, {0x41}, {0x42, 0xC0}},
                 {{}, {}, {0x42, 0xC0}},
                 {{0x43, 0xC0}, {0x43}, {}}}},
        DecCase{"Escapes", {{{0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}, {0xC0, 0xDB}, {}}}},
        // The second of two delimiters opens the next frame.
        DecCase{"EmptyFrameIsNeverHandedOn", {{{0xC0, 0xC0}, {}, {0xC0}}, {{0xC0, 0x41, 0xC0}, {0x41}, {}}}},
        DecCase{"NoDelimiterKeepsEverything", {{{0x01, 0x02, 0x03}, {}, {0x01, 0x02, 0x03}}}},
        DecCase{"EscapeAtTheEndWaitsForItsByte",
                {{{0xC0, 0x41, 0xDB}, {}, {0xC0, 0x41, 0xDB}}, {{0xDC, 0xC0}, {0x41, 0xC0}, {}}}},
        DecCase{"InvalidEscapeDropsTheBrokenFrame",
                {{{0xC0, 0x41, 0x42, 0xDB, 0x00, 0xC0, 0x43, 0xC0}, {0x43}, {}, 1}}},
        DecCase{"DelimiterAfterEscapeIsInvalidAndDoesNotClose",
                {{{0xC0, 0x41, 0xDB, 0xC0, 0x42, 0xC0}, {}, {0x42, 0xC0}, 1}}},
        DecCase{"InvalidEscapeReportedOnceAcrossCalls",
                {{{0xC0, 0x41, 0xDB}, {}, {0xC0, 0x41, 0xDB}, 0},
                 {{0x00, 0x42}, {}, {0x42}, 1},
                 {{}, {}, {0x42}, 0},
                 {{0xC0, 0x44, 0xC0}, {0x44}, {}, 0}}},
        DecCase{"TwoInvalidEscapesInOneCall",
                {{{0xC0, 0xDB, 0x01, 0xC0, 0xDB, 0x02, 0xC0, 0x43, 0xC0}, {0x43}, {}, 2}, {{}, {}, {}, 0}}},
        // Out of step: passed-over bytes end at the first of two delimiters.
        DecCase{
            "StartInsideAFrameRecoversAtTheNextFrame",
            {{{0x41, 0x42, 0xC0, 0xC0, 0x43, 0xC0, 0xC0, 0x44, 0xC0}, {0x43}, {0xC0, 0x44, 0xC0}}, {{}, {0x44}, {}}}},
        DecCase{
            "InvalidEscapeInsideAFrameLosesOnlyThatFrame",
            {{{0xC0, 0x41, 0xDB, 0x00, 0x42, 0xC0, 0xC0, 0x43, 0xC0, 0xC0, 0x44, 0xC0}, {0x43}, {0xC0, 0x44, 0xC0}, 1},
             {{}, {0x44}, {}, 0}}},
        DecCase{"StaleUnfinishedFrameThenBackToBackFrames",
                {{{0xC0, 0x41}, {}, {0xC0, 0x41}},
                 {{0xC0, 0x42, 0xC0}, {0x41}, {0x42, 0xC0}},
                 {{0xC0, 0x43, 0xC0}, {0x43}, {}}}},
        // An invalid escape right before the closing delimiter: that
        // delimiter opens an empty frame, which must not swallow the opening
        // delimiter of the reply that follows.
        DecCase{"InvalidEscapeBeforeTheCloseCostsOnlyItsFrame",
                {{{0xC0, 0x00, 0x02, 0xFF, 0xDB, 0x01, 0xC0, 0xC0, 0x54, 0x01, 0xC0}, {0x54, 0x01}, {}, 1}}},
        DecCase{"DamagedFrameThenTwoGoodOnesSplitAcrossReads",
                {{{0xC0, 0x00, 0x02, 0xFF}, {}, {0xC0, 0x00, 0x02, 0xFF}, 0},
                 {{0xDB, 0x01, 0xC0, 0xC0, 0x41}, {}, {0xC0, 0x41}, 1},
                 {{0x42, 0xC0, 0xC0}, {0x41, 0x42}, {0xC0}, 0},
                 {{0x43, 0xC0}, {0x43}, {}, 0}}},
        DecCase{"InvalidEscapeInUnfinishedFrame",
                {{{0xC0, 0x41, 0xDB, 0x00, 0x42}, {}, {0x42}, 1}, {{0x43}, {}, {0x42, 0x43}, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlipDecLong, ReceivedFramesHaveNoLengthLimit) {
    Bytes content(300);
    // The cast wraps after 255, so the content holds one 0xC0 and one 0xDB, and the frame is 300 +
    // 2 + 2 = 304 bytes.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i);
    _sdstate state;
    slipAppend(state, slipEnc(content));
    EXPECT_EQ(slipDec(state), content);
    EXPECT_TRUE(state.buf.empty());
}

// The receiver's way: one slipDec per read, then the frames left in buf come
// out one per later call. Every packet comes back whole and in order, however
// the stream is cut.
TEST(SlipRoundTrip, PacketsSurviveAnyReadSize) {
    // No empty packet: its frame, two delimiters in a row, is never a frame.
    std::vector<Bytes> packets = {{0x54}, {0xC0}, {0xDB}, {0xDB, 0xDC}, {0xC0, 0xDD, 0xDB, 0xC0}};
    // Every byte value once, so a value wrongly treated as special shows up.
    Bytes every(256);
    for (int i = 0; i < 256; ++i) every[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    packets.push_back(every);
    Bytes stream;
    for (const Bytes& p : packets) {
        const Bytes f = slipEnc(p);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // The stream is 285 bytes long. Size 1 splits every escape pair and frame, while 1000 delivers
    // everything in one read, so one packet comes out in the read loop and five in the drain loop.
    for (std::size_t readSize : {1, 2, 3, 5, 7, 64, 1000}) {
        SCOPED_TRACE("read size " + std::to_string(readSize));
        _sdstate state;
        std::vector<Bytes> got;
        // Counts the reads too and caps the drain loop, so a decoder that stops consuming can't
        // hang the test. At sizes 1 and 2 the reads alone pass 100 and nothing is drained; no two
        // frames end in the same read there, so buf should already be empty.
        std::size_t calls = 0;
        for (std::size_t at = 0; at < stream.size(); at += readSize) {
            const std::size_t n = std::min(readSize, stream.size() - at);
            slipAppend(state, std::span(stream).subspan(at, n));
            const std::size_t before = state.buf.size();
            Bytes f = slipDec(state);
            // An empty result alone doesn't say whether a frame came out. This stream starts on a
            // delimiter and has no invalid escape, so a changed buffer size means that a frame was
            // taken.
            if (state.buf.size() != before) got.push_back(std::move(f));
            ++calls;
        }
        while (!state.buf.empty() && calls++ < 100) got.push_back(slipDec(state));
        EXPECT_EQ(got, packets);
        EXPECT_TRUE(state.buf.empty());
    }
}

}  // namespace
}  // namespace tarnlink
