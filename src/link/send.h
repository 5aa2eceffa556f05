// The send path: a message packed and written whole to the port slot, from
// any thread, bounded by the write timeout however the device behaves.
#pragma once

#include <cstdint>

#include "link/port_slot.h"
#include "slip/slip.h"

namespace tarnlink {

// Packs msg for addr and writes the whole frame, within serial::WRITE_TIMEOUT
// of the call; prints a failure's text. Returns 0 on success, 1 on failure.
int send(const Bytes& msg, std::uint8_t addr, PortSlot& ser);

// As send, with the write's full result and without printing it.
serial::IoResult transmit(const Bytes& msg, std::uint8_t addr, PortSlot& ser);

}  // namespace tarnlink
