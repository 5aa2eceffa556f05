// The journal's records: one JSON object per line, the format other tools
// read (the README documents it as a stable interface).
//
// Every record: "time" (local, milliseconds, UTC offset), "program", "pid",
// "run" (the writing process's run id; records of older versions have none),
// "port", "serial" (the USB serial number or null) and "kind":
//   sent    "command" (its name in the command table), "frame" (hex), and
//           "error" when the write failed (the device never took it)
//   reply   "code", "name", "frame", "lines" (the panel's rows, trailing
//           blank rows left out; [] when it shows no text), "celsius" (temp
//           only, null where the panel shows "--"), "events" (log only),
//           "after_ms" (since the command it answers, or null)
//   link    "event" (see LinkEvent), "cause" (or null), "frame" (a damaged
//           frame's bytes, that event only)
//   journal "event": "lost", "count": records this process could not keep
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "journal/local_time.h"

namespace tarnlink::journal {

using Json = nlohmann::ordered_json;

// The process that writes.
struct Source {
    std::string program;  // "tarnlink" or "tarnlink-cli"
    long pid = 0;
    std::string run;  // the run id (run_id.h); "" writes no "run", as older versions
};

// The device a record is about.
struct Device {
    std::string port;
    std::optional<std::string> serial;  // USB serial number; none when the port has none
};

struct Reply {
    std::uint8_t code = 0;
    std::string name;                 // as in the command table; "" for an unknown code
    std::vector<std::uint8_t> frame;  // as received
    std::vector<std::string> lines;   // the panel's rows, trailing blank rows left out
    bool temperature = false;         // a temp reply: "celsius" is written
    std::optional<double> celsius;
    std::optional<nlohmann::json> events;  // a log reply's events
    std::optional<std::chrono::milliseconds> afterCommand;
};

enum class LinkEvent {
    Connected,
    Disconnected,  // by the user or a test (the cause says which)
    Lost,          // the device went away; the cause says why
    Waiting,       // for a lost device to return
    Reconnected,
    WriteTimedOut,
    DamagedFrame,
    OpenFailed,  // with the cause
    Silent,      // no reply for a while though connected
    Answering,   // answering again after silence
};

// "connected", "write-timed-out", ... as stored.
const char* linkEventName(LinkEvent);
std::optional<LinkEvent> linkEventFrom(std::string_view name);

// The kinds, as stored.
inline constexpr const char* KIND_SENT = "sent";
inline constexpr const char* KIND_REPLY = "reply";
inline constexpr const char* KIND_LINK = "link";
inline constexpr const char* KIND_JOURNAL = "journal";

// A command written to the device; `error` is why the write failed, "" when
// it went out.
Json sentRecord(const Source&, Clock::time_point, const Device&, std::string_view command,
                std::span<const std::uint8_t> frame, std::string_view error = {});
Json replyRecord(const Source&, Clock::time_point, const Device&, const Reply&);
Json linkRecord(const Source&, Clock::time_point, const Device&, LinkEvent, std::string_view cause,
                std::span<const std::uint8_t> frame = {});
// How many records were lost while the journal could not be written.
Json lostRecord(const Source&, Clock::time_point, std::uint64_t count);

// One line of the file: the record's JSON and "\n". Text that is not valid
// UTF-8 has been replaced already; any left is replaced here, never thrown.
std::string lineOf(const Json&);

}  // namespace tarnlink::journal
