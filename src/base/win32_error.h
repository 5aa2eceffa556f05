// Windows' errors as the errno values the POSIX code reports, so callers
// need no second set of causes, and Windows' own text for them in UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace tarnlink {

// ERROR_ACCESS_DENIED → EACCES, ERROR_FILE_NOT_FOUND → ENOENT,
// ERROR_SHARING_VIOLATION → EBUSY, ERROR_DISK_FULL → ENOSPC, ...; an error
// without a POSIX meaning is EIO.
int errnoOfWin32(std::uint32_t error);

// The system's message for a Windows error (FormatMessageW), without the
// trailing line break.
std::string win32Message(std::uint32_t error);

// The errno of GetLastError(), which is also left in errno.
int lastErrno();

}  // namespace tarnlink
