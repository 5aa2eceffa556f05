// File descriptors on POSIX systems: their owner, whole reads and writes, sizes, syncs, locks, a folder synced.
#include "base/fd.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnlink {

// Wraps the POSIX descriptor calls so that a caller sees a finished transfer or a failure. Fd owns
// its descriptor: moves go through release(), which leaves -1 behind, and -1 is not closed. The
// free functions borrow a plain int and leave it open. The transfer loops retry after EINTR and
// carry on after a short count, while wrappers such as fileSize and syncFile return 0 or errno.
Fd::Fd(const std::filesystem::path& path, int flags, mode_t mode)
    : fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool readAt(int fd, std::uint64_t at, std::size_t n, char* out) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file before n bytes arrived; out may be partly filled by then.
        if (got <= 0) return false;
        out += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

int readAll(int fd, std::string& out, std::size_t most) {
    char chunk[16384];
    std::size_t taken = 0;
    while (taken < most) {
        // The cap counts what this call takes, not what out already held: with most at 20000, a
        // full first read of 16384 leaves 3616 to ask for.
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, most - taken));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out.append(chunk, static_cast<std::size_t>(n));
        taken += static_cast<std::size_t>(n);
    }
    return 0;
}

int writeAll(int fd, std::string_view data, std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is set only by a negative result, so a write that took nothing needs a code of
            // its own.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written != nullptr) *written = done;
    return error;
}

void syncFolder(const std::filesystem::path& folder) {
    const Fd fd(folder, O_RDONLY | O_DIRECTORY);
    if (fd) ::fsync(fd.get());
}

int fileSize(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

std::int64_t filePosition(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

int truncateFile(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno; }

int syncFile(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int syncData(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

int tryLockFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

void unlockFile(int fd) { ::flock(fd, LOCK_UN); }

int makeFolder(const std::filesystem::path& folder, mode_t mode) {
    return ::mkdir(folder.c_str(), mode) == 0 ? 0 : errno;
}

}  // namespace tarnlink
