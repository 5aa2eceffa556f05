// Panel texts over arbitrary reply payloads: always exactly twelve lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <span>

#include "panel_text/panel.h"

using namespace tarnlink;

namespace {

void checkTwelveLines(const PanelText& text) {
    if (std::count(text.begin(), text.end(), '\n') != PANEL_ROWS - 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with daylight saving, so the log's month arithmetic meets it.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> msg(data, size);
    checkTwelveLines(showLog(msg));
    checkTwelveLines(showTemp(msg, 1614927849));

    // chunkBy loses and reorders nothing, whatever the chunk size.
    const std::size_t chunkSize = size > 0 ? data[0] % 9 : 5;
    std::size_t total = 0;
    const auto chunks = chunkBy(msg, chunkSize);
    for (const auto& chunk : chunks) {
        if (!std::equal(chunk.begin(), chunk.end(), msg.begin() + static_cast<std::ptrdiff_t>(total))) std::abort();
        total += chunk.size();
    }
    if (total != size || chunks.empty()) std::abort();
    return 0;
}
