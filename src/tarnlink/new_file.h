// Writing a file that must not replace one: the trend's export. Internal to
// the window.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tarnlink {

// Writes `bytes` into a new file at `path`: "" when written whole, else why
// not, in the system's words (strerror(EEXIST)'s text where the name is
// taken). A file that could not be written whole is removed again.
std::string writeNewFile(const std::filesystem::path& path, const void* bytes, std::size_t size);

}  // namespace tarnlink
