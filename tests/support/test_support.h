// Helpers for the serial-port and simulator tests: descriptor bookkeeping and
// reads that cannot hang a test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "serial/serial.h"
#include "slip/slip.h"

namespace tarnlink::serial::testing {

using namespace std::chrono_literals;

// The process's open descriptors.
inline std::set<int> openFds() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::stoi(e->d_name);
        if (fd != own) fds.insert(fd);
    }
    closedir(dir);
    return fds;
}

inline std::string fdTarget(int fd) {
    char buf[256];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Descriptors in `after` but not in `before` that refer to `path`.
inline std::vector<int> newFdsOn(const std::set<int>& before, const std::set<int>& after, const std::string& path) {
    std::vector<int> fds;
    for (int fd : after)
        if (!before.count(fd) && fdTarget(fd) == path) fds.push_back(fd);
    return fds;
}

// Closes the port when the deadline passes first, so a read that waits for
// bytes that never come ends the test instead of hanging it.
class Watchdog {
public:
    Watchdog(PortHandle port, std::chrono::milliseconds limit)
        : thread_([this, port, limit] {
              std::unique_lock lock(mu_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  fired_ = true;
                  lock.unlock();
                  port->close();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool fired() {
        std::lock_guard lock(mu_);
        return fired_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Reads until `want` bytes have arrived, a read fails or the limit passes
// (the port is then closed). Returns every read's bytes.
inline std::vector<Bytes> readChunks(const PortHandle& port, std::size_t want,
                                     std::chrono::milliseconds limit = 3000ms) {
    Watchdog dog(port, limit);
    std::vector<Bytes> chunks;
    std::size_t got = 0;
    while (got < want) {
        std::uint8_t buf[64];
        const IoResult r = port->read(buf);
        if (!r.ok() || r.count == 0) break;
        chunks.emplace_back(buf, buf + r.count);
        got += r.count;
    }
    return chunks;
}

// While it lives, file modes bind the calling thread even when it runs as
// root, as they bind the ordinary user the monitor runs as: the thread lays
// down the capabilities that override them (capabilities belong to a thread).
class FileModesBind {
public:
    FileModesBind() {
        if (geteuid() != 0) {
            ok_ = true;
            return;
        }
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = dropped_ = syscall(SYS_capset, &header_, less) == 0;
    }
    ~FileModesBind() {
        if (dropped_) syscall(SYS_capset, &header_, saved_);
    }
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
    bool dropped_ = false;
};

inline Bytes joined(const std::vector<Bytes>& chunks) {
    Bytes all;
    for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
    return all;
}

}  // namespace tarnlink::serial::testing
