#include "prefs/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string tooLarge(unsigned long long size) {
    return "is larger than 1 MiB (" + std::to_string(size) + " bytes)";
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileRead readPrefsFile(const std::filesystem::path& file) {
    FileRead r;
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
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
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > MAX_FILE_BYTES) {
        r.outcome = FileRead::Outcome::Refused;
        r.cause = tooLarge(static_cast<unsigned long long>(st.st_size));
        return r;
    }
    // The size may change while reading (another writer): read to the end,
    // but never more than one byte past the limit.
    char chunk[16384];
    for (;;) {
        const std::size_t room = MAX_FILE_BYTES + 1 - r.text.size();
        const ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, room));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            r.text.clear();
            r.cause = std::string("cannot be read: ") + std::strerror(errno);
            return r;
        }
        r.text.append(chunk, static_cast<std::size_t>(n));
        if (r.text.size() > MAX_FILE_BYTES) {
            r.text.clear();
            r.outcome = FileRead::Outcome::Refused;
            r.cause = "is larger than 1 MiB";
            return r;
        }
    }
    r.outcome = FileRead::Outcome::Ok;
    return r;
}

}  // namespace tarnlink::prefs_detail
