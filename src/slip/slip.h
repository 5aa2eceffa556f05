// SLIP framing (RFC 1055 byte stuffing) for the KOLT-4 wire protocol.
//
// slipEnc turns one packet into one frame; slipDec pulls the next complete
// frame out of the bytes the receiver has collected. Pure functions over bytes,
// apart from the "parser error" line slipDec writes for an invalid escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnlink {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t ESC_DIV = 0xC0;       // frame delimiter
constexpr std::uint8_t ESC_SYMB = 0xDB;      // escape byte
constexpr std::uint8_t ESC_DIV_SUB = 0xDC;   // after ESC_SYMB: stands for 0xC0
constexpr std::uint8_t ESC_SYMB_SUB = 0xDD;  // after ESC_SYMB: stands for 0xDB

// Most bytes the decoder keeps pending; older bytes are dropped past it so an
// endless stream without delimiters cannot grow memory without bound.
constexpr std::size_t SLIP_BUF_CAP = 64 * 1024;

// Decoder state, owned by the receiver for the life of the process.
// Between two slipDec calls mode and pos are always 0.
struct _sdstate {
    Bytes buf;     // received bytes not yet consumed by a completed frame
    long pos = 0;  // bytes decoded so far for the frame being collected
    int mode = 0;  // 0 hunting, 1 inside a frame, 2 inside a frame after ESC_SYMB
    _sdstate() { buf.reserve(128); }
};

// Encodes one packet as C0 <stuffed bytes> C0. Never truncates.
Bytes slipEnc(std::span<const std::uint8_t> packet);

// Appends received bytes to state.buf, keeping it within SLIP_BUF_CAP. Past
// the cap the oldest bytes go, cut only where the decoder would be hunting, so
// every later frame decodes as before; a frame in progress at the end is kept
// whole when it fits, and one longer than the cap is never returned.
void slipAppend(_sdstate& state, std::span<const std::uint8_t> bytes);

// Returns the content of the first complete, non-empty frame in state.buf, or
// an empty sequence when there is none; consumes that frame and the bytes
// before it. Two delimiters in a row are never a frame: the second opens the
// next one. An invalid escape prints "parser error", and the broken frame
// leaves buf up to and including the bad byte; the hunt goes on.
Bytes slipDec(_sdstate& state);

}  // namespace tarnlink
