#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slip/slip.h"

namespace tarnlink {
namespace {

// Feeds bytes as the receiver reads them (64 at most), one slipDec per read,
// and checks after every read that buf stays within its cap.
class SlipCap : public testing::Test {
protected:
    std::vector<Bytes> feed(const Bytes& stream, bool decode = true) {
        std::vector<Bytes> frames;
        for (std::size_t at = 0; at < stream.size(); at += 64) {
            const std::size_t n = std::min<std::size_t>(64, stream.size() - at);
            slipAppend(state, std::span(stream).subspan(at, n));
            EXPECT_LE(state.buf.size(), SLIP_BUF_CAP);
            if (decode) takeFrame(frames);
        }
        return frames;
    }

    // The frames still in buf, one per call.
    std::vector<Bytes> drain() {
        std::vector<Bytes> frames;
        while (takeFrame(frames)) {}
        return frames;
    }

    bool takeFrame(std::vector<Bytes>& frames) {
        const std::size_t before = state.buf.size();
        Bytes f = slipDec(state);
        if (state.buf.size() == before) return false;
        frames.push_back(std::move(f));
        return true;
    }

    static Bytes frameOf(std::size_t i) {
        return slipEnc(Bytes{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
    }

    _sdstate state;
};

TEST_F(SlipCap, EndlessBytesWithoutDelimiterStayBounded) {
    const Bytes flood(4 * SLIP_BUF_CAP + 17, 0x41);
    EXPECT_TRUE(feed(flood).empty());
    EXPECT_LE(state.buf.capacity(), 2 * SLIP_BUF_CAP);
    // The decoder still works after the flood.
    EXPECT_EQ(feed({0xC0, 0x42, 0xC0}), std::vector<Bytes>{{0x42}});
}

TEST_F(SlipCap, FrameInProgressAtTheEndIsKeptWholeWhereItFits) {
    // Up to the largest frame that fits: body of SLIP_BUF_CAP - 2 plus delimiters.
    for (const std::size_t body : {std::size_t{298}, SLIP_BUF_CAP * 9 / 10, SLIP_BUF_CAP - 2}) {
        SCOPED_TRACE(body);
        state = _sdstate{};
        feed(Bytes(SLIP_BUF_CAP - 10, 0x41));
        Bytes frame(body + 2, 0x55);
        frame.front() = ESC_DIV;
        frame.back() = ESC_DIV;
        const auto frames = feed(frame);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], Bytes(body, 0x55));
    }
}

// Complete frames waiting in buf are dropped oldest first; the cut never falls
// inside a frame, so the survivors decode whole and in order.
TEST_F(SlipCap, OldestFramesGoFirstAndTheRestStayInStep) {
    Bytes stream;
    const std::size_t count = SLIP_BUF_CAP / 2;  // over twice the cap in bytes
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes f = frameOf(i);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    feed(stream, false);
    const auto frames = drain();
    ASSERT_FALSE(frames.empty());
    ASSERT_LT(frames.size(), count);
    const std::size_t first = count - frames.size();
    for (std::size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(frames[k], (Bytes{static_cast<std::uint8_t>(first + k), static_cast<std::uint8_t>((first + k) >> 8)}))
            << "frame " << k;
    }
    EXPECT_TRUE(state.buf.empty());
}

// A frame longer than the cap cannot be kept; it is dropped, and its closing
// delimiter must not open a frame, so the next frame decodes.
TEST_F(SlipCap, FrameLongerThanTheCapDoesNotPutTheStreamOutOfStep) {
    Bytes stream{0xC0};
    stream.insert(stream.end(), 3 * SLIP_BUF_CAP, 0x41);
    stream.insert(stream.end(), {0xC0, 0xC0, 0x42, 0xC0});
    feed(stream, false);
    EXPECT_LE(state.buf.size(), SLIP_BUF_CAP);
    const auto frames = drain();
    EXPECT_EQ(frames, std::vector<Bytes>{{0x42}});
}

}  // namespace
}  // namespace tarnlink
