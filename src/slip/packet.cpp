// Packets: header, message and 8-bit checksum; the clock-set message.
#include "slip/packet.h"

namespace tarnlink {

namespace {

constexpr std::size_t HEADER_SIZE = 6;
constexpr std::size_t MIN_PACKET = HEADER_SIZE + 1;  // header + checksum, empty message

}  // namespace

std::uint8_t sum(std::span<const std::uint8_t> buf) {
    std::uint8_t s = 0;
    for (const std::uint8_t b : buf) s = static_cast<std::uint8_t>(s + b);
    return s;
}

Bytes pack(std::span<const std::uint8_t> msg, std::uint8_t addr) {
    Bytes pkt{0x00, addr, 0xFF, 0xFF, 0xFF, 0xFF};
    pkt.reserve(HEADER_SIZE + msg.size() + 1);
    pkt.insert(pkt.end(), msg.begin(), msg.end());
    pkt.push_back(sum(pkt));
    return slipEnc(pkt);
}

Bytes unpack(std::span<const std::uint8_t> pkt) {
    // The header is not examined: only the length and the checksum decide.
    if (pkt.size() < MIN_PACKET || sum(pkt.first(pkt.size() - 1)) != pkt.back()) return Bytes{0x00};
    return Bytes(pkt.begin() + HEADER_SIZE, pkt.end() - 1);
}

Bytes clockSetMsg(std::time_t now) {
    const auto secs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now));
    return Bytes{0x07,
                 0x01,
                 0x00,
                 static_cast<std::uint8_t>(secs),
                 static_cast<std::uint8_t>(secs >> 8),
                 static_cast<std::uint8_t>(secs >> 16),
                 static_cast<std::uint8_t>(secs >> 24)};
}

}  // namespace tarnlink
