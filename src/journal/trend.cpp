/*
 * Turns journal records into temperature readings and markers, and readings into CSV rows or JSON
 * lines. readTrend narrows the caller's filter with trendFilter, then offers each entry to
 * readingOf first and to markerOf only when that finds nothing; the form that returns a Trend
 * collects what the streaming form hands over. lastDevice goes its own way, from the newest day
 * file backwards. Nothing is kept between calls.
 */
#include "journal/trend.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/csv.h"
#include "base/utf8.h"
#include "journal/back_reader.h"
#include "journal/folder.h"

namespace tarnlink::journal {
namespace {

// A missing key and a value of another type both come back as nothing, so callers can compare the
// result with a name without checking first that there is one.
std::optional<std::string> stringAt(const nlohmann::json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

namespace {

std::string degrees(double celsius) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", celsius);
    return buf;
}

}  // namespace

const char* markerName(MarkerKind kind) {
    switch (kind) {
    case MarkerKind::ResetTest: return "reset";
    case MarkerKind::PowerTest: return "power";
    case MarkerKind::Lost: return "lost";
    case MarkerKind::Returned: return "returned";
    }
    return "";
}

// Searches by markerName, so the two stay inverse; a kind left out of this list would have a name
// that is not recognised here.
std::optional<MarkerKind> markerFrom(std::string_view name) {
    for (MarkerKind k : {MarkerKind::ResetTest, MarkerKind::PowerTest, MarkerKind::Lost, MarkerKind::Returned})
        if (name == markerName(k)) return k;
    return std::nullopt;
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

// A reply carries "celsius" only when it answers the temperature command.
std::optional<Reading> readingOf(const nlohmann::json& record, Clock::time_point at) {
    if (stringAt(record, "kind") != KIND_REPLY) return std::nullopt;
    const auto c = record.find("celsius");
    // A null is kept as a reading without a value; a reply that lacks the key is no reading at
    // all.
    if (c == record.end() || !(c->is_number() || c->is_null())) return std::nullopt;
    Reading r{at, std::nullopt, stringAt(record, "port").value_or(""), stringAt(record, "serial")};
    if (c->is_number()) r.celsius = c->get<double>();
    return r;
}

Filter trendFilter(Filter f) {
    f.kinds = {KIND_REPLY, KIND_SENT, KIND_LINK};
    // Most records are other commands and replies: parse only lines that
    // name a temperature or a marker's command or event.
    f.skim = true;
    // These are looked for in the unparsed line, so a word that readingOf or markerOf needs but
    // that is not listed here would lose its records before they are parsed.
    f.skimFor = {"\"celsius\"", "\"reset\"", "\"power\"", "\"lost\"", "\"reconnected\""};
    return f;
}

ReadCount readTrend(const std::filesystem::path& folder, const Filter& filter,
                    const std::function<void(Reading&&)>& reading, const std::function<void(const Marker&)>& marker) {
    return readJournal(folder, trendFilter(filter), [&](const Entry& e) {
        if (std::optional<Reading> r = readingOf(e.record, e.time)) {
            reading(std::move(*r));
        } else if (const std::optional<MarkerKind> m = markerOf(e.record)) {
            marker({e.time, *m});
        }
    });
}

Trend readTrend(const std::filesystem::path& folder, const Filter& filter) {
    Trend trend;
    trend.damaged = readTrend(
                        folder, filter, [&](Reading&& r) { trend.readings.push_back(std::move(r)); },
                        [&](const Marker& m) { trend.markers.push_back(m); })
                        .damaged;
    return trend;
}

std::optional<Device> lastDevice(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::filesystem::path>> days;
    std::error_code ec;
    // An error ends the listing with the days found so far; a folder that cannot be opened gives
    // none.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (const std::optional<std::string> day = dayOfFile(it->path().filename().string()))
            days.emplace_back(*day, it->path());
    // Days are YYYY-MM-DD, so text order is date order.
    std::sort(days.begin(), days.end());
    // From the end of the newest file: the usual case (a device used lately)
    // reads a few kilobytes, however large the journal.
    std::optional<Device> found;
    for (auto it = days.rbegin(); it != days.rend() && !found; ++it) {
        // Returning true ends the walk back through the file; false goes on to the line before.
        linesBackwards(it->second, [&](std::string_view line, std::uint64_t) {
            // A cheap look before parsing. The words may stand elsewhere in the line, so the kind
            // is checked again below.
            if (line.find("\"reply\"") == std::string::npos && line.find("\"link\"") == std::string::npos) return false;
            const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
            if (!recordTimeOf(record)) return false;
            const std::optional<std::string> kind = stringAt(record, "kind");
            if (kind != KIND_REPLY && kind != KIND_LINK) return false;
            const std::optional<std::string> port = stringAt(record, "port");
            // A record without a port cannot name a device, so the search goes on to an older one.
            if (!port) return false;
            found = Device{*port, stringAt(record, "serial")};
            return true;
        });
    }
    return found;
}

std::string trendCsvHeader() { return "time,celsius,port,serial\r\n"; }

std::string trendCsvRow(const Reading& r) {
    // The CSV rounds, 21.47 becoming 21.5, while trendJsonLine passes the value on unrounded.
    return csvField(recordTime(r.time)) + "," + (r.celsius ? degrees(*r.celsius) : std::string()) + "," +
           csvField(r.port) + "," + csvField(r.serial.value_or("")) + "\r\n";
}

std::string trendJsonLine(const Reading& r) {
    Json j = Json::object();
    j["time"] = recordTime(r.time);
    j["celsius"] = r.celsius ? Json(*r.celsius) : Json(nullptr);
    j["port"] = validUtf8(r.port);
    j["serial"] = r.serial ? Json(validUtf8(*r.serial)) : Json(nullptr);
    // With the replace handler, dump puts U+FFFD for invalid bytes where it would otherwise throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tarnlink::journal
