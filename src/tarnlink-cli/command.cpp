#include "tarnlink-cli/command.h"

#include <cstdio>

#include "serial/device.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "tarnlink-cli/deadline.h"
#include "tarnlink-cli/replies.h"
#include "utils/journal_reply.h"

namespace tarnlink::cli {
namespace {

std::uint8_t codeOf(Command command) {
    const DeviceCommand* c = findCommand(std::string_view(commandName(command)));
    return c ? c->code : CMD_KEEP_ALIVE;
}

std::string seconds(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

// How a read or write that ended the wait came to fail. A write that timed
// out ran to the command's own limit: the device is there but took no data.
Outcome ended(const serial::IoResult& r, const Deadline& deadline, std::chrono::milliseconds limit,
              const char* what) {
    Outcome o;
    o.at = std::time(nullptr);
    if (deadline.expired() || r.status.err == serial::writeTimedOut().err) {
        o.status = EXIT_NO_REPLY;
        o.cause = std::string(what) + " within " + seconds(limit);
    } else {
        o.status = EXIT_GONE;
        o.cause = r.ok() ? std::string(serial::HANGUP_TEXT) : r.status.text;
    }
    return o;
}

}  // namespace

Bytes commandMessage(Command command, std::time_t now) {
    if (command == Command::SetClock) return clockSetMsg(now);
    return Bytes{codeOf(command)};
}

Outcome runCommand(const serial::PortHandle& port, Command command, std::chrono::milliseconds limit,
                   const JournalTo& to) {
    journal::Journal off;
    journal::Journal& j = to.journal ? *to.journal : off;
    Outcome o;
    {
        // The limit covers the whole command, the write too.
        const serial::Clock::time_point until = serial::Clock::now() + limit;
        Deadline deadline(port, limit);
        const std::uint8_t addr = command == Command::SetClock ? ADDR_CLOCK : ADDR_CMD;
        const std::time_t now = std::time(nullptr);
        const Bytes frame = pack(commandMessage(command, now), addr);
        const auto sentAt = std::chrono::steady_clock::now();
        const serial::IoResult w = port->write(frame, until);
        // Recorded once the write is done: a command the device never took says why.
        j.sent(to.device, commandName(command), packetOf(frame), w.ok() ? "" : w.status.text);
        if (!w.ok()) {
            o = ended(w, deadline, limit, "the device took no data");
            j.link(to.device, o.status == EXIT_GONE ? journal::LinkEvent::Lost : journal::LinkEvent::WriteTimedOut,
                   o.cause);
        } else if (command == Command::SetClock) {
            o.at = now;  // the time the device was given
        } else {
            ReplyReader replies(port);
            const std::uint8_t code = codeOf(command);
            for (;;) {
                Received got = replies.next();
                if (!got.msg) {
                    o = ended(got.end, deadline, limit, "no reply");
                    if (o.status == EXIT_GONE) j.link(to.device, journal::LinkEvent::Lost, o.cause);
                    break;
                }
                if (got.msg->size() == 1 && got.msg->front() == 0) {
                    j.link(to.device, journal::LinkEvent::DamagedFrame, {}, got.packet);
                    continue;
                }
                if (got.msg->empty() || got.msg->front() != code) continue;
                o.at = std::time(nullptr);
                j.reply(to.device,
                        journalReply(*got.msg, got.packet, o.at,
                                     std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - sentAt)));
                o.reply = std::move(got.msg);
                break;
            }
        }
    }
    port->close();
    if (o.status != EXIT_GONE) j.link(to.device, journal::LinkEvent::Disconnected, "tarnlink-cli is done");
    return o;
}

}  // namespace tarnlink::cli
