// Arbitrary bytes as a day's journal file: the reader, the trend and the
// newest-record look-up never crash, every non-empty line is a record or
// counted damaged, a record's time prints back to the same instant, and the
// newest record is the latest the reader found. Read backwards in pages, the
// file's whole lines give the same records, newest first, and as many damaged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "journal/back_reader.h"
#include "journal/reader.h"
#include "journal/retention.h"
#include "journal/trend.h"

namespace fs = std::filesystem;
using namespace tarnlink::journal;

namespace {

const fs::path& folder() {
    static const fs::path f = [] {
        fs::path p = fs::temp_directory_path() / ("fuzz-journal-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return f;
}

}  // namespace

// Times print in UTC, whose offsets are whole minutes in every year.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(folder() / "2026-12-15.jsonl", std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) ++lines;
        at = end + 1;
    }

    std::optional<Clock::time_point> latest;
    const ReadCount count = readJournal(folder(), {}, [&](const Entry& e) {
        if (!e.record.is_object() || !e.record.at("kind").is_string()) std::abort();
        if (parseRecordTime(recordTime(e.time)) != e.time) std::abort();
        if (!latest || e.time > *latest) latest = e.time;
    });
    if (count.records + count.damaged != lines) std::abort();

    // Inputs stay below the 64 KiB the look-up reads from a file's end.
    if (size < (64u << 10) && newestRecord(folder()) != latest) std::abort();

    // Backwards: the lines up to the last line break (a line being written
    // is left for later), in pages of three, against the forward reader.
    std::vector<Clock::time_point> forward, backward;
    std::size_t damaged = 0;
    const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    {
        std::ofstream out(folder() / "2026-12-15.jsonl", std::ios::binary | std::ios::trunc);
        out << text.substr(0, whole);
    }
    const ReadCount wholeCount = readJournal(folder(), {}, [&](const Entry& e) { forward.push_back(e.time); });
    std::optional<Cursor> before;
    for (;;) {
        const BackPage page = readBackward(folder(), {}, before, 3);
        damaged += page.damaged;
        for (const BackRecord& r : page.records) backward.push_back(r.time);
        if (!page.next) break;
        if (page.next == before || page.records.size() != 3) std::abort();
        before = page.next;
    }
    if (std::vector<Clock::time_point>(backward.rbegin(), backward.rend()) != forward) std::abort();
    if (damaged != wholeCount.damaged) std::abort();

    const Trend trend = readTrend(folder(), {});
    if (trend.damaged > count.damaged || trend.readings.size() + trend.markers.size() > count.records) std::abort();
    for (const Reading& r : trend.readings) (void)trendCsvRow(r), (void)trendJsonLine(r);
    return 0;
}
