// SLIP encoder and decoder, and the bounded append of received bytes.
#include "slip/slip.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnlink {

namespace {

// One whole line with one write(2), so lines of other threads cannot split it;
// stdio's pending output goes first to keep the order on a shared stdout.
void reportParserError() {
    static constexpr char line[] = "parser error\n";
    flockfile(stdout);
    std::fflush(stdout);
    const char* p = line;
    std::size_t left = sizeof line - 1;
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // nowhere to report to; decoding goes on regardless
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    funlockfile(stdout);
}

// First index >= from at which a decoder walking `data` from its first byte
// would be hunting (mode 0), or `size` when it is inside a frame from before
// `from` to the end. Mirrors slipDec, including its recovery from an invalid
// escape, so that cutting `data` there changes none of the frames after it.
std::size_t firstHuntingIndex(const std::uint8_t* data, std::size_t size, std::size_t from) {
    int mode = 0;
    std::size_t i = 0;
    while (i < size) {
        if (mode == 0) {
            if (i >= from) return i;
            const void* hit = std::memchr(data + i, ESC_DIV, size - i);
            if (hit == nullptr) return from < size ? from : size;
            const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
            if (at >= from) return from;
            mode = 1;
            i = at + 1;
            continue;
        }
        const std::uint8_t b = data[i];
        if (mode == 1) {
            if (b == ESC_DIV) mode = 0;
            else if (b == ESC_SYMB) mode = 2;
        } else {
            mode = (b == ESC_DIV_SUB || b == ESC_SYMB_SUB) ? 1 : 0;
        }
        ++i;
    }
    return size;
}

}  // namespace

Bytes slipEnc(std::span<const std::uint8_t> packet) {
    Bytes frame;
    frame.reserve(packet.size() + packet.size() / 8 + 2);
    frame.push_back(ESC_DIV);
    for (const std::uint8_t b : packet) {
        if (b == ESC_DIV) {
            frame.push_back(ESC_SYMB);
            frame.push_back(ESC_DIV_SUB);
        } else if (b == ESC_SYMB) {
            frame.push_back(ESC_SYMB);
            frame.push_back(ESC_SYMB_SUB);
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(ESC_DIV);
    return frame;
}

void slipAppend(_sdstate& state, std::span<const std::uint8_t> bytes) {
    Bytes& buf = state.buf;
    buf.insert(buf.end(), bytes.begin(), bytes.end());
    if (buf.size() <= SLIP_BUF_CAP) return;
    // Over the cap: drop the oldest bytes. Cut where the decoder would be
    // hunting, so a frame in progress at the end is kept whole when it fits.
    const std::size_t need = buf.size() - SLIP_BUF_CAP;
    const std::size_t cut = firstHuntingIndex(buf.data(), buf.size(), need);
    if (cut < buf.size()) {
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(cut));
        return;
    }
    // A frame longer than the cap is in progress: keep its opening delimiter
    // and its newest bytes, so that its closing delimiter still closes it
    // rather than opening a frame out of step with the device. Buf is then
    // full, so the append that brings the closing delimiter cuts right after
    // it and the truncated frame is never returned.
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(need));
    buf.front() = ESC_DIV;
}

Bytes slipDec(_sdstate& state) {
    Bytes& buf = state.buf;
    Bytes frame;
    frame.reserve(64);
    state.mode = 0;
    state.pos = 0;
    std::size_t i = 0;
    while (i < buf.size()) {
        if (state.mode == 0) {
            // Hunting: everything up to the next delimiter is passed over.
            const void* hit = std::memchr(buf.data() + i, ESC_DIV, buf.size() - i);
            if (hit == nullptr) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buf.data()) + 1;
            state.pos = 0;
            state.mode = 1;
            continue;
        }
        const std::uint8_t b = buf[i];
        if (state.mode == 1) {
            if (b == ESC_DIV) {
                buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                state.mode = 0;
                state.pos = 0;
                return frame;
            }
            if (b == ESC_SYMB) {
                state.mode = 2;
            } else {
                frame.push_back(b);
                ++state.pos;
            }
            ++i;
            continue;
        }
        // mode 2: the byte after an escape.
        if (b == ESC_DIV_SUB || b == ESC_SYMB_SUB) {
            frame.push_back(b == ESC_DIV_SUB ? ESC_DIV : ESC_SYMB);
            ++state.pos;
            state.mode = 1;
            ++i;
            continue;
        }
        // Invalid escape: the broken frame is dropped together with the bad
        // byte, so a later call cannot report the same bytes again.
        reportParserError();
        frame.clear();
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        i = 0;
        state.mode = 0;
        state.pos = 0;
    }
    state.mode = 0;
    state.pos = 0;
    return {};
}

}  // namespace tarnlink
