// Lower-case hex and back.
#include "base/hex.h"

namespace tarnlink {

// Turns bytes into hex through a digit table and back by pairing digits; the text overload passes
// its characters to the span one as unsigned bytes, which keeps the table index within 0..15.
std::string hexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0x0F];
    }
    return out;
}

std::string hexOf(std::string_view bytes) {
    return hexOf(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> bytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        // One bad digit drops everything decoded so far, so a caller never gets a partial result.
        if (hi < 0 || lo < 0) return std::nullopt;
        // "4f" gives hi 4 and lo 15, hence 0x4F.
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

}  // namespace tarnlink
