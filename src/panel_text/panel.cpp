// Panel texts: status lines, the temperature and the event log.
#include "panel_text/panel.h"

#include "slip/commands.h"

#include <algorithm>
#include <cstdio>

#include "slip/packet.h"

namespace tarnlink {

namespace {

constexpr std::size_t LOG_RECORD_SIZE = 5;
constexpr std::uint16_t ZERO_CELSIUS_RAW = 2730;  // tenths of a degree
constexpr double MAX_SHOWN_CELSIUS = 125.0;

std::uint32_t readU32le(std::span<const std::uint8_t> b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

std::string eventName(std::uint8_t value) {
    switch (value) {
    case 0: return "Reset";
    case 1: return "Power";
    default: return "Unknown (" + std::to_string(value) + ")";
    }
}

PanelText panelFrom(const std::vector<std::string>& lines) {
    PanelText text;
    for (int row = 0; row < PANEL_ROWS; ++row) {
        if (row > 0) text += '\n';
        if (static_cast<std::size_t>(row) >= lines.size()) continue;
        // A line break inside a line would shift every row below it.
        std::string line = lines[static_cast<std::size_t>(row)];
        std::replace(line.begin(), line.end(), '\n', ' ');
        text += line;
    }
    return text;
}

PanelText showStr(const std::string& s, std::time_t now) { return panelFrom({timeStamp(now) + ": " + s}); }

PanelText showTestSent(const std::string& test, std::time_t now) {
    return panelFrom({timeStamp(now) + ": " + test + " sent", "The device restarts."});
}

std::optional<double> celsiusOf(std::span<const std::uint8_t> msg) {
    if (msg.size() < 2) return std::nullopt;
    const auto raw = static_cast<std::uint16_t>(msg[0] | msg[1] << 8);
    // Unsigned 16-bit on purpose: readings below 0 C wrap far above the limit.
    const auto tenths = static_cast<std::uint16_t>(raw - ZERO_CELSIUS_RAW);
    const double celsius = tenths / 10.0;
    if (celsius >= MAX_SHOWN_CELSIUS) return std::nullopt;
    return celsius;
}

PanelText showTemp(std::span<const std::uint8_t> msg, std::time_t now) {
    const std::optional<double> celsius = celsiusOf(msg);
    const std::string line = timeStamp(now) + ": ";
    if (!celsius) return panelFrom({line + "--"});
    char number[32];
    std::snprintf(number, sizeof number, "%5.1f C", *celsius);
    return panelFrom({line + number});
}

std::vector<logType> logEvents(std::span<const std::uint8_t> msg) {
    std::vector<logType> logTable;
    logTable.reserve(10);
    for (const auto& record : chunkBy(msg, LOG_RECORD_SIZE)) {
        if (record.size() < LOG_RECORD_SIZE) continue;  // a cut-off last record
        const logType entry{readU32le(record), record[4]};
        if (entry.ts != 0) logTable.push_back(entry);
    }
    std::stable_sort(logTable.begin(), logTable.end(), [](const logType& a, const logType& b) { return a.ts < b.ts; });
    // Twelve rows: the latest twelve events when the device keeps more.
    if (logTable.size() > PANEL_ROWS) logTable.erase(logTable.begin(), logTable.end() - PANEL_ROWS);
    return logTable;
}

std::string logLine(const logType& event) { return " " + logTimeStamp(event.ts) + ": " + eventName(event.value); }

PanelText showLog(std::span<const std::uint8_t> msg) {
    std::vector<std::string> lines;
    for (const logType& event : logEvents(msg)) lines.push_back(logLine(event));
    // A blank panel would look like an answer that never came.
    if (lines.empty()) lines.push_back(EMPTY_LOG_TEXT);
    return panelFrom(lines);
}

std::optional<PanelText> replyPanel(std::span<const std::uint8_t> msg, std::time_t now) {
    if (msg.empty()) return std::nullopt;
    const std::span<const std::uint8_t> payload = msg.subspan(1);
    switch (msg[0]) {
    case CMD_LOG: return showLog(payload);
    case CMD_TEMPERATURE: return showTemp(payload, now);
    default:
        // The answers that only say what was done; the keep-alive answer,
        // unknown codes and rejected packets (00) show nothing.
        if (const DeviceCommand* c = findCommand(msg[0]); c && c->statusText) return showStr(c->statusText, now);
        return std::nullopt;
    }
}

std::vector<std::vector<std::uint8_t>> chunkBy(std::span<const std::uint8_t> items, std::size_t chunkSize) {
    std::vector<std::vector<std::uint8_t>> chunks;
    // A size of 0 cannot split anything: the whole input is one chunk.
    if (chunkSize == 0) chunkSize = items.size();
    while (chunkSize < items.size()) {
        chunks.emplace_back(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(chunkSize));
        items = items.subspan(chunkSize);
    }
    chunks.emplace_back(items.begin(), items.end());
    return chunks;
}

}  // namespace tarnlink
