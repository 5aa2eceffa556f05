// A file descriptor that closes itself, reads and writes that take all they
// were asked for (a short transfer or EINTR never reaches the caller as data
// lost), and a folder's entries made durable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tarnlink {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // open(2) with these flags (O_CLOEXEC added) and, for a file it
    // creates, this mode; check get() >= 0 and errno.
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
// failure does not undo what was written, so it is not reported.
void syncFolder(const std::filesystem::path& folder);

}  // namespace tarnlink
