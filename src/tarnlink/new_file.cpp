// A file written whole under a name nobody has taken, or not at all.
#include "tarnlink/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"

namespace tarnlink {

std::string writeNewFile(const std::filesystem::path& path, const void* bytes, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    std::string failure;
    if (const int e = writeAll(fd, {static_cast<const char*>(bytes), size})) failure = std::strerror(e);
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    if (!failure.empty()) ::unlink(path.c_str());
    return failure;
}

}  // namespace tarnlink
