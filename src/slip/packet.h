// Packets and messages of the KOLT-4 protocol.
//
// Packet = header (00, addr, FF FF FF FF) + message + 8-bit checksum of all
// bytes before it; framed by slipEnc. Numbers inside messages are little-endian.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>

#include "slip/slip.h"

namespace tarnlink {

// Addresses.
constexpr std::uint8_t ADDR_CMD = 0x02;    // single-letter commands
constexpr std::uint8_t ADDR_CLOCK = 0x12;  // clock-set message

// Command and reply codes.
constexpr std::uint8_t CMD_REINIT = 'E';
constexpr std::uint8_t CMD_LOG = 'L';
constexpr std::uint8_t CMD_POWER_TEST = 'P';
constexpr std::uint8_t CMD_RESET_TEST = 'R';
constexpr std::uint8_t CMD_STOP_TIMER = 'S';
constexpr std::uint8_t CMD_TEMPERATURE = 'T';
constexpr std::uint8_t CMD_KEEP_ALIVE = 'U';

// Low 8 bits of the sum of all bytes; 0 for an empty sequence.
std::uint8_t sum(std::span<const std::uint8_t> buf);

// The SLIP frame of header + msg + checksum.
Bytes pack(std::span<const std::uint8_t> msg, std::uint8_t addr);

// The message of one decoded frame, or the one-byte message 00 when the packet
// is shorter than 7 bytes or its checksum does not hold.
Bytes unpack(std::span<const std::uint8_t> pkt);

// The 7-byte clock-set message: 07 01 00 and `now` as uint32 LE seconds since
// the epoch (truncated to 32 bits).
Bytes clockSetMsg(std::time_t now);

}  // namespace tarnlink
