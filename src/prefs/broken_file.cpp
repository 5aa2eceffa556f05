/*
 * Derives a dated name beside a preferences file and, as a separate step, moves the file there, so
 * a caller can announce the name before anything is renamed.
 */
#include "prefs/broken_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/local_clock.h"
#include "base/path_text.h"
#include "prefs/file_moves.h"

namespace tarnlink::prefs_detail {

std::filesystem::path brokenPath(const std::filesystem::path& file, std::time_t at) {
    std::tm local{};
    // Stays in the name when the local time cannot be had.
    char stamp[32] = "00000000-000000";
    if (localTime(at, local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::filesystem::path aside = file;
    // += extends the file name itself, where /= would add a path component.
    aside += ".broken-";
    aside += stamp;
    return aside;
}

std::filesystem::path setAside(const std::filesystem::path& file, const std::filesystem::path& aside,
                               std::string& error) {
    for (int n = 1; n <= 100; ++n) {
        std::filesystem::path name = aside;
        // The bare name goes first, so suffixes run from -2 to -100.
        if (n > 1) name += "-" + std::to_string(n);
        const int e = renameNoReplace(file, name);
        if (e == 0) return name;
        // Only a taken name leads to another try.
        if (e != EEXIST) {
            error = std::string("cannot rename it to ") + pathText(name.filename()) + ": " + std::strerror(e);
            return {};
        }
    }
    error = "cannot rename it: too many files named " + pathText(aside.filename()) + "-*";
    return {};
}

}  // namespace tarnlink::prefs_detail
