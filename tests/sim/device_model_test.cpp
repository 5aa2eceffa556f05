// The simulated device's answers and its command-line parsing, without a port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/commands.h"
#include "sim/device_model.h"
#include "slip/packet.h"

namespace tarnlink::sim {
namespace {

// Calls the device model, the ramp and the parsers directly, with no port or process in between. A
// packet built here, address first so that the tables read well, goes into answer(), which gives
// back the bare message of the reply; an empty result means the device stays silent. Clock,
// temperature and log live in the DeviceModel and carry over from one call to the next, so the
// order of calls within a test matters, while a new model starts a new state. The ramp over time
// runs against the real steady clock, so it is checked by bounds and not by exact values.
Bytes packet(std::uint8_t addr, const Bytes& msg) { return packetOf(msg, addr); }

TEST(DeviceModelTest, PacketsHaveTheMonitorsLayout) {
    // The last message holds 0xC0 and 0xDB, SLIP's delimiter and escape byte, which must be
    // escaped in the frame but stand plain in the packet.
    const Bytes msgs[] = {{}, {'T'}, {0xC0, 0xDB, 0x00}};
    for (const Bytes& m : msgs) EXPECT_EQ(slipEnc(packetOf(m, 0x12)), pack(m, 0x12));
}

TEST(DeviceModelTest, AnswersOnlySingleLetterCommandsToItsAddress) {
    // 2731 is 0x0AAB, so 'T' must answer AB 0A, the low byte first.
    DeviceModel device(2731);
    struct Case {
        std::uint8_t addr;
        Bytes msg;
        Bytes reply;
    };
    // Silence is expected for an unknown letter, an empty message, two letters in one message, an
    // unknown address, and a letter sent to the clock's address.
    const Case cases[] = {
        {ADDR_CMD, {'U'}, {'U'}},   {ADDR_CMD, {'T'}, {'T', 0xAB, 0x0A}},
        {ADDR_CMD, {'S'}, {'S'}},   {ADDR_CMD, {'E'}, {'E'}},
        {ADDR_CMD, {'A'}, {}},      {ADDR_CMD, {}, {}},
        {ADDR_CMD, {'U', 'U'}, {}}, {0x03, {'U'}, {}},
        {ADDR_CLOCK, {'U'}, {}},
    };
    // int() prints the address as a number; a uint8_t would be streamed as a character.
    for (const Case& c : cases) EXPECT_EQ(device.answer(packet(c.addr, c.msg)), c.reply) << int(c.addr);
    // Six bytes are the header alone, with neither a message nor a checksum behind it.
    EXPECT_TRUE(device.answer(Bytes{0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}).empty()) << "too short";
    EXPECT_TRUE(device.log().empty());
}

// A clock-set gets no reply whether it is taken or not, so only the clock's value tells the two
// apart. The clock runs on from 100 during the test, hence the bound of 110 and not an exact
// value.
TEST(DeviceModelTest, ClockSetNeedsItsExactLayout) {
    DeviceModel device;
    device.setClock(100);
    EXPECT_TRUE(device.answer(packet(ADDR_CLOCK, {0x07, 0x01, 0x00, 0x10, 0x00, 0x00})).empty());
    EXPECT_LT(device.clock(), 110u) << "a 6-byte message is not a clock-set";
    EXPECT_TRUE(device.answer(packet(ADDR_CLOCK, {0x07, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01})).empty());
    EXPECT_LT(device.clock(), 110u);
    // The value has its top bit set, so a clock held in a signed 32-bit number would come out
    // negative here.
    EXPECT_TRUE(device.answer(packet(ADDR_CLOCK, clockSetMsg(0xFEDCBA98))).empty());
    EXPECT_GE(device.clock(), 0xFEDCBA98u);
    EXPECT_LE(device.clock(), 0xFEDCBA98u + 2);
}

// A reply to 'L' is the letter and twelve records of five bytes, 61 in all: four bytes of time,
// low byte first, then the event.
TEST(DeviceModelTest, TestsAddEventsAndLogReplyHasTwelveRecords) {
    DeviceModel device;
    device.setClock(0x01020304);
    EXPECT_EQ(device.answer(packet(ADDR_CMD, {'R'})), Bytes{'R'});
    EXPECT_EQ(device.answer(packet(ADDR_CMD, {'P'})), Bytes{'P'});
    ASSERT_EQ(device.log().size(), 2u);
    EXPECT_EQ(device.log()[0].value, EVENT_RESET);
    EXPECT_EQ(device.log()[1].value, EVENT_POWER);

    const Bytes reply = device.answer(packet(ADDR_CMD, {'L'}));
    ASSERT_EQ(reply.size(), 1 + LOG_RECORDS * 5);
    EXPECT_EQ(reply[0], 'L');
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 6), (Bytes{0x04, 0x03, 0x02, 0x01, EVENT_RESET}));
    // The second record starts at 1 + 5 = 6 and its event follows four bytes of time, at 10. From
    // 11 on, the ten unused records are zero.
    EXPECT_EQ(reply[10], EVENT_POWER);
    for (std::size_t i = 11; i < reply.size(); ++i) EXPECT_EQ(reply[i], 0) << i;

