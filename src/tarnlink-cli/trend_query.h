// `trend`: the temperature readings of the journal, as CSV or JSON lines.
#pragma once

#include <cstdio>
#include <filesystem>

#include "tarnlink-cli/args.h"

namespace tarnlink::cli {

// Runs `trend` over `folder`: 0 with readings, 1 with none (the CSV header
// is printed all the same). A count of damaged lines skipped goes to
// standard error.
int trendCommand(const Options& o, const std::filesystem::path& folder, std::FILE* out);

}  // namespace tarnlink::cli
