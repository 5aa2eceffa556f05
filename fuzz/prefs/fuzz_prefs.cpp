// Arbitrary preferences file contents: parsing never crashes, and a store
// that parses is written back to bytes that read as the same store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "prefs/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json store;
    try {
        store = tarnlink::Preferences::parse(text);
    } catch (const std::exception&) {
        return 0;
    }
    if (!store.is_object()) std::abort();

    const std::string bytes = tarnlink::Preferences::serialize(store);
    // One line, newline-terminated, with <, > and & never written literally.
    if (bytes.empty() || bytes.back() != '\n' || bytes.find('\n') != bytes.size() - 1) std::abort();
    if (bytes.find_first_of("<>&") != std::string::npos) std::abort();

    nlohmann::json again;
    try {
        again = tarnlink::Preferences::parse(bytes);
    } catch (const std::exception&) {
        std::abort();
    }
    if (again != store) std::abort();
    if (tarnlink::Preferences::serialize(again) != bytes) std::abort();
    return 0;
}
