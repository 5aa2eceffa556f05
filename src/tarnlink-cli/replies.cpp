#include "tarnlink-cli/replies.h"

#include <array>

#include "slip/packet.h"

namespace tarnlink::cli {

Received ReplyReader::next() {
    while (ready_.empty()) {
        std::array<std::uint8_t, READ_SIZE> rx{};
        const serial::IoResult r = port_->read(rx);
        if (!r.ok() || r.count == 0) return {std::nullopt, r};
        slipAppend(state_, std::span<const std::uint8_t>(rx.data(), r.count));
        // slipDec cannot tell an empty frame from none; a call that consumed
        // nothing found none.
        for (;;) {
            const std::size_t before = state_.buf.size();
            Bytes frame = slipDec(state_);
            if (state_.buf.size() == before) break;
            ready_.push_back(unpack(frame));
        }
    }
    Received got{std::move(ready_.front()), {}};
    ready_.pop_front();
    return got;
}

Received ReplyReader::awaitCode(std::uint8_t code) {
    for (;;) {
        Received got = next();
        if (!got.msg || (!got.msg->empty() && got.msg->front() == code)) return got;
    }
}

}  // namespace tarnlink::cli
