#include "link/send.h"

#include "sink/line_sink.h"
#include "slip/packet.h"

namespace tarnlink {

serial::IoResult transmit(const Bytes& msg, std::uint8_t addr, PortSlot& ser) {
    // The deadline counts from the call, so a write queued behind one the
    // device does not take ends as soon as the first.
    const serial::Clock::time_point deadline = serial::Clock::now() + serial::WRITE_TIMEOUT;
    Bytes pkt = pack(msg, addr);
    return ser.write(pkt, deadline);
}

int send(const Bytes& msg, std::uint8_t addr, PortSlot& ser) {
    serial::IoResult r = transmit(msg, addr, ser);
    if (!r.ok()) outLine(r.status.text);
    return r.ok() ? 0 : 1;
}

}  // namespace tarnlink
