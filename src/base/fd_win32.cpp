// File descriptors on Windows: C runtime descriptors over handles opened with
// CreateFileW, so that the file may be read, renamed and removed by others
// while it is open (as on POSIX systems); whole reads and writes, sizes,
// syncs and locks on the handle beneath.
#include "base/fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <io.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the C++ library may have set it
#define NOMINMAX
#endif
#include <windows.h>

#include "base/win32_error.h"

namespace tarnlink {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The byte the exclusive lock covers: far past any data, so that the lock
// (which Windows enforces on reads and writes of its range) never refuses a
// reader of the file.
constexpr std::uint64_t LOCK_BYTE = std::uint64_t{1} << 62;

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

int openHandle(const std::filesystem::path& path, int flags, mode_t mode) {
    const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD want = GENERIC_READ;
    if (access == O_WRONLY) want = GENERIC_WRITE;
    if (access == O_RDWR) want = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL)) disposition = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC)) disposition = CREATE_ALWAYS;
    else if (flags & O_CREAT) disposition = OPEN_ALWAYS;
    else if (flags & O_TRUNC) disposition = TRUNCATE_EXISTING;
    // A new file the owner may not write is read-only for everyone.
    const DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    // A folder opens for reading, as on POSIX systems (its reads then fail).
    const DWORD folders = access == O_RDONLY ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    HANDLE h = CreateFileW(path.c_str(), want, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, attributes | folders, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Opening a folder as a file is refused as access denied.
        const DWORD error = GetLastError();
        const DWORD attrs = GetFileAttributesW(path.c_str());
        errno = (error == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
                    ? EISDIR
                    : errnoOfWin32(error);
        return -1;
    }
    const int crtFlags =
        _O_BINARY | _O_NOINHERIT | (flags & O_APPEND ? _O_APPEND : 0) | (access == O_RDONLY ? _O_RDONLY : 0);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

}  // namespace

Fd::Fd(const std::filesystem::path& path, int flags, mode_t mode) : fd_(openHandle(path, flags, mode)) {}

Fd::~Fd() {
    if (fd_ >= 0) _close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) _close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool readAt(int fd, std::uint64_t offset, std::size_t n, char* out) {
    const HANDLE h = handleOf(fd);
    while (n > 0) {
        OVERLAPPED o = at(offset);
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        if (!ReadFile(h, out, ask, &got, &o) || got == 0) return false;
        out += got;
        offset += got;
        n -= got;
    }
    return true;
}

int readAll(int fd, std::string& out, std::size_t most) {
    const HANDLE h = handleOf(fd);
    char chunk[16384];
    std::size_t taken = 0;
    while (taken < most) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, static_cast<DWORD>(std::min(sizeof chunk, most - taken)), &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
            BY_HANDLE_FILE_INFORMATION info{};
            if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                return EISDIR;
            return errnoOfWin32(error);
        }
        if (got == 0) break;
        out.append(chunk, got);
        taken += got;
    }
    return 0;
}

int writeAll(int fd, std::string_view data, std::size_t* written) {
    // Through the C runtime, which moves an append descriptor to the file's
    // end before each write.
    std::size_t done = 0;
    int error = 0;
    while (done < data.size()) {
        const unsigned ask = static_cast<unsigned>(std::min<std::size_t>(data.size() - done, INT_MAX / 2));
        const int n = _write(fd, data.data() + done, ask);
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            if (error == 0) error = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written != nullptr) *written = done;
    return error;
}

void syncFolder(const std::filesystem::path&) {}

int fileSize(int fd, std::uint64_t& size) {
    LARGE_INTEGER li{};
    if (!GetFileSizeEx(handleOf(fd), &li)) return lastErrno();
    size = static_cast<std::uint64_t>(li.QuadPart);
    return 0;
}

std::int64_t filePosition(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }

int truncateFile(int fd, std::uint64_t size) {
    const HANDLE h = handleOf(fd);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) ? 0 : lastErrno();
}

int syncFile(int fd) { return FlushFileBuffers(handleOf(fd)) ? 0 : lastErrno(); }

int syncData(int fd) { return syncFile(fd); }

int tryLockFile(int fd) {
    OVERLAPPED o = at(LOCK_BYTE);
    if (LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) return 0;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return errno = EWOULDBLOCK;
    return lastErrno();
}

void unlockFile(int fd) {
    OVERLAPPED o = at(LOCK_BYTE);
    UnlockFileEx(handleOf(fd), 0, 1, 0, &o);
}

int makeFolder(const std::filesystem::path& folder, mode_t) {
    return CreateDirectoryW(folder.c_str(), nullptr) ? 0 : lastErrno();
}

}  // namespace tarnlink
