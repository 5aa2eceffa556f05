// Answers of the simulated KOLT-4.
#include "sim/device_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "slip/commands.h"
#include "slip/packet.h"

namespace tarnlink::sim {

namespace {

// Must match the length of the header array in packetOf; answer uses it to find where the message
// starts.
constexpr std::size_t HEADER_SIZE = 6;

// Lowest byte first: 01 02 00 00 reads as 513. Each byte is widened before its shift, since p[3]
// << 24 as a plain int could overflow.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void appendU32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t wallClockNow() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(secs.count());
}

}  // namespace

// The layout is header, message, one checksum byte, so a 1-byte message makes an 8-byte packet.
Bytes packetOf(std::span<const std::uint8_t> msg, std::uint8_t addr) {
    const std::uint8_t header[] = {0x00, addr, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes pkt(sizeof header + msg.size() + 1);
    std::copy(std::begin(header), std::end(header), pkt.begin());
    std::copy(msg.begin(), msg.end(), pkt.begin() + sizeof header);
    // The sum covers everything before the last byte, so it has to be taken after both copies.
    pkt.back() = sum(std::span(pkt).first(pkt.size() - 1));
    return pkt;
}

std::uint16_t Ramp::at(double elapsed) const {
    // Written as a negation so that zero, negative and NaN durations all jump straight to the end
    // value and never reach the division.
    if (!(seconds > 0) || elapsed >= seconds) return to;
    if (elapsed <= 0) return from;
    // A falling ramp gives a negative difference: from 3000 to 2900 over 10 s, 2.5 s in, this is
    // 3000 - 100 * 0.25 = 2975. The result stays between the two ends, so it fits 16 bits.
    const double v = from + (static_cast<double>(to) - from) * (elapsed / seconds);
    return static_cast<std::uint16_t>(std::lround(v));
}

DeviceModel::DeviceModel(std::uint16_t temperature)
    : temperature_(temperature), clockBase_(wallClockNow()), clockSetAt_(std::chrono::steady_clock::now()) {}

void DeviceModel::startRamp(const Ramp& ramp) {
    ramp_ = ramp;
    rampStart_ = std::chrono::steady_clock::now();
}

std::uint16_t DeviceModel::temperature() const {
    // A finished ramp stays in force, because at() keeps returning its end value.
    if (!ramp_) return temperature_;
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - rampStart_;
    return ramp_->at(ran.count());
}

std::uint32_t DeviceModel::clock() const {
    // Counts on the steady clock, so changes to the host's time do not move the device clock.
    // Whole seconds only: 5.9 s after setClock(1000) it reads 1005.
    const auto ran = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - clockSetAt_);
    return clockBase_ + static_cast<std::uint32_t>(ran.count());
}

void DeviceModel::setClock(std::uint32_t secs) {
    clockBase_ = secs;
    clockSetAt_ = std::chrono::steady_clock::now();
}

void DeviceModel::addEvent(std::uint8_t value) {
    // The oldest record makes room, so the log never grows past the LOG_RECORDS that logPayload
    // has space for.
    if (log_.size() == LOG_RECORDS) log_.erase(log_.begin());
    log_.push_back({clock(), value});
}

Bytes DeviceModel::logPayload() const {
    Bytes out;
    out.reserve(LOG_RECORDS * 5);
    for (const LogRecord& r : log_) {
        appendU32(out, r.ts);
        out.push_back(r.value);
    }
    // Pads with zeros to a fixed length, whatever the number of records; each takes 4 bytes of
    // time and 1 of value.
    out.resize(LOG_RECORDS * 5, 0);
    return out;
}

Bytes DeviceModel::answer(std::span<const std::uint8_t> packet) {
    // Room for the header and checksum is the minimum; anything shorter would make the unsigned
    // subtraction below wrap.
    if (packet.size() < HEADER_SIZE + 1) return {};
    const std::uint8_t addr = packet[1];
    const auto msg = packet.subspan(HEADER_SIZE, packet.size() - HEADER_SIZE - 1);

    if (addr == ADDR_CLOCK) {
        // Three fixed bytes and a 4-byte time. The size is tested first because the other tests
        // index into msg.
        if (msg.size() == 7 && msg[0] == 0x07 && msg[1] == 0x01 && msg[2] == 0x00) setClock(readU32(&msg[3]));
        return {};
    }
    if (addr != ADDR_CMD || msg.size() != 1) return {};

    const std::uint8_t code = msg[0];
    switch (code) {
    case CMD_KEEP_ALIVE: return {code};
    case CMD_RESET_TEST: addEvent(EVENT_RESET); return {code};
    case CMD_POWER_TEST: addEvent(EVENT_POWER); return {code};
    case CMD_TEMPERATURE: {
        // Read once, so both bytes come from the same moment of a ramp. 2981 is 0x0BA5 and goes
        // out as A5 0B.
        const std::uint16_t raw = temperature();
        return {code, static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8)};
    }
    case CMD_LOG: {
        Bytes reply{code};
        const Bytes payload = logPayload();
        reply.insert(reply.end(), payload.begin(), payload.end());
        return reply;
    }
    default:
        // Every other command answers with its own code.
        if (const DeviceCommand* c = findCommand(code); c && c->statusText) return {code};
        return {};
    }
}

}  // namespace tarnlink::sim
