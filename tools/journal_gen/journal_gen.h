// A generated journal of the kind weeks of sampling leave: tarnlink's own
// records of a device sampled every few seconds, for benchmarks and tests.
#pragma once

#include <cstdint>
#include <filesystem>

#include "journal/local_time.h"

namespace tarnlink::gen {

struct JournalShape {
    std::uintmax_t bytes = 256ull << 20;                     // in all, at most
    std::chrono::seconds every{2};                           // the sampling interval
    journal::Clock::time_point end = journal::Clock::now();  // the last reading
};

// Writes day files into `folder`, backwards from `end`'s day (from its
// midnight to `end`) over as many whole days before it as fit in `bytes`:
// per reading the sent temperature command and its reply, as the window
// writes them (keep-alives and clock-sets leave no record); each day begins
// with a connection and holds a reset test, a loss and a return, and a log
// reply. Returns the bytes written.
std::uintmax_t writeJournal(const std::filesystem::path& folder, const JournalShape&);

}  // namespace tarnlink::gen
