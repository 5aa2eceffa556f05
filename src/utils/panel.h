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

// Joins up to twelve lines into a PanelText, padding with empty lines.
PanelText panelFrom(const std::vector<std::string>& lines);

// First line: time stamp, ": " and s.
PanelText showStr(const std::string& s, std::time_t now = std::time(nullptr));

// First line: time stamp and the temperature ("%5.1f C"), or ": --".
PanelText showTemp(std::span<const std::uint8_t> msg, std::time_t now = std::time(nullptr));

// One line per stored event, oldest first, shown one calendar month earlier.
PanelText showLog(std::span<const std::uint8_t> msg);

// Consecutive chunks of chunkSize bytes; the last holds what remains (an empty
// input gives one empty chunk).
std::vector<std::vector<std::uint8_t>> chunkBy(std::span<const std::uint8_t> items, std::size_t chunkSize);

}  // namespace tarnlink