    // With the two events above these make 22, so the ten oldest must go, the reset among them.
    for (int i = 0; i < 20; ++i) device.addEvent(EVENT_POWER);
    EXPECT_EQ(device.log().size(), LOG_RECORDS);
    for (const LogRecord& r : device.log()) EXPECT_EQ(r.value, EVENT_POWER) << "the oldest went first";
}

TEST(RampTest, GoesInAStraightLineThenStays) {
    struct Case {
        Ramp ramp;
        double elapsed;
        std::uint16_t want;
    };
    // Values round to the nearest whole number: 59.9 of 60 s gives 3099.67, so 3100, and 1.9 of 4
    // s gives 2731.475, so 2731. Half rounds up: 32767.5 becomes 32768. A time before the start
    // gives the first value, a time past the end the last, and a ramp of 0 seconds is at its end
    // at once.
    const Case cases[] = {
        {{2900, 3100, 60}, 0, 2900},   {{2900, 3100, 60}, 30, 3000},   {{2900, 3100, 60}, 59.9, 3100},
        {{2900, 3100, 60}, 60, 3100},  {{2900, 3100, 60}, 3600, 3100}, {{3100, 2900, 10}, 2.5, 3050},
        {{3100, 2900, 10}, 1e9, 2900}, {{2731, 2732, 4}, 1.9, 2731},   {{2731, 2732, 4}, 2.1, 2732},
        {{2900, 3100, 0}, 0, 3100},    {{0, 65535, 1}, 1, 65535},      {{65535, 0, 1}, 0.5, 32768},
        {{3000, 3000, 5}, 2, 3000},    {{2900, 3100, 60}, -1, 2900},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ramp.at(c.elapsed), c.want)
            << c.ramp.from << ":" << c.ramp.to << ":" << c.ramp.seconds << " at " << c.elapsed;
}

