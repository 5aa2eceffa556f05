/*
 * Sends one request to the device and turns the way it ended into an exit status, a cause and
 * journal records. commandMessage builds the bytes; runCommand passes them to a Requests object
 * with the address, the reply code to wait for and a deadline, then maps the Exchange it gets back
 * onto an Outcome. Without a journal from the caller, the records go to a default-constructed one,
 * so no step has to test for it.
 */
#include "tarnlink-cli/command.h"

#include <cstdio>

#include "panel_text/journal_reply.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "tarnlink-cli/requests.h"

namespace tarnlink::cli {
namespace {

// %g drops trailing zeros: 2000 ms reads "2 s" and 1500 ms "1.5 s".
std::string seconds(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

}  // namespace

Bytes commandMessage(const Options& command, std::time_t now) {
    // A missing table row counts as set-clock, so the line below can rely on deviceCommand.
    // runCommand repeats this test and must stay in step with it.
    if (command.command == Command::SetClock || !command.deviceCommand) return clockSetMsg(now);
    return Bytes{command.deviceCommand->code};
}

Outcome runCommand(const serial::PortHandle& port, const Options& command, std::chrono::milliseconds limit,
                   const JournalTo& to) {
    journal::Journal off;
    journal::Journal& j = to.journal ? *to.journal : off;
    Outcome o;
    {
        // The limit covers the whole command, the write too.
        const auto until = std::chrono::steady_clock::now() + limit;
        Requests requests(port,
                          [&](const Bytes& frame) { j.link(to.device, journal::LinkEvent::DamagedFrame, {}, frame); });
        const bool setsClock = command.command == Command::SetClock || !command.deviceCommand;
        const std::uint8_t addr = setsClock ? ADDR_CLOCK : ADDR_CMD;
        const std::time_t now = std::time(nullptr);
        const Bytes msg = commandMessage(command, now);
        const std::optional<std::uint8_t> answer =
            setsClock ? std::nullopt : std::optional<std::uint8_t>(command.deviceCommand->code);
        const auto sentAt = std::chrono::system_clock::now();
        // Recorded once the write is done: a command the device never took says why.
        Exchange x = requests.exchange(
            msg, addr, answer,
            [&](const std::string& error) {
                j.sent(to.device, commandName(command), packetOf(pack(msg, addr)), error);
            },
            until);
        o.at = std::chrono::system_clock::to_time_t(x.at);
        switch (x.end) {
        case Exchange::End::Answered:
            // Both times are wall-clock times, so a clock set back during the wait would give a
            // negative duration; it is recorded as 0 ms.
            j.reply(to.device,
                    journalReply(x.msg, x.frame, o.at,
                                 std::max(std::chrono::duration_cast<std::chrono::milliseconds>(x.at - sentAt),
                                          std::chrono::milliseconds(0))),
                    x.at);
            // Moved only now, because the journal record above still reads x.msg.
            o.reply = std::move(x.msg);
            break;
        case Exchange::End::Taken: o.at = now; break;  // the time the device was given
        case Exchange::End::NotTaken:
            o.status = EXIT_NO_REPLY;
            o.cause = "the device took no data within " + seconds(limit);
            j.link(to.device, journal::LinkEvent::WriteTimedOut, o.cause);
            break;
        case Exchange::End::NoReply:
            o.status = EXIT_NO_REPLY;
            o.cause = "no reply within " + seconds(limit);
            break;
        case Exchange::End::Gone:
            o.status = EXIT_GONE;
            o.cause = x.cause;
            j.link(to.device, journal::LinkEvent::Lost, o.cause);
            break;
        }
    }
    // The block has ended, so requests is already destroyed here. A lost device has its Lost
    // record and gets no Disconnected one as well.
    if (o.status != EXIT_GONE) j.link(to.device, journal::LinkEvent::Disconnected, "tarnlink-cli is done");
    return o;
}

}  // namespace tarnlink::cli
