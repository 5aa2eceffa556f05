// The messages arriving on a port, decoded with the window's framing and
// packet code. Unlike the window's receiver, which decodes one frame per read,
// every complete frame a read delivers is decoded at once, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "link/link_engine.h"
#include "serial/serial.h"
#include "slip/slip.h"

namespace tarnlink::cli {

using tarnlink::READ_SIZE;  // the window's read size

struct Received {
    std::optional<Bytes> msg;  // code and payload; 00 for a damaged or foreign packet
    Bytes packet;              // the frame's content, as decoded
    serial::IoResult end;      // without a message: the read that failed or hit end of data
};

class ReplyReader {
public:
    explicit ReplyReader(serial::PortHandle port) : port_(std::move(port)) {}

    // The next message, reading as needed; waits as long as the port's read does.
    Received next();

private:
    serial::PortHandle port_;
    _sdstate state_;
    std::deque<std::pair<Bytes, Bytes>> ready_;  // message and packet
};

}  // namespace tarnlink::cli
