/*
 * Turns bytes read from a port into a queue of messages, handed out one per call. The port is read
 * only while the queue is empty, and a failed or empty read ends the call without a message.
 */
#include "tarnlink-cli/replies.h"

#include <array>

#include "slip/packet.h"

namespace tarnlink::cli {

Received ReplyReader::next() {
    while (ready_.empty()) {
        std::array<std::uint8_t, READ_SIZE> rx{};
        const serial::IoResult r = port_->read(rx);
        if (!r.ok() || r.count == 0) return {std::nullopt, {}, r};
        slipAppend(state_, std::span<const std::uint8_t>(rx.data(), r.count));
        // slipDec cannot tell an empty frame from none; a call that consumed
        // nothing found none.
        for (;;) {
            const std::size_t before = state_.buf.size();
            Bytes frame = slipDec(state_);
            if (state_.buf.size() == before) break;
            // Unpacked first, because the next line moves the frame away.
            Bytes msg = unpack(frame);
            ready_.emplace_back(std::move(msg), std::move(frame));
        }
    }
    Received got{std::move(ready_.front().first), std::move(ready_.front().second), {}};
    ready_.pop_front();
    return got;
}

}  // namespace tarnlink::cli
