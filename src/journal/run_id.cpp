#include "journal/run_id.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

#include <unistd.h>

#include "base/hex.h"

namespace tarnlink::journal {

const std::string& runId() {
    // Drawn on first use and never changed: a constant of the process, as its pid.
    static const std::string id = [] {
        std::uint64_t value = 0;
        try {
            std::random_device random;  // /dev/urandom or the CPU's generator
            value = (static_cast<std::uint64_t>(random()) << 32) ^ random();
        } catch (const std::exception&) {
            // No entropy source: the boot-relative and wall times and the pid
            // still differ between any two runs that could meet in a journal.
            const auto boot = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            const auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
            std::seed_seq seq{static_cast<std::uint32_t>(boot), static_cast<std::uint32_t>(boot >> 32),
                              static_cast<std::uint32_t>(wall), static_cast<std::uint32_t>(wall >> 32),
                              static_cast<std::uint32_t>(::getpid())};
            std::mt19937_64 gen(seq);
            value = gen();
        }
        std::uint8_t bytes[8];
        for (std::size_t k = 0; k < sizeof bytes; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (8 * (7 - k)));
        return hexOf(std::span<const std::uint8_t>(bytes));
    }();
    return id;
}

}  // namespace tarnlink::journal
