// Following device nodes as they come and go, so the port list and a lost
// port can be looked at again when something changed instead of on a timer.
//
// On Linux a thread of its own blocks in poll() on an inotify descriptor and
// wakes only when a watched folder changes (a USB serial device's node in
// /dev, its symbolic links in /dev/serial/by-id, or a link in any folder) or
// the attributes of a node in it do (udev granting access to a new node a
// moment after it appears). Elsewhere nothing watches and onChange never runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarnlink::serial {

class PortWatch {
public:
    // Runs on the watch's own thread, once after each burst of changes: a
    // plug-in creates several nodes and links within a few milliseconds.
    using OnChange = std::function<void()>;
    // Runs on any thread with one line when a folder cannot be followed
    // (inotify_add_watch refused: the user's watches used up, no access),
    // once for each folder and cause.
    using OnFailure = std::function<void(const std::string& line)>;
    // inotify_add_watch, or a test double.
    using AddWatch = std::function<int(int fd, const char* path, std::uint32_t mask)>;

    explicit PortWatch(OnChange onChange, OnFailure onFailure = {}, AddWatch addWatch = {});
    ~PortWatch();  // stops first
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    // Any thread. Every entry created, removed, renamed or given other
    // attributes (owner, mode, times) in `folder` counts.
    void watchFolder(const std::string& folder);
    // Any thread. Only `path` itself appearing, going, being renamed or given
    // other attributes counts (the path a port is opened by, which may be a
    // symbolic link anywhere: then the attributes of the node it leads to).
    // A folder that does not exist yet is followed from its nearest existing
    // parent until it appears.
    void watchPath(const std::string& path);

    // Ends the thread; onChange does not run after stop() returns. Idempotent.
    void stop();

    // False where nothing watches (not Linux, or inotify refused).
    bool active() const;
    // Active, and every wanted folder is watched: a change anywhere wanted
    // is seen. Otherwise a caller that must not miss one looks for itself.
    bool complete() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnlink::serial
