// The connection state shared by the GUI thread and the workers.
//
// `ser` is the port handle behind the one lock that serialises writes and
// handle swaps; `connected` is read by the workers without that lock.
// `portName` stays on the GUI thread and lives in main.
#pragma once

#include <atomic>
#include <mutex>
#include <span>

#include "serial/serial.h"
#include "tarnlink/connected_flag.h"

namespace tarnlink {

class PortSlot {
public:
    // The current handle (possibly empty or closed), fetched under the lock.
    serial::PortHandle get() const {
        std::lock_guard lock(mu_);
        return port_;
    }

    // Replaces the handle; a write in progress finishes first.
    void replace(serial::PortHandle port) {
        std::lock_guard lock(mu_);
        port_ = std::move(port);
    }

    // One write of a whole frame under the lock, so frames never interleave.
    // An empty handle refuses like a closed one.
    serial::IoResult write(std::span<const std::uint8_t> frame) const {
        std::lock_guard lock(mu_);
        if (!port_) return {0, {serial::ERR_CLOSED, "port not open"}};
        return port_->write(frame);
    }

    // Closes the handle under the lock, so a close never races a write.
    void close() const {
        std::lock_guard lock(mu_);
        if (port_) port_->close();
    }

private:
    mutable std::mutex mu_;
    serial::PortHandle port_;
};

struct ConnectionState {
    PortSlot ser;
    ConnectedFlag connected;
};

}  // namespace tarnlink
