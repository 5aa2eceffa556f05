// The three workers: keepAlive, clockSync and receiver, plus the indicator
// flash. They read the shared connection state, sleep while no port is
// connected, and hand everything they have to say to their front end through
// a WorkerSink (the window queues it for the GUI thread); tarnlink-cli's
// watch runs the same keepAlive and clockSync.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "serial/device.h"
#include "slip/slip.h"
#include "link/port_slot.h"
#include "utils/panel.h"

namespace tarnlink {

using namespace std::chrono_literals;

struct Timing {
    std::chrono::milliseconds keepAlive = 3s;
    std::chrono::milliseconds clockSync = 300s;
    std::chrono::milliseconds pause = 50ms;  // receiver pause after every pass
    std::chrono::milliseconds flash = 300ms;
};

// Where the workers send what the user should see. Called on worker threads;
// an implementation queues each change for the GUI thread, in call order.
class WorkerSink {
public:
    virtual ~WorkerSink() = default;
    virtual void showText(PanelText text) = 0;  // gridText
    // btnAct: the filled radio icon now and the empty one after `length`,
    // each flash on its own timer, never cancelling or extending another.
    virtual void flash(std::chrono::milliseconds length) = 0;
    // The port stopped answering (hang-up, end of data, EIO or ENXIO).
    virtual void portLost(serial::PortHandle port, std::string cause) = 0;
    // A keep-alive or clock-set (msg) that did not go out, except one a close
    // cut short. The window prints the failure's text on standard output.
    virtual void writeFailed(const Bytes& msg, const serial::IoResult& r);
    // Every keep-alive and clock-set written, with its result.
    virtual void sent(const Bytes& /*msg*/, std::uint8_t /*addr*/, const serial::IoResult& /*r*/) {}
    // Every frame decoded, before it is acted on, with its message (the
    // one-byte 00 for a rejected packet).
    virtual void received(const Bytes& /*frame*/, const Bytes& /*msg*/) {}
};

constexpr std::size_t READ_SIZE = 64;

void keepAlive(std::stop_token stop, ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing);
void clockSync(std::stop_token stop, ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing);
void receiver(std::stop_token stop, ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing);

// Sends msg for a worker while connected, telling the sink: every write to
// `sent`, a failure other than the close's to `writeFailed`, and a hang-up to
// `portLost` once per handle (`reported` remembers the last one reported).
void sendReporting(ConnectionState& cs, const Bytes& msg, std::uint8_t addr, WorkerSink& sink,
                   serial::PortHandle& reported);

// Lights the indicator for `length` (300 ms).
void flashIndicator(const std::shared_ptr<WorkerSink>& sink, std::chrono::milliseconds length);

// Acts on one received message: panel texts and flashes.
void dispatch(const Bytes& msg, const std::shared_ptr<WorkerSink>& sink, Timing timing);

// Starts keepAlive, clockSync and receiver, in this order.
std::vector<std::jthread> startWorkers(ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing = {});

using serial::isHangup;

}  // namespace tarnlink
