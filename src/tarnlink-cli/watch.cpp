/*
 * Turns the link engine's events into printed lines: the engine reports into a shared
 * EngineEvents, and the loop takes one event at a time until a Lost event decides the exit status.
 */
#include "tarnlink-cli/watch.h"

#include "serial/device.h"
#include "slip/packet.h"
#include "tarnlink-cli/args.h"
#include "tarnlink-cli/engine_events.h"

namespace tarnlink::cli {

int watch(const serial::PortHandle& port, Printer& out, bool keepalive, const std::atomic<bool>& stopped,
          WatchTiming timing) {
    const std::string path = port->path();
    auto events = std::make_shared<EngineEvents>();
    const std::unique_ptr<LinkEngine> engine = startEngine(port, timing, events);
    // Every event ends in Lost at the latest: a hang-up, or the close of
    // the port by the signal's waiter.
    for (;;) {
        EngineEvent e = events->next();
        if (e.kind == EngineEvent::Kind::Lost) {
            if (stopped.load()) return EXIT_OK;
            out.failure(path, "watch", "gone", {path + ": the device went away: " + e.cause});
            return EXIT_GONE;
        }
        // A hang-up or a closed port is passed over here, since the Lost event that follows ends
        // the loop and reports it if need be.
        if (e.kind == EngineEvent::Kind::SendFailed && !e.result.ok() && !serial::isHangup(e.result, false) &&
            e.result.status.err != serial::ERR_CLOSED) {
            const char* what = !e.msg.empty() && e.msg[0] == CMD_KEEP_ALIVE ? "keep-alive" : "clock-set";
            errorLine(path + ": " + what + " not sent: " + e.result.status.text);
        }
        if (e.kind != EngineEvent::Kind::Reply) continue;
        const Bytes& msg = e.msg;
        // The empty check comes first because msg[0] is read next. Replies for which replyName has
        // no name are dropped too.
        if (msg.empty() || (msg[0] == CMD_KEEP_ALIVE && !keepalive) || replyName(msg).empty()) continue;
        out.reply(path, msg, std::chrono::system_clock::to_time_t(e.at));
    }
}

}  // namespace tarnlink::cli
