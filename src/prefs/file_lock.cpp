#include "prefs/file_lock.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>

#include "base/fd.h"
#include "base/path_text.h"
#include "prefs/file_moves.h"

namespace tarnlink::prefs_detail {

// A saver that has been refused marks itself as waiting (file_moves.h). A
// saver that arrives while another waits lets it go first, so a polled wait
// is never starved by an instance that saves again and again.
FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience) {
    const int fd = Fd(file, O_RDWR | O_CREAT, 0600).release();
    if (fd < 0) {
        error_ = "cannot open " + pathText(file) + ": " + std::strerror(errno);
        return;
    }
    // Polled rather than a blocking flock(): a blocking wait cannot be bounded.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool waiting = false;
    for (;;) {
        const bool yield = !waiting && othersWaiting(fd);
        const int err = yield ? EWOULDBLOCK : tryLockFile(fd);
        if (err == 0) break;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            error_ = "cannot lock " + pathText(file) + ": " +
                     (err == EWOULDBLOCK ? std::string("another program holds it") : std::strerror(err));
            Fd closing(fd);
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
    Fd closing(fd_);  // releases the lock
}

}  // namespace tarnlink::prefs_detail
