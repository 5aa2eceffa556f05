// File paths as UTF-8 text and back, for everything the programs print or
// store: on Windows a path is UTF-16 and path::string() would give the
// system's code page, which cannot hold every name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnlink {

// The path's text in UTF-8 (on POSIX systems its bytes, unchanged).
std::string pathText(const std::filesystem::path& path);

// The path UTF-8 text names (on POSIX systems the bytes, unchanged).
std::filesystem::path pathFromText(std::string_view text);

}  // namespace tarnlink
