/*
 * Turns a device reply into the record the journal keeps. journalReply reads the code from the
 * message's first byte, names it, splits the panel text into rows and adds the values behind a
 * temperature or log reply. The rows and the JSON events both come from logEvents, so they list
 * the same events in the same order. packetOf unpacks a SLIP frame into the packet form that
 * journalReply stores beside the message.
 */
#include "panel_text/journal_reply.h"

#include <cstdio>

#include "base/local_clock.h"

#include "panel_text/panel.h"
#include "slip/commands.h"
#include "slip/packet.h"

namespace tarnlink {

std::string commandNameOf(std::uint8_t code) {
    if (const DeviceCommand* c = findCommand(code)) return c->cliName;
    // The two the link sends on its own, outside the table of commands.
    if (code == CMD_KEEP_ALIVE) return "keepalive";
    // The code is the first byte of a clock-set message, so one built for time 0 serves to read
    // it.
    if (code == clockSetMsg(0).front()) return "set-clock";
    return "";
}

std::string isoLocalTime(std::time_t t) {
    std::tm tm{};
    localTime(t, tm);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    // ISO 8601's extended offset, +hh:mm (strftime's %z is not that on every system).
    const long off = utcOffsetOf(t, tm);
    // The sign is printed apart, so the division needs the magnitude: -12600 seconds gives '-', 3
    // hours and 1800 / 60 = 30 minutes, "-03:30".
    const long offAbs = off < 0 ? -off : off;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', offAbs / 3600, offAbs % 3600 / 60);
    return std::string(text, n) + zone;
}

nlohmann::json logEventsJson(std::span<const std::uint8_t> payload) {
    nlohmann::json events = nlohmann::json::array();
    for (const logType& e : logEvents(payload)) {
        // shown carries logLine's stamp, one calendar month earlier than time, so the two differ
        // for the same ts.
        events.push_back({{"ts", e.ts},
                          {"time", isoLocalTime(static_cast<std::time_t>(e.ts))},
                          {"shown", logLine(e)},
                          {"event", eventName(e.value)},
                          {"value", e.value}});
    }
    return events;
}

std::vector<std::string> panelRows(std::span<const std::uint8_t> msg, std::time_t at) {
    std::vector<std::string> rows;
    const std::optional<PanelText> panel = replyPanel(msg, at);
    if (!panel) return rows;
    std::size_t start = 0;
    // A one-line status arrives padded to twelve rows and splits into twelve pieces, eleven of
    // them empty, which are dropped from the end afterwards. A blank row between filled ones
    // stays.
    for (;;) {
        const std::size_t end = panel->find('\n', start);
        rows.push_back(panel->substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

journal::Reply journalReply(std::span<const std::uint8_t> msg, std::span<const std::uint8_t> packet, std::time_t at,
                            std::optional<std::chrono::milliseconds> afterCommand) {
    journal::Reply r;
    r.code = msg.empty() ? 0 : msg[0];
    r.name = msg.empty() ? "" : commandNameOf(r.code);
    r.frame.assign(packet.begin(), packet.end());
    r.lines = panelRows(msg, at);
    // subspan(1) needs at least one byte, so an empty message is passed on as its own empty
    // payload.
    const std::span<const std::uint8_t> payload = msg.empty() ? msg : msg.subspan(1);
    if (r.code == CMD_TEMPERATURE) {
        // Set even when celsiusOf gives nothing, so a reading shown as "--" is still recorded as a
        // temperature reply.
        r.temperature = true;
        r.celsius = celsiusOf(payload);
    } else if (r.code == CMD_LOG) {
        r.events = logEventsJson(payload);
    }
    r.afterCommand = afterCommand;
    return r;
}

Bytes packetOf(std::span<const std::uint8_t> slipFrame) {
    // A state of its own for each call keeps bytes of one frame out of the next.
    _sdstate state;
    slipAppend(state, slipFrame);
    return slipDec(state);
}

}  // namespace tarnlink
