// What a link engine reports to its owner: one event for each thing that
// happened on the link, stamped once, on the link thread, when it happened.
// The panel text, the journal and the trend all use that one stamp.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "serial/serial.h"
#include "slip/slip.h"

namespace tarnlink {

struct EngineEvent {
    enum class Kind {
        Connected,   // the port is open and configured
        OpenFailed,  // `status` says why; the engine has ended
        Reply,       // `msg` decoded from `frame` (00 for a rejected packet)
        Sent,        // `msg` to `addr` went out whole
        SendFailed,  // `msg` to `addr` did not: `result` says why
        Lost,        // the device went away: `cause`; the engine has ended
        Closed,      // a close asked for is done: what was queued went out first
    };
    Kind kind = Kind::Closed;
    std::uint64_t engine = 0;  // which engine: its owner may have started another since
    std::chrono::system_clock::time_point at;
    std::string path;
    Bytes msg;
    Bytes frame;
    std::uint8_t addr = 0;
    bool requested = false;  // Sent, SendFailed: asked for with send(), not one of the engine's own
    serial::IoResult result;
    serial::Status status;
    std::string cause;
};

}  // namespace tarnlink
