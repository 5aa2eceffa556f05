#include "prefs/file_read.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fd.h"

#ifndef S_ISSOCK  // Windows: no socket is ever a file
#define S_ISSOCK(mode) false
#endif

namespace tarnlink::prefs_detail {
namespace {

// What a file that is not a regular one is, for the line that refuses it.
std::string notRegular(mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                                        : nullptr;
    return kind != nullptr ? std::string("is not a regular file but ") + kind : "is not a regular file";
}

std::string tooLarge(unsigned long long size) { return "is larger than 1 MiB (" + std::to_string(size) + " bytes)"; }

}  // namespace

FileRead readPrefsFile(const std::filesystem::path& file) {
    FileRead r;
    const Fd fd(file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            r.outcome = FileRead::Outcome::Missing;
        } else {
            r.cause = std::string("cannot be opened: ") + std::strerror(errno);
        }
        return r;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        r.cause = std::string("cannot be examined: ") + std::strerror(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.outcome = FileRead::Outcome::Refused;
        r.cause = notRegular(st.st_mode);
        return r;
    }
    // (struct stat's size is 32 bits on Windows.)
    std::uint64_t size = 0;
    if (const int e = fileSize(fd.get(), size)) {
        r.cause = std::string("cannot be examined: ") + std::strerror(e);
        return r;
    }
    if (size > MAX_FILE_BYTES) {
        r.outcome = FileRead::Outcome::Refused;
        r.cause = tooLarge(size);
        return r;
    }
    // The size may change while reading (another writer): read to the end,
    // but never more than one byte past the limit.
    if (const int err = readAll(fd.get(), r.text, MAX_FILE_BYTES + 1); err != 0) {
        r.text.clear();
        if (err == EISDIR) {
            // A folder that the file's mode did not show (Windows' fstat).
            r.outcome = FileRead::Outcome::Refused;
            r.cause = notRegular(S_IFDIR);
            return r;
        }
        r.cause = std::string("cannot be read: ") + std::strerror(err);
        return r;
    }
    if (r.text.size() > MAX_FILE_BYTES) {
        r.text.clear();
        r.outcome = FileRead::Outcome::Refused;
        r.cause = "is larger than 1 MiB";
        return r;
    }
    r.outcome = FileRead::Outcome::Ok;
    return r;
}

}  // namespace tarnlink::prefs_detail