// The device answers each temperature request with the ramp's value at the
// moment it answered: between its values just before and just after.
TEST(RampTest, AnswersFollowTheRampOverTime) {
    using Clock = std::chrono::steady_clock;
    // One rises, one falls, one is flat, and one takes no time.
    const Ramp ramps[] = {{2900, 3100, 0.4}, {3100, 2950, 0.3}, {3000, 3000, 0.2}, {2800, 2900, 0}};
    for (const Ramp& ramp : ramps) {
        DeviceModel device(2731);
        // The ramp starts somewhere between these two: its time since then
        // lies between the time since the later one before the answer and the
        // time since the earlier one after it.
        const Clock::time_point earliest = Clock::now();
        device.startRamp(ramp);
        const Clock::time_point latest = Clock::now();
        std::vector<std::uint16_t> seen;
        for (;;) {
            const double before = std::chrono::duration<double>(Clock::now() - latest).count();
            const Bytes reply = device.answer(packet(ADDR_CMD, {'T'}));
            const double after = std::chrono::duration<double>(Clock::now() - earliest).count();
            ASSERT_EQ(reply.size(), 3u);
            const auto raw = static_cast<std::uint16_t>(reply[1] | reply[2] << 8);
            // A falling ramp has its larger value at the earlier time, so the bounds are sorted
            // before they are compared.
            EXPECT_GE(raw, std::min(ramp.at(before), ramp.at(after)))
                << ramp.from << ":" << ramp.to << " at " << before;
            EXPECT_LE(raw, std::max(ramp.at(before), ramp.at(after))) << ramp.from << ":" << ramp.to << " at " << after;
            seen.push_back(raw);
            // Leaving only after a sample taken past the ramp's end makes sure that the last value
            // seen is the final one.
            if (before > ramp.seconds) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(seen.back(), ramp.to);
        // Read backwards, a falling series must be in rising order.
        const bool inOrder = ramp.to >= ramp.from ? std::is_sorted(seen.begin(), seen.end())
                                                  : std::is_sorted(seen.rbegin(), seen.rend());
        EXPECT_TRUE(inOrder) << ramp.from << ":" << ramp.to;
        // A timed ramp must have been sampled several times, or the order check would prove
        // little.
        EXPECT_GT(seen.size(), ramp.seconds > 0 ? 2u : 0u);
    }
    DeviceModel device(2731);
    device.startRamp({2900, 3100, 100});
    // The 100 s ramp has barely left 2900 by now, so 2990 (0x0BAE, sent as AE 0B) can only come
    // from the fixed value.
    device.setTemperature(2990);
    EXPECT_EQ(device.answer(packet(ADDR_CMD, {'T'})), (Bytes{'T', 0xAE, 0x0B})) << "a fixed value ends the ramp";
}

TEST(ParseTest, RampPartsWithinBounds) {
    struct Case {
        const char* from;
        const char* to;
        const char* seconds;
        bool ok;
        Ramp ramp;
    };
    // FROM and TO take decimal or hexadecimal, and FROM may be the larger. 2678401 is one second
    // more than 31 days. The texts "inf" and "nan" matter because strtod reads both as numbers.
    const Case cases[] = {
        {"2981", "3500", "60", true, {2981, 3500, 60}},
        {"0x0BA5", "2731", "0.5", true, {0x0BA5, 2731, 0.5}},
        {"3500", "2981", "0", true, {3500, 2981, 0}},
        {"2981", "65536", "60", false, {}},
        {"2981", "3500", "-1", false, {}},
        {"2981", "3500", "inf", false, {}},
        {"2981", "3500", "nan", false, {}},
        {"2981", "3500", "60s", false, {}},
        {"2981", "3500", "", false, {}},
        {"", "3500", "60", false, {}},
        {"2981", "3500", "2678401", false, {}},
    };
    for (const Case& c : cases) {
        Ramp r;
        EXPECT_EQ(parseRamp(c.from, c.to, c.seconds, r), c.ok) << c.from << " " << c.to << " " << c.seconds;
        if (c.ok) {
            EXPECT_EQ(r.from, c.ramp.from);
            EXPECT_EQ(r.to, c.ramp.to);
            EXPECT_EQ(r.seconds, c.ramp.seconds);
        }
    }
}

TEST(ParseTest, HexAcceptsPairsWithOrWithoutBlanks) {
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    };
    // Blanks may stand between pairs but not inside one, so "C 0" is refused. Blanks alone are
    // valid and give no bytes.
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
    // The maximum itself is accepted, as the last case shows, and 65536 is one too many for
    // 0xFFFF. "-1" needs its own refusal, since strtoul would take the sign and wrap round to a
    // huge value.
    const Case cases[] = {
        {"2981", 0xFFFF, true, 2981},
        {"0x0BA5", 0xFFFF, true, 0x0BA5},
        {"65536", 0xFFFF, false, 0},
        {"-1", 0xFFFF, false, 0},
        {"12x", 0xFFFF, false, 0},
        {"", 0xFFFF, false, 0},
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
