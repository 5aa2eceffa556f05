// Panel texts: the twelve-line texts a front end shows for each reply.
//
// Pure apart from the clock and the local time zone, which the functions read
// through the C library (tests set TZ themselves and pass fixed clocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnlink {

// Exactly twelve lines joined by "\n" (eleven line breaks, none at the end).
using PanelText = std::string;
constexpr int PANEL_ROWS = 12;

// One event-log record.
struct logType {
    std::uint32_t ts = 0;    // device seconds since the epoch; 0 marks an empty slot
    std::uint8_t value = 0;  // 0 Reset, 1 Power
};

// "dd.mm.yyyy HH:MM:SS" in local time.
std::string timeStamp(std::time_t t);

// The log's time stamp: the local wall-clock date and time of ts, one calendar
// month earlier (a day the earlier month lacks carries into the next month).
std::string logTimeStamp(std::uint32_t ts);

// Joins up to twelve lines into a PanelText, padding with empty lines; lines
// past the twelfth are dropped and a line break inside a line becomes a blank.
PanelText panelFrom(const std::vector<std::string>& lines);

// First line: time stamp, ": " and s.
PanelText showStr(const std::string& s, std::time_t now = std::time(nullptr));

// What the panel says once a reset or power test was sent: the device
// restarts, so the reading shown before is no longer what it says. First
// line: time stamp, ": ", `test` and " sent"; second: "The device restarts."
PanelText showTestSent(const std::string& test, std::time_t now = std::time(nullptr));

// The temperature a reply's payload shows in degrees Celsius, or nothing where
// the panel shows "--": a payload shorter than two bytes, or a reading outside
// 0..124.9 C.
std::optional<double> celsiusOf(std::span<const std::uint8_t> msg);

// First line: time stamp and the temperature ("%5.1f C"), or ": --" where
// celsiusOf gives nothing.
PanelText showTemp(std::span<const std::uint8_t> msg, std::time_t now = std::time(nullptr));

// The events showLog shows, in its order: oldest first, empty slots and a
// cut-off last record left out, the twelve latest of more.
std::vector<logType> logEvents(std::span<const std::uint8_t> msg);

// "Reset", "Power" or "Unknown (N)".
std::string eventName(std::uint8_t value);

// One event's line: " <logTimeStamp>: <eventName>".
std::string logLine(const logType& event);

// What showLog shows for a log without events.
inline constexpr const char* EMPTY_LOG_TEXT = "The event log is empty";

// One logLine per event of logEvents, or EMPTY_LOG_TEXT where there are none.
PanelText showLog(std::span<const std::uint8_t> msg);

// The panel text a reply message (code and payload) shows: the temperature,
// the log, or the status line of E, P, R and S. Nothing for the keep-alive
// answer U, an empty message and any other code.
std::optional<PanelText> replyPanel(std::span<const std::uint8_t> msg, std::time_t now = std::time(nullptr));

// Consecutive chunks of chunkSize bytes; the last holds what remains (an empty
// input gives one empty chunk). A chunkSize of 0 gives the whole input as one chunk.
std::vector<std::vector<std::uint8_t>> chunkBy(std::span<const std::uint8_t> items, std::size_t chunkSize);

}  // namespace tarnlink
