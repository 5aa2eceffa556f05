// One request at a time on a link engine, and what became of it: its answer,
// a frame the device did not take, no answer in time, or the device gone.
// tarnlink-cli's one-shot commands and temp --every run on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/link_engine.h"
#include "serial/serial.h"
#include "slip/slip.h"
#include "tarnlink-cli/engine_events.h"

namespace tarnlink::cli {

struct Exchange {
    enum class End {
        Answered,  // `msg` decoded from `frame`, read at `at`
        Taken,     // the frame went out at `at`; no answer was asked for
        NotTaken,  // the device took none of the frame in time
        NoReply,   // the frame went out; no answer in time
        Gone,      // the device went away at `at`: `cause`
    };
    End end = End::NoReply;
    Bytes msg;
    Bytes frame;
    std::chrono::system_clock::time_point at;
    std::string cause;
    bool written = false;  // the frame went out whole
};

class Requests {
public:
    using Damaged = std::function<void(const Bytes& frame)>;

    // Runs an engine on `port` with its own timers off, so that only what is
    // asked for goes out; `damaged` hears of every damaged frame it reads.
    Requests(serial::PortHandle port, Damaged damaged);
    // Closes the port at once and in full before returning, as the time
    // limit always did: a frame a stalled device never took is dropped, not
    // left to run to its write deadline.
    ~Requests();
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;

    // Sends `msg` to `addr` and waits until `until` at the latest for the
    // reply with code `answer` (other replies are passed over), or, without
    // one, for the frame to go out. The limit covers the write too: it is
    // the frame's own deadline on the link.
    // `written` hears once whether the frame went out ("") or why not, as
    // soon as that is known: before the reply and any damaged frame after it.
    using Written = std::function<void(const std::string& error)>;
    Exchange exchange(const Bytes& msg, std::uint8_t addr, std::optional<std::uint8_t> answer, const Written& written,
                      std::chrono::steady_clock::time_point until);

    // Waits until `until` with nothing asked: damaged frames are heard of,
    // late replies dropped. The cause, when the device went away meanwhile.
    std::optional<std::string> idle(std::chrono::steady_clock::time_point until);

private:
    // Counts a frame's outcome off; true when it belongs to the latest frame.
    bool resolved();

    serial::PortHandle port_;
    Damaged damaged_;
    std::shared_ptr<EngineEvents> events_ = std::make_shared<EngineEvents>();
    std::unique_ptr<LinkEngine> engine_;
    // Frames handed to the engine whose Sent or SendFailed has not come: the
    // engine reports them in order, so an earlier request's late outcome is
    // told from the current one's.
    unsigned unresolved_ = 0;
};

}  // namespace tarnlink::cli
