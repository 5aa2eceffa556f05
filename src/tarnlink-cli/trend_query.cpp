#include "tarnlink-cli/trend_query.h"

#include <string>

#include "journal/trend.h"
#include "tarnlink-cli/journal_query.h"

namespace tarnlink::cli {

int trendCommand(const Options& o, const std::filesystem::path& folder, std::FILE* out) {
    const journal::Trend trend = journal::readTrend(folder, filterOf(o, journal::Clock::now()));
    const bool csv = o.format != JournalFormat::Json;
    auto put = [&](const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); };
    if (csv) put(journal::trendCsvHeader());
    for (const journal::Reading& r : trend.readings) put(csv ? journal::trendCsvRow(r) : journal::trendJsonLine(r));
    std::fflush(out);
    reportDamaged(trend.damaged, folder);
    return trend.readings.empty() ? EXIT_NO_REPLY : EXIT_OK;
}

}  // namespace tarnlink::cli
