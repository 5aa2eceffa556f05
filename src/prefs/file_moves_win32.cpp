// The preferences store's renames and waiting marks on Windows: MoveFileExW,
// and LockFileEx on the lock file's first byte (the exclusive lock lies far
// past it, see base/fd.h).
#include "prefs/file_moves.h"

#include <io.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the C++ library may have set it
#define NOMINMAX
#endif
#include <windows.h>

#include "base/win32_error.h"

namespace tarnlink::prefs_detail {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING a taken name fails the move.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : lastErrno();
}

int renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : lastErrno();
}

void markWaiting(int fd) {
    OVERLAPPED o{};
    LockFileEx(handleOf(fd), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o);
}

void unmarkWaiting(int fd) {
    OVERLAPPED o{};
    UnlockFileEx(handleOf(fd), 0, 1, 0, &o);
}

bool othersWaiting(int fd) {
    // An exclusive lock on the byte is refused while any waiter marks it.
    OVERLAPPED o{};
    if (!LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) return true;
    UnlockFileEx(handleOf(fd), 0, 1, 0, &o);
    return false;
}

int keepMode(int, const std::filesystem::path&) { return 0; }

}  // namespace tarnlink::prefs_detail
