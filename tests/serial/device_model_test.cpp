// The simulated device's answers and its command-line parsing, without a port.
#include <gtest/gtest.h>

#include "sim/commands.h"
#include "sim/device_model.h"
#include "slip/packet.h"

namespace tarnlink::sim {
namespace {

// Drives the simulated device with packets built in memory and checks its replies, its clock and
// its event log, then the two parsers for hex bytes and numbers. packet() puts the address first
// so that the tables read as address, message, reply. A DeviceModel keeps its clock and log
// between calls, so within a test the order of the packets matters.
Bytes packet(std::uint8_t addr, const Bytes& msg) {
    return packetOf(msg, addr);
}

TEST(DeviceModelTest, PacketsHaveTheMonitorsLayout) {
    const Bytes msgs[] = {{}, {'T'}, {0xC0, 0xDB, 0x00}};
    // Encoding the simulator's packet must give the same bytes as pack(). The third message
    // contains C0 and DB, the two values SLIP has to escape, so escaping is compared too.
    for (const Bytes& m : msgs) EXPECT_EQ(slipEnc(packetOf(m, 0x12)), pack(m, 0x12));
}

TEST(DeviceModelTest, AnswersOnlySingleLetterCommandsToItsAddress) {
    DeviceModel device(2731);
    struct Case {
        std::uint8_t addr;
        Bytes msg;
        Bytes reply;
    };
    // The device was made with 2731, which is 0x0AAB, and the T reply sends it low byte first: AB,
    // then 0A. An empty reply means no answer, as for the letter A, an empty message, two letters
    // at once, or another address.
    const Case cases[] = {
        {ADDR_CMD, {'U'}, {'U'}},
        {ADDR_CMD, {'T'}, {'T', 0xAB, 0x0A}},
        {ADDR_CMD, {'S'}, {'S'}},
        {ADDR_CMD, {'E'}, {'E'}},
        {ADDR_CMD, {'A'}, {}},
        {ADDR_CMD, {}, {}},
        {ADDR_CMD, {'U', 'U'}, {}},
        {0x03, {'U'}, {}},
        {ADDR_CLOCK, {'U'}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(device.answer(packet(c.addr, c.msg)), c.reply) << int(c.addr);
    EXPECT_TRUE(device.answer(Bytes{0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}).empty()) << "too short";
    EXPECT_TRUE(device.log().empty());
}

TEST(DeviceModelTest, ClockSetNeedsItsExactLayout) {
    DeviceModel device;
    device.setClock(100);
    EXPECT_TRUE(device.answer(packet(ADDR_CLOCK, {0x07, 0x01, 0x00, 0x10, 0x00, 0x00})).empty());
    // The clock runs on by itself, so the checks use ranges. Starting from 100, a value still
    // under 110 shows that the malformed message was not taken as a time.
    EXPECT_LT(device.clock(), 110u) << "a 6-byte message is not a clock-set";
    EXPECT_TRUE(device.answer(packet(ADDR_CLOCK, {0x07, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01})).empty());
    EXPECT_LT(device.clock(), 110u);
    EXPECT_TRUE(device.answer(packet(ADDR_CLOCK, clockSetMsg(0xFEDCBA98))).empty());
    EXPECT_GE(device.clock(), 0xFEDCBA98u);
    EXPECT_LE(device.clock(), 0xFEDCBA98u + 2);
}

TEST(DeviceModelTest, TestsAddEventsAndLogReplyHasTwelveRecords) {
    DeviceModel device;
    device.setClock(0x01020304);
    EXPECT_EQ(device.answer(packet(ADDR_CMD, {'R'})), Bytes{'R'});
    EXPECT_EQ(device.answer(packet(ADDR_CMD, {'P'})), Bytes{'P'});
    ASSERT_EQ(device.log().size(), 2u);
    EXPECT_EQ(device.log()[0].value, EVENT_RESET);
    EXPECT_EQ(device.log()[1].value, EVENT_POWER);

    const Bytes reply = device.answer(packet(ADDR_CMD, {'L'}));
    // The reply is the letter and then LOG_RECORDS records of five bytes: the time, low byte
    // first, and the event value. Clock 0x01020304 is sent as 04 03 02 01, the first event value
    // is at index 5 and the second at index 10. Unused records are filled with zeros.
    ASSERT_EQ(reply.size(), 1 + LOG_RECORDS * 5);
    EXPECT_EQ(reply[0], 'L');
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 6), (Bytes{0x04, 0x03, 0x02, 0x01, EVENT_RESET}));
    EXPECT_EQ(reply[10], EVENT_POWER);
    for (std::size_t i = 11; i < reply.size(); ++i) EXPECT_EQ(reply[i], 0) << i;

    // The log already holds a reset and a power event. If a full log refused new events instead of
    // dropping the oldest, the reset would still be found below.
    for (int i = 0; i < 20; ++i) device.addEvent(EVENT_POWER);
    EXPECT_EQ(device.log().size(), LOG_RECORDS);
    for (const LogRecord& r : device.log()) EXPECT_EQ(r.value, EVENT_POWER) << "the oldest went first";
}

TEST(ParseTest, HexAcceptsPairsWithOrWithoutBlanks) {
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    };
    // Blanks may stand between pairs but not inside one, so "C 0" fails just as the lone "C" does.
    // A text of blanks alone is valid and gives no bytes.
    const Case cases[] = {
        {"C0 00 dd", true, {0xC0, 0x00, 0xDD}},
        {"c000DD", true, {0xC0, 0x00, 0xDD}},
        {"  ", true, {}},
        {"C", false, {}},
        {"C 0", false, {}},
        {"G0", false, {}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(parseHex(c.text, out), c.ok) << c.text;
        // The output is compared only on success; what a failed parse leaves in it is not fixed by
        // this test.
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}

TEST(ParseTest, NumbersWithinBounds) {
    struct Case {
        const char* text;
        unsigned long max;
        bool ok;
        unsigned long value;
    };
    // max itself is allowed: 4294967295 passes with 0xFFFFFFFF, while 65536 is one too many for
    // 0xFFFF. A 0x prefix selects hexadecimal, and 0x0BA5 is the same 2981 as in the first case.
    const Case cases[] = {
        {"2981", 0xFFFF, true, 2981}, {"0x0BA5", 0xFFFF, true, 0x0BA5}, {"65536", 0xFFFF, false, 0},
        {"-1", 0xFFFF, false, 0},     {"12x", 0xFFFF, false, 0},        {"", 0xFFFF, false, 0},
        {"4294967295", 0xFFFFFFFF, true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        unsigned long v = 0;
        EXPECT_EQ(parseNumber(c.text, c.max, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace tarnlink::sim
