// Panel texts: the twelve-line texts shown in the window's text grid.
//
// Pure apart from the clock and the local time zone, which the functions read
// through the C library (tests set TZ themselves and pass fixed clocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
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

// First line: time stamp and the temperature ("%5.1f C"), or ": --" when the
// payload is shorter than two bytes or the reading is outside 0..124.9 C.
PanelText showTemp(std::span<const std::uint8_t> msg, std::time_t now = std::time(nullptr));

// One line per stored event, oldest first, shown one calendar month earlier:
// " <logTimeStamp>: Reset|Power|Unknown (N)". A cut-off last record is ignored;
// of more than twelve events the twelve latest are shown.
PanelText showLog(std::span<const std::uint8_t> msg);

// Consecutive chunks of chunkSize bytes; the last holds what remains (an empty
// input gives one empty chunk). A chunkSize of 0 gives the whole input as one chunk.
std::vector<std::vector<std::uint8_t>> chunkBy(std::span<const std::uint8_t> items, std::size_t chunkSize);

}  // namespace tarnlink
