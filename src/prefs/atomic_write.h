// Replacing a file's contents so that readers and crashes only ever see the
// old contents or the new, never a truncated mix.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnlink::prefs_detail {

// Creates the missing folders of `dir` with mode 0700 (less the umask).
// Returns "" on success, else the cause.
std::string makeFolders(const std::filesystem::path& dir);

// Writes `contents` to a fresh file in the same folder as `file`, syncs it
// and renames it over `file`. An existing file keeps its mode; a new one gets
// 0666 less the umask. On failure the temporary file is removed and `file`
// is left as it was. Returns "" on success, else the cause.
std::string writeFileAtomically(const std::filesystem::path& file, std::string_view contents);

}  // namespace tarnlink::prefs_detail
