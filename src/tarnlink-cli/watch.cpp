#include "tarnlink-cli/watch.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "serial/device.h"
#include "slip/packet.h"
#include "tarnlink-cli/args.h"
#include "tarnlink-cli/replies.h"

namespace tarnlink::cli {
namespace {

// Sends the keep-alive every keepAlive and the clock-set every clockSync, both
// at once first, until stopped. A failed write is reported unless the port
// was closed on purpose; a hang-up also ends the reader, which reports it.
void sender(std::stop_token stop, const serial::PortHandle& port, WatchTiming timing) {
    std::mutex m;
    std::condition_variable_any cv;
    auto nextKeepAlive = std::chrono::steady_clock::now();
    auto nextClock = nextKeepAlive;
    std::unique_lock lock(m);
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        auto send = [&](const Bytes& msg, std::uint8_t addr, const char* what) {
            const serial::IoResult r = port->write(pack(msg, addr));
            if (!r.ok() && port->isOpen() && !serial::isHangup(r, false))
                errorLine(port->path() + ": " + what + " not sent: " + r.status.text);
        };
        if (now >= nextKeepAlive) {
            send(Bytes{CMD_KEEP_ALIVE}, ADDR_CMD, "keep-alive");
            nextKeepAlive = now + timing.keepAlive;
        }
        if (now >= nextClock) {
            // The time is taken when the message is built, right before it goes out.
            send(clockSetMsg(std::time(nullptr)), ADDR_CLOCK, "clock-set");
            nextClock = now + timing.clockSync;
        }
        cv.wait_until(lock, stop, std::min(nextKeepAlive, nextClock), [] { return false; });
    }
}

}  // namespace

int watch(const serial::PortHandle& port, Printer& out, bool keepalive, const std::atomic<bool>& stopped,
          WatchTiming timing) {
    int status = EXIT_OK;
    {
        std::jthread sending(sender, std::cref(port), timing);
        ReplyReader replies(port);
        for (;;) {
            Received got = replies.next();
            if (!got.msg) {
                if (!stopped.load()) {
                    status = EXIT_GONE;
                    errorLine(port->path() + ": the device went away: " +
                              (got.end.ok() ? std::string("the device hung up") : got.end.status.text));
                }
                break;
            }
            const Bytes& msg = *got.msg;
            if (msg.empty() || (msg[0] == CMD_KEEP_ALIVE && !keepalive) || replyName(msg).empty()) continue;
            out.reply(port->path(), msg, std::time(nullptr));
        }
        // Before the sender is joined: the close wakes it from a write that a
        // device taking nothing would never finish.
        port->close();
    }
    return status;
}

}  // namespace tarnlink::cli
