#include "prefs/file_lock.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnlink::prefs_detail {
namespace {

// A saver that has been refused marks itself as waiting with a record lock on
// the lock file's first byte (an open-file-description lock, independent of
// the flock). A saver that arrives while another waits lets it go first, so a
// polled wait is never starved by an instance that saves again and again.
struct flock waitRecord(short type) {
    struct flock r {};
    r.l_type = type;
    r.l_whence = SEEK_SET;
    r.l_start = 0;
    r.l_len = 1;
    return r;
}

void markWaiting(int fd) {
    struct flock r = waitRecord(F_RDLCK);
    ::fcntl(fd, F_OFD_SETLK, &r);
}

void unmarkWaiting(int fd) {
    struct flock r = waitRecord(F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &r);
}

bool othersWaiting(int fd) {
    struct flock r = waitRecord(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &r) == 0 && r.l_type != F_UNLCK;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
        return;
    }
    // Polled rather than a blocking flock(): a blocking wait cannot be bounded.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool waiting = false;
    for (;;) {
        const bool yield = !waiting && othersWaiting(fd);
        if (!yield && ::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int err = yield ? EWOULDBLOCK : errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            error_ = "cannot lock " + file.string() + ": " +
                     (err == EWOULDBLOCK ? std::string("another program holds it") : std::strerror(err));
            ::close(fd);
            return;
        }
        if (!waiting) markWaiting(fd);
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waiting) unmarkWaiting(fd);
    fd_ = fd;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace tarnlink::prefs_detail
