// The connection state shared by the GUI thread and the workers.
//
// `ser` is the port slot: the handle behind a short lock for handle swaps,
// and a turn that serialises writes; `connected` is read by the workers
// without any lock. `portName` stays on the GUI thread and lives in main.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>

#include "serial/serial.h"
#include "link/connected_flag.h"

namespace tarnlink {

class PortSlot {
public:
    // The current handle (possibly empty or closed), fetched under the lock.
    serial::PortHandle get() const {
        std::lock_guard lock(mu_);
        return port_;
    }

    // Replaces the handle. A write still on the old handle ends on its own:
    // the old handle is closed before a reconnect.
    void replace(serial::PortHandle port) {
        std::lock_guard lock(mu_);
        port_ = std::move(port);
    }

    // Writes a whole frame by the deadline. Writes take turns, so frames never
    // interleave; the turn is waited for until the same deadline, so a write
    // queued behind one the device does not take still ends in time. No lock
    // is held while the device is waited on. An empty handle refuses like a
    // closed one.
    serial::IoResult write(std::span<const std::uint8_t> frame, serial::Clock::time_point deadline) const {
        {
            std::unique_lock lock(turnMu_);
            if (!turnFree_.wait_until(lock, deadline, [this] { return !writing_; }))
                return {0, serial::writeTimedOut()};
            writing_ = true;
        }
        const serial::PortHandle port = get();
        serial::IoResult r = port ? port->write(frame, deadline)
                                  : serial::IoResult{0, {serial::ERR_CLOSED, "port not open"}};
        {
            std::lock_guard lock(turnMu_);
            writing_ = false;
        }
        turnFree_.notify_one();
        return r;
    }

    // Closes the handle without waiting for the write turn: the close wakes a
    // write in progress, which ends with the closed-port failure, so a close
    // never races a write and never waits behind one. The drain and the
    // kernel's close run in the background, off the caller's thread.
    void close() const {
        if (const serial::PortHandle port = get()) port->closeInBackground();
    }

private:
    mutable std::mutex mu_;
    serial::PortHandle port_;

    mutable std::mutex turnMu_;
    mutable std::condition_variable turnFree_;
    mutable bool writing_ = false;
};

struct ConnectionState {
    PortSlot ser;
    ConnectedFlag connected;
};

}  // namespace tarnlink
