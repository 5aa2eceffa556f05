// Arbitrary bytes as a day's summary in the cache: reading it never
// crashes; what it accepts is sorted and whole, reads back the same from
// its own text, and draws as readings in time order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "journal/summary.h"

using namespace tarnlink::journal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string day = "2026-12-15";
    ParsedSummary parsed = parseSummary(text, day, FileStamp{});
    // One made from another state of the file is good for that state.
    if (parsed.check == SummaryCheck::Stale) {
        if (!parsed.summary) std::abort();
        const FileStamp stamp = parsed.summary->stamp;
        parsed = parseSummary(text, day, stamp);
        if (parsed.check != SummaryCheck::Good) std::abort();
    }
    if (parsed.check != SummaryCheck::Good) {
        if (parsed.summary) std::abort();
        return 0;
    }
    const DaySummary& s = *parsed.summary;
    if (s.day != day) std::abort();
    for (const DeviceSummary& d : s.devices) {
        for (std::size_t i = 0; i < d.minutes.size(); ++i) {
            const Minute& m = d.minutes[i];
            if (i > 0 && d.minutes[i - 1].start >= m.start) std::abort();
            if (m.start % 60 != 0 || (m.count == 0 && m.outOfRange == 0)) std::abort();
            if (m.firstAt >= 60000 || m.minAt >= 60000 || m.maxAt >= 60000 || m.lastAt >= 60000 || m.gapAt >= 60000)
                std::abort();
            if (m.count > 0 && m.min > m.max) std::abort();
            const std::vector<Reading> drawn = readingsOf(m);
            if (drawn.empty() || drawn.size() > 5) std::abort();
            for (std::size_t k = 1; k < drawn.size(); ++k)
                if (drawn[k].time < drawn[k - 1].time) std::abort();
        }
    }
    const ParsedSummary again = parseSummary(summaryText(s), day, s.stamp);
    if (again.check != SummaryCheck::Good || again.summary->devices.size() != s.devices.size()) std::abort();
    for (std::size_t i = 0; i < s.devices.size(); ++i) {
        const DeviceSummary& a = s.devices[i];
        const DeviceSummary& b = again.summary->devices[i];
        if (a.port != b.port || a.serial != b.serial || a.minutes != b.minutes || a.markers.size() != b.markers.size())
            std::abort();
        for (std::size_t k = 0; k < a.markers.size(); ++k)
            if (a.markers[k].time != b.markers[k].time || a.markers[k].kind != b.markers[k].kind) std::abort();
    }
    return 0;
}
