// A file descriptor that closes itself, reads and writes that take all they
// were asked for (a short transfer or EINTR never reaches the caller as data
// lost), a file's size, syncs and exclusive lock, and a folder's entries made
// durable. On Windows a descriptor is the C runtime's, over a handle that
// lets other programs read, rename and remove the file while it is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#ifdef _WIN32
#include <fcntl.h>
// Flags that only matter on POSIX systems: a Windows file never blocks its
// opener, has no controlling terminal to take and no folder to open.
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_DIRECTORY 0
#endif

namespace tarnlink {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // open(2) with these flags (O_CLOEXEC added; on Windows never inherited,
    // binary) and, for a file it creates, this mode (on Windows only whether
    // the owner may write); check get() >= 0 and errno.
    Fd(const std::filesystem::path& path, int flags, mode_t mode = 0600);
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// All of [at, at + n) into out, or false: a read error, or a file cut
// shorter under the read.
bool readAt(int fd, std::uint64_t at, std::size_t n, char* out);

// Appends what fd holds from its position to its end to out, but never more
// than `most` bytes in all; 0, or the errno of the read that failed.
int readAll(int fd, std::string& out, std::size_t most);

// Writes all of data; 0, or the errno of the write that failed (ENOSPC where
// one took nothing). `written`, when given, holds how much went in, so a
// caller can take a part-written record out again.
int writeAll(int fd, std::string_view data, std::size_t* written = nullptr);

// A new or renamed entry survives a crash only once its folder is synced; a
// failure does not undo what was written, so it is not reported. NTFS has no
// sync of a folder (its entries are journaled): a no-op on Windows.
void syncFolder(const std::filesystem::path& folder);

// The file's size; 0, or an errno.
int fileSize(int fd, std::uint64_t& size);

// Where the descriptor's next read or write starts (after an append, the
// file's end), or -1.
std::int64_t filePosition(int fd);

// Cuts the file to `size` bytes; 0, or an errno.
int truncateFile(int fd, std::uint64_t size);

// The file's data and metadata on the disk (fsync; FlushFileBuffers); 0, or
// an errno.
int syncFile(int fd);
// The file's data and what reading it back needs (fdatasync; on Windows the
// same as syncFile); 0, or an errno.
int syncData(int fd);

// An exclusive lock on the file between processes (flock; LockFileEx on a
// byte past any data, so readers of the file are never refused), never
// waited for: 0, EWOULDBLOCK while another descriptor holds it, or an errno.
// Closing the descriptor releases it.
int tryLockFile(int fd);
void unlockFile(int fd);

// A new folder with this mode (on Windows the folder's inherited access);
// 0, or an errno (EEXIST when something is there already).
int makeFolder(const std::filesystem::path& folder, mode_t mode);

}  // namespace tarnlink
