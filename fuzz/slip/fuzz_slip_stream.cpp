// The receiver's decoding loop over arbitrary input: bytes arrive in pieces,
// each piece is appended and followed by one slipDec, then the frames left in
// buf are drained. Checks that buf stays within its cap and, for a stream of
// slipEnc frames, that every frame of a non-empty packet comes back equal to
// it, in order.
#include <fcntl.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "slip/slip.h"

using namespace tarnlink;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Feeds `stream` in pieces whose sizes come from `sizes`, then drains at most
// maxDrain calls that consume bytes; returns the frames in the order slipDec
// gave them.
std::vector<Bytes> receive(const Bytes& stream, FuzzedDataProvider& sizes, std::size_t maxPiece, std::size_t maxDrain) {
    _sdstate state;
    std::vector<Bytes> frames;
    auto take = [&] {
        const std::size_t before = state.buf.size();
        Bytes f = slipDec(state);
        check(state.mode == 0 && state.pos == 0);
        check(state.buf.size() <= before);
        if (state.buf.size() == before) return false;
        if (!f.empty()) frames.push_back(std::move(f));  // two delimiters in a row are never a frame
        return true;
    };
    for (std::size_t at = 0; at < stream.size();) {
        // Once the input is used up, the rest comes in reads of the largest size.
        const std::size_t piece =
            sizes.remaining_bytes() > 0 ? sizes.ConsumeIntegralInRange<std::size_t>(1, maxPiece) : maxPiece;
        const std::size_t n = std::min(piece, stream.size() - at);
        slipAppend(state, std::span(stream).subspan(at, n));
        check(state.buf.size() <= SLIP_BUF_CAP);
        at += n;
        take();
    }
    for (std::size_t n = 0; n < maxDrain && take(); ++n) {}
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Invalid escapes print a line each; keep them out of the fuzzer's output.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    const std::uint8_t mode = fdp.ConsumeIntegral<std::uint8_t>();

    if (mode & 1) {
        // Raw bytes as the line delivers them; one input in eight is repeated
        // past the cap (slow, as every invalid escape prints a line).
        const bool pastCap = (mode & 0x0E) == 0x0E;
        Bytes stream = fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 4096));
        if (pastCap && !stream.empty()) {
            const Bytes once = stream;
            while (stream.size() <= SLIP_BUF_CAP + SLIP_BUF_CAP / 2)
                stream.insert(stream.end(), once.begin(), once.end());
        }
        // Draining a full buf of tiny frames one per call is slow; a few suffice.
        receive(stream, fdp, pastCap ? 4096 : 64, 256);
        return 0;
    }

    // Packets derived from the input, framed by slipEnc.
    std::vector<Bytes> packets;
    Bytes stream;
    const std::size_t count = fdp.ConsumeIntegralInRange<std::size_t>(0, 32);
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes packet = fdp.ConsumeBytes<std::uint8_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, 80));
        const Bytes frame = slipEnc(packet);
        stream.insert(stream.end(), frame.begin(), frame.end());
        // An empty packet's frame is two delimiters in a row: never handed on.
        if (!packet.empty()) packets.push_back(packet);
    }
    const std::vector<Bytes> frames = receive(stream, fdp, 64, SIZE_MAX);
    if (stream.size() <= SLIP_BUF_CAP) check(frames == packets);
    return 0;
}
