// A preferences file that cannot be used is set aside under a dated name
// rather than overwritten, so the user can still look into it.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace tarnlink::prefs_detail {

// "preferences.json.broken-YYYYMMDD-HHMMSS" beside `file`, in local time.
std::filesystem::path brokenPath(const std::filesystem::path& file, std::time_t at);

// Renames `file` itself (a symbolic link stays a link; its target is not
// touched) to `aside`, or when that name is taken to `aside` with "-2",
// "-3", ... appended, never replacing anything. Returns the name used, or
// an empty path with `error` set.
std::filesystem::path setAside(const std::filesystem::path& file, const std::filesystem::path& aside,
                               std::string& error);

}  // namespace tarnlink::prefs_detail
