// The renames the preferences store makes, by each system's own calls: a
// file set aside without replacing anything, a new file put over the old in
// one step, and the marks a saver that waits for the lock leaves.
#pragma once

#include <filesystem>

namespace tarnlink::prefs_detail {

// Renames `from` to `to` unless something is at `to`: 0, or an errno (EEXIST
// when the name is taken).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` over `to` in one step, the rename on the disk before it
// returns where the system can say so (Windows: MOVEFILE_WRITE_THROUGH): 0,
// or an errno.
int renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// A saver that has been refused the lock marks itself as waiting on the lock
// file (a shared lock on its first byte, apart from the exclusive lock), so
// that one that arrives meanwhile lets it go first.
void markWaiting(int fd);
void unmarkWaiting(int fd);
bool othersWaiting(int fd);

// The permission bits of an existing file given to the new one that replaces
// it (POSIX only: on Windows a new file takes its folder's access); 0, or an
// errno.
int keepMode(int fd, const std::filesystem::path& old);

}  // namespace tarnlink::prefs_detail
