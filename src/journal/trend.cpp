#include "journal/trend.h"

#include <cstdio>

#include "journal/text.h"

namespace tarnlink::journal {
namespace {

std::optional<std::string> stringAt(const nlohmann::json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<MarkerKind> markerOf(const nlohmann::json& record) {
    const std::optional<std::string> kind = stringAt(record, "kind");
    if (kind == KIND_SENT) {
        // A command whose write failed never reached the device.
        if (const auto error = record.find("error"); error != record.end() && !error->is_null()) return std::nullopt;
        const std::optional<std::string> command = stringAt(record, "command");
        if (command == "reset") return MarkerKind::ResetTest;
        if (command == "power") return MarkerKind::PowerTest;
    } else if (kind == KIND_LINK) {
        const std::optional<std::string> event = stringAt(record, "event");
        if (event == linkEventName(LinkEvent::Lost)) return MarkerKind::Lost;
        if (event == linkEventName(LinkEvent::Reconnected)) return MarkerKind::Returned;
    }
    return std::nullopt;
}

// A temperature reply's reading; other records have none. A reply carries
// "celsius" only when it answers the temperature command.
std::optional<Reading> readingOf(const nlohmann::json& record, Clock::time_point at) {
    if (stringAt(record, "kind") != KIND_REPLY) return std::nullopt;
    const auto c = record.find("celsius");
    if (c == record.end() || !(c->is_number() || c->is_null())) return std::nullopt;
    Reading r{at, std::nullopt, stringAt(record, "port").value_or(""), stringAt(record, "serial")};
    if (c->is_number()) r.celsius = c->get<double>();
    return r;
}

std::string degrees(double celsius) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", celsius);
    return buf;
}

}  // namespace

Trend readTrend(const std::filesystem::path& folder, const Filter& filter) {
    Filter f = filter;
    f.kinds = {KIND_REPLY, KIND_SENT, KIND_LINK};
    // Most records are other commands and replies: parse only lines that
    // name a temperature or a marker's command or event.
    f.skim = true;
    f.skimFor = {"\"celsius\"", "\"reset\"", "\"power\"", "\"lost\"", "\"reconnected\""};
    Trend trend;
    trend.damaged = readJournal(folder, f, [&](const Entry& e) {
                        if (std::optional<Reading> r = readingOf(e.record, e.time)) {
                            trend.readings.push_back(std::move(*r));
                        } else if (const std::optional<MarkerKind> m = markerOf(e.record)) {
                            trend.markers.push_back({e.time, *m});
                        }
                    }).damaged;
    return trend;
}

std::optional<Device> lastDevice(const std::filesystem::path& folder) {
    // Days before the span are not even opened, so the usual case (a
    // device used today or yesterday) reads little.
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> spans[] = {now - std::chrono::days(1), now - std::chrono::days(30),
                                                      std::nullopt};
    for (const std::optional<Clock::time_point>& since : spans) {
        Filter f;
        f.since = since;
        f.kinds = {KIND_REPLY, KIND_LINK};
        f.skim = true;
        std::optional<Device> last;
        readJournal(folder, f, [&](const Entry& e) {
            if (const std::optional<std::string> port = stringAt(e.record, "port"))
                last = Device{*port, stringAt(e.record, "serial")};
        });
        if (last) return last;
    }
    return std::nullopt;
}

std::string trendCsvHeader() { return "time,celsius,port,serial\r\n"; }

std::string trendCsvRow(const Reading& r) {
    return csvField(recordTime(r.time)) + "," + (r.celsius ? degrees(*r.celsius) : std::string()) + "," +
           csvField(r.port) + "," + csvField(r.serial.value_or("")) + "\r\n";
}

std::string trendJsonLine(const Reading& r) {
    Json j = Json::object();
    j["time"] = recordTime(r.time);
    j["celsius"] = r.celsius ? Json(*r.celsius) : Json(nullptr);
    j["port"] = validUtf8(r.port);
    j["serial"] = r.serial ? Json(validUtf8(*r.serial)) : Json(nullptr);
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tarnlink::journal
