// An advisory lock on a file of its own, held by one store's save at a time
// across processes, so that two instances' saves never interleave.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace tarnlink::prefs_detail {

class FileLock {
public:
    // Creates `file` if missing (0600) and waits up to `patience` for an
    // exclusive flock on it. A holder that stays longer (a stopped process)
    // does not hold the caller: the lock then fails with the cause.
    FileLock(const std::filesystem::path& file, std::chrono::milliseconds patience);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }  // why not held

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace tarnlink::prefs_detail
