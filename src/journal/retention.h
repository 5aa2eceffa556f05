// Old days removed when a journal starts: files older than maxAge, then the
// oldest until all take at most maxBytes. The file of today, which this and
// other processes append to, is never removed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/local_time.h"

namespace tarnlink::journal {

struct Retention {
    std::chrono::days maxAge{90};
    std::uintmax_t maxBytes = 256ull << 20;
};

// Removes what `rule` says from `folder` as of `now`; returns the names of
// the removed files. Files not named like a day's journal are left alone.
std::vector<std::string> prune(const std::filesystem::path& folder, Clock::time_point now, const Retention& rule = {});

}  // namespace tarnlink::journal
