#include "link/workers.h"

#include <array>
#include <condition_variable>
#include <mutex>

#include "slip/packet.h"
#include "link/send.h"
#include "sink/line_sink.h"

namespace tarnlink {
namespace {

// Sleeps for d unless a stop is requested; returns false when stopping.
bool pause(const std::stop_token& stop, std::chrono::milliseconds d) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

std::string hangupCause(const serial::IoResult& r) {
    return r.ok() ? std::string(serial::HANGUP_TEXT) : r.status.text;
}

}  // namespace

void keepAlive(std::stop_token stop, ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing) {
    const Bytes msg{CMD_KEEP_ALIVE};
    serial::PortHandle reported;
    // Sleeps while not connected; the first message goes out as soon as a
    // port is connected.
    // A new connection ends the sleep, so every connection gets its first
    // keep-alive at once.
    std::uint64_t seen = 0;
    do {
        if (!cs.connected.wait(stop)) return;
        seen = cs.connected.connections();
        sendReporting(cs, msg, ADDR_CMD, *sink, reported);
    } while (cs.connected.sleepUnlessReconnected(stop, timing.keepAlive, seen));
}

void clockSync(std::stop_token stop, ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing) {
    serial::PortHandle reported;
    // As keepAlive: a device that has just come back (often after losing
    // power) has a wrong clock, so every connection sets it at once.
    std::uint64_t seen = 0;
    do {
        if (!cs.connected.wait(stop)) return;
        seen = cs.connected.connections();
        // The time is taken when the message is built, right before it goes out.
        sendReporting(cs, clockSetMsg(std::time(nullptr)), ADDR_CLOCK, *sink, reported);
    } while (cs.connected.sleepUnlessReconnected(stop, timing.clockSync, seen));
}

// Sends one message, called only while connected. A failure is printed like
// any failed write, except the closed-port failure: the port was open when
// the flag was read, so a disconnect closed it under this write, and the
// user needs no line about the port they just closed. A write that shows the
// device is gone is reported once per handle.
void sendReporting(ConnectionState& cs, const Bytes& msg, std::uint8_t addr, WorkerSink& sink,
                   serial::PortHandle& reported) {
    serial::PortHandle port = cs.ser.get();
    serial::IoResult r = transmit(msg, addr, cs.ser);
    sink.sent(msg, addr, r);
    if (!r.ok() && r.status.err != serial::ERR_CLOSED) sink.writeFailed(msg, r);
    if (isHangup(r, false) && port && port != reported) {
        reported = port;
        sink.portLost(port, hangupCause(r));
    }
}

void WorkerSink::writeFailed(const Bytes&, const serial::IoResult& r) { outLine(r.status.text); }

void flashIndicator(const std::shared_ptr<WorkerSink>& sink, std::chrono::milliseconds length) {
    sink->flash(length);
}

void dispatch(const Bytes& msg, const std::shared_ptr<WorkerSink>& sink, Timing timing) {
    if (msg.empty()) return;
    if (msg[0] == CMD_KEEP_ALIVE) {
        flashIndicator(sink, timing.flash);
    } else if (std::optional<PanelText> text = replyPanel(msg)) {
        sink->showText(std::move(*text));
    }
}

void receiver(std::stop_token stop, ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing) {
    _sdstate state;
    std::array<std::uint8_t, READ_SIZE> rx{};
    serial::PortHandle reported;
    // Sleeps while not connected; while connected, one read and a pause per pass.
    do {
        if (!cs.connected.wait(stop)) return;
        // Looked up afresh every pass, so a reconnect needs no restart.
        serial::PortHandle port = cs.ser.get();
        if (port) {
            serial::IoResult r = port->read(rx);
            if (r.ok() && r.count > 0) {
                slipAppend(state, std::span<const std::uint8_t>(rx.data(), r.count));
                // Every frame the bytes completed: a second reply in the same
                // burst would otherwise wait for the device's next bytes,
                // which a quiet device may never send. slipDec cannot tell an
                // empty frame from none; a call that consumed nothing found none.
                for (;;) {
                    const std::size_t before = state.buf.size();
                    const Bytes frame = slipDec(state);
                    if (state.buf.size() == before) break;
                    Bytes msg = unpack(frame);
                    sink->received(frame, msg);
                    dispatch(msg, sink, timing);
                }
            } else if (isHangup(r, true) && port != reported) {
                reported = port;
                sink->portLost(port, hangupCause(r));
            }
        }
    } while (pause(stop, timing.pause));
}

std::vector<std::jthread> startWorkers(ConnectionState& cs, std::shared_ptr<WorkerSink> sink, Timing timing) {
    std::vector<std::jthread> threads;
    threads.emplace_back(keepAlive, std::ref(cs), sink, timing);
    threads.emplace_back(clockSync, std::ref(cs), sink, timing);
    threads.emplace_back(receiver, std::ref(cs), sink, timing);
    return threads;
}

}  // namespace tarnlink
