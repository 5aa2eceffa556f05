/*
 * Runs a request-and-reply loop against one port: wait for the due time, send a temperature
 * request, wait for its outcome, then print and journal it. The port can be lost in either wait,
 * and both paths leave the loop through goneCause. That stays empty when the stop flag was already
 * set, so after the loop it tells a lost device from a wanted end. The inner block destroys the
 * Requests object before the link's last journal entry is written.
 */
#include "tarnlink-cli/sample.h"

#include <cstdio>
#include <optional>

#include "panel_text/journal_reply.h"
#include "slip/packet.h"
#include "tarnlink-cli/requests.h"

namespace tarnlink::cli {
namespace {

using Steady = std::chrono::steady_clock;

std::string seconds(std::chrono::milliseconds d) {
    char text[32];
    // %g drops trailing zeros: 2000 ms gives "2 s", 1500 ms gives "1.5 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(d.count()) / 1000.0);
    return text;
}

}  // namespace

int sampleTemperature(const serial::PortHandle& port, Printer& out, const Sampling& sampling,
                      const std::atomic<bool>& stopped, const JournalTo& to) {
    journal::Journal off;
    // Without a journal from the caller the local one stands in, so the calls below need no null
    // check.
    journal::Journal& j = to.journal ? *to.journal : off;
    const std::string& path = port->path();
    unsigned long readings = 0;
    std::optional<std::string> goneCause;  // the device went away
    {
        // Damaged frames are journaled wherever they turn up, as `temp` does.
        Requests requests(port,
                          [&](const Bytes& frame) { j.link(to.device, journal::LinkEvent::DamagedFrame, {}, frame); });
        const Bytes msg{CMD_TEMPERATURE};
        unsigned long sent = 0;
        Steady::time_point due = Steady::now();
        while (sampling.count == 0 || sent < sampling.count) {
            // A close by the signal's waiter ends the wait as a loss.
            if (std::optional<std::string> lost = requests.idle(due)) {
                if (!stopped.load()) goneCause = std::move(lost);
                break;
            }
            // Counted before the outcome is known: with a count of 3 and one timeout, the loop
            // ends after two readings.
            ++sent;
            // Wall clock, as x.at is, so the two can be subtracted; due times and timeouts use the
            // steady clock, which a clock change does not move.
            const auto sentAt = std::chrono::system_clock::now();
            // Recorded once the write is done: a request the device never took says why.
            Exchange x = requests.exchange(
                msg, ADDR_CMD, CMD_TEMPERATURE,
                [&](const std::string& error) { j.sent(to.device, "temp", packetOf(pack(msg, ADDR_CMD)), error); },
                Steady::now() + sampling.timeout);
            if (x.end == Exchange::End::Gone) {
                if (!stopped.load()) goneCause = std::move(x.cause);
                break;
            }
            if (x.end == Exchange::End::NotTaken) {
                errorLine(path + ": the device took no data within " + seconds(sampling.timeout));
                j.link(to.device, journal::LinkEvent::WriteTimedOut, serial::writeTimedOut().text);
            } else if (x.end == Exchange::End::NoReply) {
                errorLine(path + ": no reply within " + seconds(sampling.timeout));
            } else {
                const std::time_t at = std::chrono::system_clock::to_time_t(x.at);
                // The wall clock may be set back between request and reply, so a negative duration
                // is recorded as 0.
                j.reply(to.device,
                        journalReply(x.msg, x.frame, at,
                                     std::max(std::chrono::duration_cast<std::chrono::milliseconds>(x.at - sentAt),
                                              std::chrono::milliseconds(0))),
                        x.at);
                out.reply(path, x.msg, at);
                ++readings;
            }
            // The next request on the interval's grid, never two at once
            // after a long wait.
            const Steady::time_point now = Steady::now();
            due += sampling.every;
            // Skips the due times already passed, keeping the grid. With an interval of 2000 ms, a
            // due time of 2000 and now at 5000, 3000 / 2000 gives 1, so due grows by 2000 + 2000
            // to 6000. The interval is a divisor here and must not be zero.
            if (due <= now) due += (now - due) / sampling.every * sampling.every + sampling.every;
        }
    }
    if (goneCause) {
        out.failure(path, "temp", "gone", {path + ": the device went away: " + *goneCause});
        j.link(to.device, journal::LinkEvent::Lost, *goneCause);
        return EXIT_GONE;
    }
    j.link(to.device, journal::LinkEvent::Disconnected, "tarnlink-cli is done");
    // A requested stop succeeds even before the first reading.
    if (stopped.load()) return EXIT_OK;
    return readings > 0 ? EXIT_OK : EXIT_NO_REPLY;
}

}  // namespace tarnlink::cli
