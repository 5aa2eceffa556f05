#include "tarnlink-cli/trend_query.h"

#include <string>

#include "journal/trend.h"
#include "tarnlink-cli/journal_query.h"

namespace tarnlink::cli {

int trendCommand(const Options& o, const std::filesystem::path& folder, std::FILE* out) {
    const bool csv = o.format != JournalFormat::Json;
    auto put = [&](const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); };
    if (csv) put(journal::trendCsvHeader());
    // Each reading is printed as it is read: memory stays the same however
    // much the journal holds.
    std::size_t readings = 0;
    const journal::ReadCount n = journal::readTrend(
        folder, filterOf(o, journal::Clock::now()),
        [&](journal::Reading&& r) {
            ++readings;
            put(csv ? journal::trendCsvRow(r) : journal::trendJsonLine(r));
        },
        [](const journal::Marker&) {});
    std::fflush(out);
    reportDamaged(n.damaged, folder);
    return readings == 0 ? EXIT_NO_REPLY : EXIT_OK;
}

}  // namespace tarnlink::cli
