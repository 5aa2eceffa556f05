// What the simulated KOLT-4 knows and how it answers: temperature, clock and
// event log. Pure apart from reading the computer's clocks; not thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "slip/slip.h"

namespace tarnlink::sim {

constexpr std::uint16_t DEFAULT_TEMPERATURE = 2981;  // 25.1 C
constexpr std::size_t LOG_RECORDS = 12;              // slots in the log reply
constexpr std::uint8_t EVENT_RESET = 0;
constexpr std::uint8_t EVENT_POWER = 1;

// A scripted temperature curve in raw reply values: from `from` to `to` in a
// straight line over `seconds` from its start, then `to` for good.
struct Ramp {
    std::uint16_t from = DEFAULT_TEMPERATURE;
    std::uint16_t to = DEFAULT_TEMPERATURE;
    double seconds = 0;
    // The value answered `elapsed` seconds after the start, rounded to the
    // nearest raw step.
    std::uint16_t at(double elapsed) const;
};

struct LogRecord {
    std::uint32_t ts = 0;  // seconds since the epoch by the device's clock
    std::uint8_t value = 0;
    bool operator==(const LogRecord&) const = default;
};

// The unframed packet of msg for addr: header 00 addr FF FF FF FF, msg, checksum.
Bytes packetOf(std::span<const std::uint8_t> msg, std::uint8_t addr);

class DeviceModel {
public:
    // The clock starts at the computer's time until a clock-set arrives.
    explicit DeviceModel(std::uint16_t temperature = DEFAULT_TEMPERATURE);

    // The reply message to one packet whose checksum held, or empty when the
    // device does not answer it. Clock-sets (address 0x12, 07 01 00 + uint32
    // LE) set the clock without a reply; the reset and power tests add an event
    // stamped with the clock.
    Bytes answer(std::span<const std::uint8_t> packet);

    // A fixed value ends a running ramp.
    void setTemperature(std::uint16_t raw) {
        temperature_ = raw;
        ramp_.reset();
    }
    // The ramp starts now and replaces the fixed value until the next one.
    void startRamp(const Ramp& ramp);
    // The value answered now: the ramp's, if one runs.
    std::uint16_t temperature() const;

    // The clock runs on from the last value set.
    std::uint32_t clock() const;
    void setClock(std::uint32_t secs);

    // Events, oldest first; past LOG_RECORDS the oldest is dropped.
    const std::vector<LogRecord>& log() const { return log_; }
    void addEvent(std::uint8_t value);

    // The log reply's payload: LOG_RECORDS records of 5 bytes, empty slots 0.
    Bytes logPayload() const;

private:
    std::uint16_t temperature_;
    std::optional<Ramp> ramp_;
    std::chrono::steady_clock::time_point rampStart_;
    std::uint32_t clockBase_;
    std::chrono::steady_clock::time_point clockSetAt_;
    std::vector<LogRecord> log_;
};

}  // namespace tarnlink::sim
