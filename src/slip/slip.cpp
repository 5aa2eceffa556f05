// SLIP encoder and decoder, and the bounded append of received bytes.
#include "slip/slip.h"

#include <cstring>

#include "sink/line_sink.h"

namespace tarnlink {

namespace {

// How a frame body that starts at some index ends.
struct BodyEnd {
    enum Kind { Closed, InvalidEscape, Unfinished } kind;
    std::size_t at;  // the closing delimiter, or the byte after the bad escape
};

// Walks a frame body from index i (just after its opening delimiter), adding
// the decoded bytes to *out when out is given. Runs between escapes are found
// with memchr, so a long pending frame costs little per call.
BodyEnd scanBody(const std::uint8_t* data, std::size_t size, std::size_t i, Bytes* out) {
    const std::uint8_t* const end = data + size;
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(data + i, ESC_DIV, size - i));
    const std::uint8_t* const delimiter = found != nullptr ? found : end;
    for (;;) {
        const std::uint8_t* from = data + i;
        const auto* esc =
            static_cast<const std::uint8_t*>(std::memchr(from, ESC_SYMB, static_cast<std::size_t>(delimiter - from)));
        if (esc == nullptr) esc = delimiter;
        if (out != nullptr) out->insert(out->end(), from, esc);
        if (esc == delimiter) {
            return delimiter == end ? BodyEnd{BodyEnd::Unfinished, size}
                                    : BodyEnd{BodyEnd::Closed, static_cast<std::size_t>(delimiter - data)};
        }
        const std::size_t j = static_cast<std::size_t>(esc - data) + 1;
        if (j == size) return {BodyEnd::Unfinished, size};  // the escaped byte has not arrived yet
        if (data[j] != ESC_DIV_SUB && data[j] != ESC_SYMB_SUB) return {BodyEnd::InvalidEscape, j};
        if (out != nullptr) out->push_back(data[j] == ESC_DIV_SUB ? ESC_DIV : ESC_SYMB);
        i = j + 1;  // still before the delimiter: data[j] is not 0xC0
    }
}

// The delimiter that opens the next frame, given the first delimiter found
// while hunting from `from`. Bytes passed over and then two delimiters mean the
// decoder is out of step with the device (it began inside a frame, or an
// invalid escape broke one): the passed-over bytes are the tail of a frame and
// the first delimiter closes it, so the second opens the next frame. Without
// this, each closing delimiter would open and each opening one close an empty
// frame, and every later frame would be passed over.
const std::uint8_t* resync(const std::uint8_t* from, const std::uint8_t* open, const std::uint8_t* end) {
    if (open != from && open + 1 < end && open[1] == ESC_DIV) return open + 1;
    return open;
}

// First index >= from at which a decoder walking `data` from its first byte
// would be hunting (mode 0), or `size` when it is inside a frame from before
// `from` to the end. Follows slipDec, including its recovery from an invalid
// escape, so cutting `data` there changes none of the frames after it.
std::size_t firstHuntingIndex(const std::uint8_t* data, std::size_t size, std::size_t from) {
    std::size_t i = 0;
    for (;;) {
        if (i >= size) return size;
        if (i >= from) return i;
        const auto* open = static_cast<const std::uint8_t*>(std::memchr(data + i, ESC_DIV, size - i));
        if (open == nullptr) return from < size ? from : size;
        open = resync(data + i, open, data + size);
        const std::size_t at = static_cast<std::size_t>(open - data);
        if (at >= from) return from;
        const BodyEnd body = scanBody(data, size, at + 1, nullptr);
        if (body.kind == BodyEnd::Unfinished) return size;
        // After an empty frame the decoder is not hunting: its closing
        // delimiter opens the next frame.
        i = body.kind == BodyEnd::Closed && body.at == at + 1 ? body.at : body.at + 1;
    }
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
    // hunting, so no frame after the cut changes. A quarter of the cap more
    // is dropped where that keeps the frame in progress, so that a stream
    // arriving in small reads is not cut again on every read.
    const std::size_t size = buf.size();
    const std::size_t need = size - SLIP_BUF_CAP;
    const std::size_t slack = SLIP_BUF_CAP / 4;
    std::size_t cut = firstHuntingIndex(buf.data(), size, need + slack);
    if (cut == size) cut = firstHuntingIndex(buf.data(), size, need);
    if (cut < size) {
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(cut));
        return;
    }
    // A frame longer than the cap is in progress: keep its opening delimiter
    // and its newest bytes, so that its closing delimiter still closes it
    // rather than opening a frame out of step with the device. Buf stays full,
    // so the append that brings the closing delimiter cuts after it and the
    // truncated frame is never returned.
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(need));
    buf.front() = ESC_DIV;
}

Bytes slipDec(_sdstate& state) {
    Bytes& buf = state.buf;
    Bytes frame;
    // Bytes of broken frames leave buf at the end of the call, in one erase.
    std::size_t dropped = 0;
    for (;;) {
        // Hunting: everything up to the next delimiter is passed over.
        state.mode = 0;
        state.pos = 0;
        if (dropped >= buf.size()) break;
        const auto* open =
            static_cast<const std::uint8_t*>(std::memchr(buf.data() + dropped, ESC_DIV, buf.size() - dropped));
        if (open == nullptr) break;
        open = resync(buf.data() + dropped, open, buf.data() + buf.size());
        state.mode = 1;
        // Find where the frame ends before decoding it: a long unfinished
        // frame is then not copied on every call.
        const std::size_t start = static_cast<std::size_t>(open - buf.data()) + 1;
        const BodyEnd body = scanBody(buf.data(), buf.size(), start, nullptr);
        if (body.kind == BodyEnd::Closed && body.at == start) {
            // Two delimiters in a row: never a reply. The first was a broken
            // frame's closing delimiter (or the device's spare one), so the
            // second opens the next frame; taking them as an empty frame
            // would close the following reply's opening delimiter and lose it.
            dropped = body.at;
            continue;
        }
        if (body.kind == BodyEnd::Closed) {
            frame.reserve(body.at - start);
            scanBody(buf.data(), body.at + 1, start, &frame);
            // The frame leaves buf with everything before it.
            buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(body.at) + 1);
            state.mode = 0;
            state.pos = 0;
            return frame;
        }
        if (body.kind == BodyEnd::Unfinished) break;
        // Invalid escape: the broken frame goes with the bad byte, so the same
        // bytes are never reported twice.
        outLine("parser error");  // queued: the receiver never waits on the output
        dropped = body.at + 1;
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(dropped));
    state.mode = 0;
    state.pos = 0;
    return {};
}

}  // namespace tarnlink
