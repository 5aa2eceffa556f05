/*
 * Checks slipEnc alone against literal frames: a delimiter at each end, and 0xC0 and 0xDB inside
 * replaced by two-byte escapes. A second test uses packets made only of delimiters, the case in
 * which every byte doubles.
 */
#include <gtest/gtest.h>

#include "slip/slip.h"

namespace tarnlink {
namespace {

struct EncCase {
    const char* name;
    Bytes packet;
    Bytes frame;
};

void PrintTo(const EncCase& c, std::ostream* os) { *os << c.name; }

class SlipEnc : public testing::TestWithParam<EncCase> {};

TEST_P(SlipEnc, FramesAndStuffs) { EXPECT_EQ(slipEnc(GetParam().packet), GetParam().frame); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SlipEnc,
    testing::Values(EncCase{"Empty", {}, {0xC0, 0xC0}}, EncCase{"Plain", {0x01, 0x02}, {0xC0, 0x01, 0x02, 0xC0}},
                    EncCase{"BothEscapes", {0x01, 0xC0, 0xDB, 0x02}, {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0}},
                    EncCase{"SubstitutesAlone", {0xDC, 0xDD}, {0xC0, 0xDC, 0xDD, 0xC0}},
                    EncCase{"EscapesInARow", {0xC0, 0xC0, 0xDB}, {0xC0, 0xDB, 0xDC, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames are never cut short, however long the packet.
TEST(SlipEncLong, EncodesEveryByteWhole) {
    // Each 0xC0 takes two bytes, so size 63 gives 2 * 63 + 2 = 128, with 126 and 130 on either
    // side.
    for (const std::size_t size : {std::size_t{62}, std::size_t{63}, std::size_t{64}, std::size_t{1000}}) {
        Bytes packet(size, 0xC0);
        const Bytes frame = slipEnc(packet);
        ASSERT_EQ(frame.size(), 2 * size + 2) << size;
        EXPECT_EQ(frame.front(), ESC_DIV);
        EXPECT_EQ(frame.back(), ESC_DIV);
        // Steps over whole escape pairs; the bound leaves out the closing delimiter.
        for (std::size_t i = 1; i + 1 < frame.size(); i += 2) {
            EXPECT_EQ(frame[i], ESC_SYMB);
            EXPECT_EQ(frame[i + 1], ESC_DIV_SUB);
        }
    }
}

}  // namespace
}  // namespace tarnlink
