// Reading the preferences file: only a regular file, and only a bounded
// amount of it, so a link to a device, a FIFO or a huge file can neither
// block the reader nor fill its memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tarnlink::prefs_detail {

// The most a preferences file may hold; the store itself is a few dozen bytes.
inline constexpr std::size_t MAX_FILE_BYTES = std::size_t{1} << 20;

struct FileRead {
    enum class Outcome {
        Ok,       // `text` holds the whole file
        Missing,  // no file at that path
        Refused,  // not a regular file, or larger than MAX_FILE_BYTES: `cause` says which
        Failed,   // the system refused (no permission, I/O error): `cause` says why
    };
    Outcome outcome = Outcome::Failed;
    std::string text;
    std::string cause;  // plain words, without the file's name
};

// Opens without blocking (a FIFO or a terminal cannot hold the reader),
// checks with fstat that it is a regular file and reads at most
// MAX_FILE_BYTES + 1 bytes to tell a file that grew past the limit.
FileRead readPrefsFile(const std::filesystem::path& file);

}  // namespace tarnlink::prefs_detail
