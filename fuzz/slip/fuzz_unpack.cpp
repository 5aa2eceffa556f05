// unpack over arbitrary packets, and pack -> slipDec -> unpack round trips.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "slip/packet.h"

using namespace tarnlink;

// Checks unpack against a verdict worked out here from the size and sum, then sends the input
// through pack, slipAppend and slipDec and expects it back with buf empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    const Bytes msg = unpack(in);
    // Seven bytes is the shortest valid packet: six before the payload, none in it, and the sum.
    const bool valid = size >= 7 && sum(in.first(size - 1)) == in.back();
    if (valid ? msg != Bytes(in.begin() + 6, in.end() - 1) : msg != Bytes{0x00}) std::abort();

    const std::uint8_t addr = size > 0 ? data[0] : 0;
    _sdstate state;
    slipAppend(state, pack(in, addr));
    if (unpack(slipDec(state)) != Bytes(in.begin(), in.end()) || !state.buf.empty()) std::abort();
    return 0;
}
