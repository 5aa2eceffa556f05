/*
 * Builds the journal's JSON records and turns them into stored lines. The record builders start
 * from the same head, which sets time, origin, device and kind, and then add the fields of their
 * own kind. Json is an ordered object, so the order of the assignments is the order of the keys in
 * the file. No state is kept between calls; a finished record goes to lineOf to become text.
 */
#include "journal/record.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace tarnlink::journal {
namespace {

struct Named {
    LinkEvent event;
    const char* name;
};

// linkEventName and linkEventFrom both search this table. An event without a row would be stored
// as "" and could not be read back, so a new LinkEvent needs a row here.
constexpr Named LINK_EVENTS[] = {
    {LinkEvent::Connected, "connected"},
    {LinkEvent::Disconnected, "disconnected"},
    {LinkEvent::Lost, "lost"},
    {LinkEvent::Waiting, "waiting"},
    {LinkEvent::Reconnected, "reconnected"},
    {LinkEvent::WriteTimedOut, "write-timed-out"},
    {LinkEvent::DamagedFrame, "damaged-frame"},
    {LinkEvent::OpenFailed, "open-failed"},
    {LinkEvent::Silent, "silent"},
    {LinkEvent::Answering, "answering"},
};

// Without a device, "port" and "serial" are still written, as null, so readers find both keys in
// every record. Only "run" can be absent.
Json head(const Source& source, Clock::time_point at, const std::optional<Device>& device, const char* kind) {
    Json j = Json::object();
    j["time"] = recordTime(at);
    j["program"] = source.program;
    j["pid"] = source.pid;
    if (!source.run.empty()) j["run"] = source.run;
    if (device) {
        j["port"] = validUtf8(device->port);
        j["serial"] = device->serial ? Json(validUtf8(*device->serial)) : Json(nullptr);
    } else {
        j["port"] = nullptr;
        j["serial"] = nullptr;
    }
    j["kind"] = kind;
    return j;
}

}  // namespace

const char* linkEventName(LinkEvent event) {
    for (const Named& n : LINK_EVENTS)
        if (n.event == event) return n.name;
    return "";
}

std::optional<LinkEvent> linkEventFrom(std::string_view name) {
    for (const Named& n : LINK_EVENTS)
        if (name == n.name) return n.event;
    return std::nullopt;
}

Json sentRecord(const Source& source, Clock::time_point at, const Device& device, std::string_view command,
                std::span<const std::uint8_t> frame, std::string_view error) {
    Json j = head(source, at, device, KIND_SENT);
    j["command"] = validUtf8(command);
    j["frame"] = hexOf(frame);
    if (!error.empty()) j["error"] = validUtf8(error);
    return j;
}

Json replyRecord(const Source& source, Clock::time_point at, const Device& device, const Reply& reply) {
    Json j = head(source, at, device, KIND_REPLY);
    j["code"] = reply.code;
    j["name"] = validUtf8(reply.name);
    j["frame"] = hexOf(reply.frame);
    Json lines = Json::array();
    for (const std::string& line : reply.lines) lines.push_back(validUtf8(line));
    j["lines"] = std::move(lines);
    // `temperature` decides whether the key exists and `celsius` whether it holds a number or
    // null.
    if (reply.temperature) j["celsius"] = reply.celsius ? Json(*reply.celsius) : Json(nullptr);
    if (reply.events) j["events"] = *reply.events;
    j["after_ms"] = reply.afterCommand ? Json(reply.afterCommand->count()) : Json(nullptr);
    return j;
}

Json linkRecord(const Source& source, Clock::time_point at, const Device& device, LinkEvent event,
                std::string_view cause, std::span<const std::uint8_t> frame) {
    Json j = head(source, at, device, KIND_LINK);
    j["event"] = linkEventName(event);
    j["cause"] = cause.empty() ? Json(nullptr) : Json(validUtf8(cause));
    // A frame passed with another event is dropped.
    if (event == LinkEvent::DamagedFrame) j["frame"] = hexOf(frame);
    return j;
}

Json lostRecord(const Source& source, Clock::time_point at, std::uint64_t count) {
    Json j = head(source, at, std::nullopt, KIND_JOURNAL);
    j["event"] = "lost";
    j["count"] = count;
    return j;
}

std::string lineOf(const Json& record) {
    // Indent -1 keeps the JSON on one line, and dump escapes line breaks inside strings, so the
    // one added below is the record's only one.
    std::string line = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

}  // namespace tarnlink::journal
