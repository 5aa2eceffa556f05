// What the program prints: the panel's lines as text, or one JSON object per
// line. Every line leaves in one write, flushed, so a pipe sees each reply as
// it arrives.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/serial.h"
#include "slip/slip.h"
#include "tarnlink-cli/command.h"

namespace tarnlink::cli {

// ISO 8601 local time with the offset, e.g. "2026-12-15T10:04:09+01:00".
std::string isoTime(std::time_t t);

// The reply's command name ("temp", "keepalive"), "" for an unknown code.
std::string replyName(const Bytes& msg);

// The panel's non-empty lines for a reply, as the window shows them; the
// keep-alive answer, which the panel does not show, gives "<time stamp>: Alive".
std::vector<std::string> replyLines(const Bytes& msg, std::time_t at);

// One reply as an object: port, time, command, the panel's lines, and for
// temp "celsius" and "raw", for log "events", for reset and power "answered".
nlohmann::json replyJson(const std::string& port, const Bytes& msg, std::time_t at);

// `j` as one line of compact JSON, every string made valid UTF-8 (one U+FFFD
// for each bad byte), so printing never fails on a path or device bytes.
std::string jsonLine(const nlohmann::json& j);

class Printer {
public:
    Printer(std::FILE* out, bool json) : out_(out), json_(json) {}

    void reply(const std::string& port, const Bytes& msg, std::time_t at);

    // A reset or power test whose port went away before the answer; the text
    // form goes to standard error with the other failures.
    void goneBeforeAnswer(const std::string& port, const std::string& command, const std::string& cause,
                          std::time_t at);

    // `list`: the device's ports, or with `all` every port with its USB identity.
    void ports(const std::vector<serial::PortInfo>& ports, bool all, std::time_t at);

    // A set-clock the device took: with --json an object whose "clock" is the
    // time sent, in seconds since the epoch; nothing as text.
    void clockSet(const std::string& port, std::time_t at);

    // A failure: `lines` on standard error, and with --json also one object
    // {port, time, command, error, reason} on standard output, so a rig that
    // reads only that learns what happened. "" for an unknown port or command.
    void failure(const std::string& port, const std::string& command, const char* reason,
                 const std::vector<std::string>& lines, std::time_t at = std::time(nullptr));

private:
    void line(const std::string& text);

    std::FILE* out_;
    bool json_;
};

// The --json "reason" of a port that would not open: "busy", "permission",
// "not-found", "not-a-port", or "no-device" for any other cause.
const char* openFailureReason(const serial::Status& status);

// Prints a command's outcome (the reply, or on standard error what happened
// instead) and returns its exit status.
int report(const Outcome& outcome, const Options& command, const std::string& port, Printer& out);

// One diagnostic line on standard error, through the line sink: it never
// waits on the output, and lines of the signal and sending threads never
// interleave.
void errorLine(const std::string& text);

}  // namespace tarnlink::cli
