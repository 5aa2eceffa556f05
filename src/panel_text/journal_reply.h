// What the journal keeps of a reply: its panel rows and the values behind
// them, as tarnlink-cli's JSON gives them.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "journal/record.h"
#include "slip/slip.h"

namespace tarnlink {

// The command a code stands for, as tarnlink-cli names it ("temp",
// "keepalive", "set-clock"); "" for an unknown code.
std::string commandNameOf(std::uint8_t code);

// ISO 8601 local time with the offset, e.g. "2026-12-15T10:04:09+01:00".
std::string isoLocalTime(std::time_t t);

// A log reply's events: ts, time (the device's own, not shifted), shown (the
// panel's line), event, value.
nlohmann::json logEventsJson(std::span<const std::uint8_t> payload);

// The panel's rows of a reply, trailing blank rows left out; none for a reply
// the panel does not show.
std::vector<std::string> panelRows(std::span<const std::uint8_t> msg, std::time_t at);

// The journal's reply record of msg (code and payload), decoded from packet.
journal::Reply journalReply(std::span<const std::uint8_t> msg, std::span<const std::uint8_t> packet, std::time_t at,
                            std::optional<std::chrono::milliseconds> afterCommand = std::nullopt);

// The packet inside a SLIP frame made by pack(): what "frame" holds.
Bytes packetOf(std::span<const std::uint8_t> slipFrame);

}  // namespace tarnlink
