#include "tarnlink-cli/command.h"

#include <cstdio>

#include "serial/device.h"
#include "slip/commands.h"
#include "slip/packet.h"
#include "tarnlink-cli/deadline.h"
#include "tarnlink-cli/replies.h"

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

// How a read or write that ended the wait came to fail.
Outcome ended(const serial::IoResult& r, const Deadline& deadline, std::chrono::milliseconds limit,
              const char* what) {
    Outcome o;
    o.at = std::time(nullptr);
    if (deadline.expired()) {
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

Outcome runCommand(const serial::PortHandle& port, Command command, std::chrono::milliseconds limit) {
    Outcome o;
    {
        Deadline deadline(port, limit);
        const std::uint8_t addr = command == Command::SetClock ? ADDR_CLOCK : ADDR_CMD;
        const serial::IoResult w = port->write(pack(commandMessage(command, std::time(nullptr)), addr));
        if (!w.ok()) {
            o = ended(w, deadline, limit, "the device took no data");
        } else if (command != Command::SetClock) {
            ReplyReader replies(port);
            Received got = replies.awaitCode(codeOf(command));
            if (got.msg) {
                o.reply = std::move(got.msg);
                o.at = std::time(nullptr);
            } else {
                o = ended(got.end, deadline, limit, "no reply");
            }
        }
    }
    port->close();
    return o;
}

}  // namespace tarnlink::cli
