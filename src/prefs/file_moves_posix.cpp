// The preferences store's renames, waiting marks and modes on POSIX systems.
#include "prefs/file_moves.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnlink::prefs_detail {
namespace {

// A record lock on the lock file's first byte, an open-file-description lock
// independent of the flock the saver holds.
struct flock waitRecord(short type) {
    struct flock r {};
    r.l_type = type;
    r.l_whence = SEEK_SET;
    r.l_start = 0;
    r.l_len = 1;
    return r;
}

}  // namespace

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without RENAME_NOREPLACE: look first, as elsewhere.
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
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

int keepMode(int fd, const std::filesystem::path& old) {
    struct stat st {};
    if (::stat(old.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace tarnlink::prefs_detail
