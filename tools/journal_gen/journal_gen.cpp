// The generated journal's records: built with the journal's own record
// functions and the panel's rows, so every line is one the window writes.
#include "journal_gen/journal_gen.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "journal/folder.h"
#include "journal/record.h"
#include "panel_text/journal_reply.h"
#include "slip/packet.h"

namespace tarnlink::gen {

namespace fs = std::filesystem;
using journal::Clock;

namespace {

Bytes tempMsg(double celsius) {
    const auto raw = static_cast<std::uint16_t>(std::lround(2730 + celsius * 10));
    return {CMD_TEMPERATURE, static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(raw >> 8)};
}

// A day's file from `from` to `to`: one string, written at once.
std::string dayText(Clock::time_point from, Clock::time_point to, std::chrono::seconds every) {
    const journal::Source source{"tarnlink", 4242, "5eed5eed5eed5eed"};
    const journal::Device dev{"/dev/ttyACM0", "K4-000123"};
    std::string text;
    auto put = [&](const journal::Json& j) { text += journal::lineOf(j); };
    put(journal::linkRecord(source, from, dev, journal::LinkEvent::Connected, ""));
    const Bytes tempCmd{CMD_TEMPERATURE};
    std::int64_t n = 0;
    for (Clock::time_point t = from + every; t < to; t += every, ++n) {
        const double seconds = std::chrono::duration<double>(t.time_since_epoch()).count();
        // A slow daily swing with a little noise, in tenths as the device reports.
        const double celsius = std::round((40 + 15 * std::sin(seconds / 86400 * 6.283) + (n % 7) * 0.1) * 10) / 10;
        put(journal::sentRecord(source, t, dev, "temp", packetOf(pack(tempCmd, ADDR_CMD))));
        const Bytes msg = tempMsg(celsius);
        put(journal::replyRecord(
            source, t + std::chrono::milliseconds(12), dev,
            journalReply(msg, packetOf(pack(msg, ADDR_CMD)), Clock::to_time_t(t), std::chrono::milliseconds(12))));
        if (n % 7200 == 3600) {
            // Now and then a test, and the link lost and back.
            put(journal::sentRecord(source, t + std::chrono::milliseconds(500), dev, "reset",
                                    packetOf(pack(Bytes{CMD_RESET_TEST}, ADDR_CMD))));
            put(journal::linkRecord(source, t + std::chrono::milliseconds(900), dev, journal::LinkEvent::Lost,
                                    "the device hung up"));
            put(journal::linkRecord(source, t + std::chrono::milliseconds(1500), dev, journal::LinkEvent::Reconnected,
                                    ""));
        }
    }
    return text;
}

}  // namespace

std::uintmax_t writeJournal(const fs::path& folder, const JournalShape& shape) {
    fs::create_directories(folder);
    std::uintmax_t total = 0;
    Clock::time_point to = shape.end;
    for (;;) {
        const std::string day = journal::localDay(to - std::chrono::milliseconds(1));
        const Clock::time_point from = *journal::dayStart(day);
        const std::string text = dayText(from, to, shape.every);
        if (total > 0 && total + text.size() > shape.bytes) break;
        std::ofstream(folder / journal::dayFileName(day), std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        total += text.size();
        to = from;
    }
    return total;
}

}  // namespace tarnlink::gen
