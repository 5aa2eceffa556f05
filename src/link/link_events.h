// What happens on the link, told to one observer (a session journal, a
// test): connections, the three ways one ends, the wait for a lost device,
// an open that failed, every frame sent and received. Calls come on the owner's thread (the
// window's GUI thread), in the order things happened; each has a default
// that does nothing, so an observer overrides only what it records.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "serial/serial.h"
#include "slip/slip.h"

namespace tarnlink {

// Why a connection ended.
enum class DownReason {
    User,  // the user's disconnect, or another port chosen and connected
    Test,  // the reset or power test, which disconnects after sending
    Lost,  // the device went away; the cause says how
};

class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    // `serial` is the port's USB serial number, "" when it has none.
    virtual void connected(const std::string& /*path*/, const std::string& /*serial*/) {}
    virtual void disconnected(const std::string& /*path*/, DownReason /*why*/, const std::string& /*cause*/) {}
    // A lost device is waited for at `path`.
    virtual void waiting(const std::string& /*path*/) {}
    // The lost device came back at `path` (which may differ from where it was lost).
    virtual void reconnected(const std::string& /*path*/, const std::string& /*lostPath*/,
                             const std::string& /*serial*/) {}
    // The port at `path` could not be opened: the user's connect, the
    // remembered port at start-up, or a lost device's return.
    virtual void openFailed(const std::string& /*path*/, const std::string& /*serial*/, const std::string& /*cause*/) {}
    // A message written (or not: r says) to `addr`: device commands, keep-alives, clock-sets.
    virtual void sent(const Bytes& /*msg*/, std::uint8_t /*addr*/, const serial::IoResult& /*r*/) {}
    // The device took no bytes of `msg` in time.
    virtual void writeTimedOut(const Bytes& /*msg*/) {}
    // A frame whose packet was rejected (bad checksum, too short).
    virtual void damagedFrame(const Bytes& /*frame*/) {}
    // A reply: its message (code and payload), the frame it came in, and
    // when it was handled: one time for every observer of the same reply,
    // so that the journal and what the window shows of it agree.
    virtual void reply(const Bytes& /*msg*/, const Bytes& /*frame*/, std::chrono::system_clock::time_point /*at*/) {}
    // The connected device gave no reply for `after` (silence, see
    // SilenceWatch), and later answered again: before that reply is told.
    virtual void silent(std::chrono::milliseconds /*after*/) {}
    virtual void answering() {}
};

}  // namespace tarnlink
