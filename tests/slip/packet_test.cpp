/*
 * Checks the packet layer against bytes written out by hand: the frames pack builds, the packets
 * unpack accepts, and the sum and clockSetMsg results. The wire cases run each example both ways,
 * from message to frame and from frame through slipDec and unpack back to the message. Literal
 * expected bytes catch a mistake that pack and unpack share, which a round trip alone would let
 * through.
 */
#include <gtest/gtest.h>

#include "slip/packet.h"

namespace tarnlink {
namespace {

// Starts from a fresh state, so no bytes of an earlier case can leak in. slipDec runs once, so
// only the first frame of the input comes back.
Bytes decodeOne(const Bytes& frame) {
    _sdstate state;
    slipAppend(state, frame);
    return slipDec(state);
}

// Frames as written to or read from the port, byte for byte.
struct WireCase {
    const char* name;
    Bytes msg;
    std::uint8_t addr;
    Bytes frame;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class PacketWire : public testing::TestWithParam<WireCase> {};

TEST_P(PacketWire, PackGivesTheFrame) { EXPECT_EQ(pack(GetParam().msg, GetParam().addr), GetParam().frame); }

TEST_P(PacketWire, DecodeAndUnpackGiveTheMessage) { EXPECT_EQ(unpack(decodeOne(GetParam().frame)), GetParam().msg); }

// The byte before the closing 0xC0 is the low byte of the sum over header and message: for
// Temperature 0x3FE + 0x54 = 0x452, so 0x52. In the clock case the time byte 0xDB travels as 0xDB
// 0xDD, but the checksum 0xAF counts it once, unescaped.
INSTANTIATE_TEST_SUITE_P(
    Examples, PacketWire,
    testing::Values(
        WireCase{
            "Temperature", {CMD_TEMPERATURE}, ADDR_CMD, {0xC0, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x54, 0x52, 0xC0}},
        WireCase{"KeepAlive", {CMD_KEEP_ALIVE}, ADDR_CMD, {0xC0, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x53, 0xC0}},
        WireCase{"Log", {CMD_LOG}, ADDR_CMD, {0xC0, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x4C, 0x4A, 0xC0}},
        WireCase{"TemperatureReply",
                 {0x54, 0xA5, 0x0B},
                 ADDR_CMD,
                 {0xC0, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x54, 0xA5, 0x0B, 0x02, 0xC0}},
        WireCase{
            "ClockSetWithEscapedTime",
            clockSetMsg(static_cast<std::time_t>(0x60DB5E00)),
            ADDR_CLOCK,
            {0xC0, 0x00, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x01, 0x00, 0x00, 0x5E, 0xDB, 0xDD, 0x60, 0xAF, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandCodes, AreTheAsciiLetters) {
    const std::pair<std::uint8_t, std::uint8_t> codes[] = {
        {CMD_TEMPERATURE, 0x54}, {CMD_LOG, 0x4C},        {CMD_RESET_TEST, 0x52},
        {CMD_POWER_TEST, 0x50},  {CMD_STOP_TIMER, 0x53}, {CMD_REINIT, 0x45},
        {CMD_KEEP_ALIVE, 0x55},  {ADDR_CMD, 0x02},       {ADDR_CLOCK, 0x12},
    };
    for (const auto& [code, byte] : codes) EXPECT_EQ(code, byte);
}

struct UnpackCase {
    const char* name;
    Bytes pkt;
    Bytes msg;
};

void PrintTo(const UnpackCase& c, std::ostream* os) { *os << c.name; }

class Unpack : public testing::TestWithParam<UnpackCase> {};

TEST_P(Unpack, ChecksLengthAndChecksumOnly) { EXPECT_EQ(unpack(GetParam().pkt), GetParam().msg); }

// A rejected packet gives the single byte 0x00, while a valid one without a message gives an empty
// result, so callers can tell the two apart. The header is summed but not compared: 0x01 to 0x06
// add up to 0x15, and with 0x54 that makes the expected 0x69.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unpack,
    testing::Values(UnpackCase{"Empty", {}, {0x00}},
                    UnpackCase{"SixBytesEvenWithMatchingSum", {0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFE}, {0x00}},
                    UnpackCase{"SevenBytesGiveEmptyMessage", {0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {}},
                    UnpackCase{"WrongChecksum", {0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x54, 0x53}, {0x00}},
                    UnpackCase{
                        "ForeignHeaderWithMatchingSum", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x54, 0x69}, {0x54}},
                    UnpackCase{"LongMessage",
                               {0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x4C, 0x01, 0x02, 0x03, 0x04, 0x01, 0x55},
                               {0x4C, 0x01, 0x02, 0x03, 0x04, 0x01}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sum, LowByteOfTheTotal) {
    const std::pair<Bytes, std::uint8_t> cases[] = {
        {{}, 0x00},
        {{0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFE},  // 0x3FE wraps
        {{0xFF, 0x01}, 0x00},
        {{0x12}, 0x12},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(sum(bytes), want);
}

TEST(ClockSetMsg, SevenBytesWithLittleEndianSeconds) {
    const std::pair<std::time_t, Bytes> cases[] = {
        {0, {0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x60DB5E00, {0x07, 0x01, 0x00, 0x00, 0x5E, 0xDB, 0x60}},
        {0xFFFFFFFF, {0x07, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {static_cast<std::time_t>(0x100000001LL), {0x07, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00}},  // truncated
    };
    for (const auto& [now, want] : cases) EXPECT_EQ(clockSetMsg(now), want) << now;
}

TEST(Pack, LongestOwnPacketFitsSixtyFourBytes) {
    // Every time byte needing an escape: the worst clock-set frame.
    const Bytes msg{0x07, 0x01, 0x00, 0xC0, 0xDB, 0xC0, 0xDB};
    // Six header bytes, seven message bytes and the checksum make 14; four escapes and two
    // delimiters bring the frame to 20.
    const Bytes frame = pack(msg, ADDR_CLOCK);
    EXPECT_LE(frame.size(), 64u);
    EXPECT_EQ(unpack(decodeOne(frame)), msg);
}

}  // namespace
}  // namespace tarnlink
