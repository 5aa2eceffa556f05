// One connection to the device, on one thread that alone touches the port:
// it opens and configures it, reads and decodes, writes whole frames in
// order from its queue, runs the keep-alive, the clock-set and the sampler
// as timers on its own loop, and closes. It wakes on the port's data, on its
// queue and on its next timer, and sleeps otherwise. The decoder, the write
// queue and the port belong to this connection alone and start fresh with it.
//
// Every call returns at once; what happens is reported as EngineEvents, from
// the link thread, to the `report` function given at the start.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/engine_event.h"
#include "serial/serial.h"
#include "slip/slip.h"

namespace tarnlink {

using namespace std::chrono_literals;

// The engine's periods; zero turns that timer off (a one-shot command of
// tarnlink-cli sends nothing of its own).
struct Timing {
    std::chrono::milliseconds keepAlive = 3s;
    std::chrono::milliseconds clockSync = 300s;
    std::chrono::milliseconds flash = 300ms;      // the sign of activity, per keep-alive answer
    std::chrono::milliseconds silentAfter = 10s;  // no reply for this long while connected is silence
};

// At most this many bytes per read.
constexpr std::size_t READ_SIZE = 64;

class LinkEngine {
public:
    using Report = std::function<void(EngineEvent)>;

    struct Options {
        std::string path;
        Timing timing;
        std::chrono::milliseconds sampling{0};  // the temperature command's interval; zero: off
        std::uint64_t id = 0;                   // stamped on every event
        // A port already open (tarnlink-cli opens its own): the engine takes
        // it over instead of opening `path`.
        serial::PortHandle port;
        // Run on the link thread before the open: waits (bounded) for this
        // process's earlier link on the same port to let go of it.
        std::function<void()> beforeOpen;
    };

    // Starts the link thread, which opens the port at once.
    LinkEngine(Options options, Report report);
    // Asks the thread to close the port (as close()) and to report nothing
    // more; never waits for it.
    ~LinkEngine();
    LinkEngine(const LinkEngine&) = delete;
    LinkEngine& operator=(const LinkEngine&) = delete;

    // Queues `msg` for `addr`. It goes out after what is queued before it,
    // by WRITE_TIMEOUT from now (or by `deadline`: a command with a time
    // limit of its own), or is reported failed.
    void send(Bytes msg, std::uint8_t addr);
    void send(Bytes msg, std::uint8_t addr, std::chrono::steady_clock::time_point deadline);
    // Sampling: off, or a new interval that sends one command now and then
    // one every interval.
    void setSampling(std::chrono::milliseconds every);
    // Writes what is queued (each frame by its own deadline), then closes
    // with a bounded drain and reports Closed. An open under way is closed
    // as soon as it returns.
    void close();

    const std::string& path() const;
    std::uint64_t id() const;

    // Waits at most `bound` for the link thread to end (its port closed or
    // handed to the background close); true when it has. For the end of a
    // program only: no running window waits on a link.
    bool awaitEnd(std::chrono::milliseconds bound) const;
    // The same wait, for another thread, valid after this engine is gone.
    std::function<bool(std::chrono::milliseconds)> endWaiter() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace tarnlink
