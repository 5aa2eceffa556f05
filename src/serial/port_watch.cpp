// inotify behind PortWatch: one descriptor, one watch per folder, and a thread
// that sleeps in poll() without a timeout until a folder or an entry's
// attributes change, or stop().
#include "serial/port_watch.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#ifdef __linux__
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#endif

namespace tarnlink::serial {

namespace fs = std::filesystem;

#ifdef __linux__

namespace {

// IN_ATTRIB: udev sets a new node's owner and mode a moment after it
// appears, and an open refused until then may succeed now.
constexpr std::uint32_t WATCH_MASK =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A burst ends after this long without events, and is cut off after the cap
// so that a folder that never stops changing still gets looked at.
constexpr int QUIET_MS = 40;
constexpr auto BURST_CAP = std::chrono::milliseconds(400);

// Which entries of one watched folder matter.
struct Filter {
    bool anyName = false;
    std::set<std::string> names;
    bool matches(const std::string& name) const { return anyName || names.count(name) != 0; }
};

// The folder to watch for a wanted folder and entry name ("" for any): the
// folder itself when it exists, else its nearest existing parent, watched for
// the next component down.
std::pair<fs::path, std::string> watchPoint(fs::path folder, std::string name) {
    std::error_code ec;
    while (!fs::is_directory(folder, ec) && folder.has_relative_path()) {
        name = folder.filename().string();
        folder = folder.parent_path();
    }
    return {folder, name};
}

}  // namespace

struct PortWatch::Impl {
    OnChange onChange;
    OnFailure onFailure;
    AddWatch addWatch;
    std::atomic<bool> missing{false};  // a wanted folder could not be watched
    std::set<std::string> reported;    // failure lines already given, guarded by mu
    int fd = -1;                       // inotify
    int wake = -1;                     // eventfd: stop()
    std::thread thread;

    std::mutex mu;                                        // guards wants and watches
    std::set<std::pair<std::string, std::string>> wants;  // folder, entry name or "" for any
    std::map<int, Filter> watches;                        // by watch descriptor

    // Brings the watches in line with the wants: folders that appeared are
    // watched themselves, parents no longer needed are let go.
    void resolve() {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mu);
            resolveLocked(lines);
        }
        if (onFailure)
            for (const std::string& line : lines) onFailure(line);
    }

    void resolveLocked(std::vector<std::string>& lines) {
        std::map<int, Filter> next;
        bool failed = false;
        // A wanted path that is a symbolic link: the node it leads to is
        // followed in its own folder as well, for its attributes (a link to
        // a pseudo-terminal, or a by-id link, whose node's mode changes).
        std::set<std::pair<std::string, std::string>> all = wants;
        for (const auto& [folder, name] : wants) {
            std::error_code ec;
            const fs::path path = fs::path(folder) / name;
            if (name.empty() || !fs::is_symlink(path, ec)) continue;
            const fs::path node = fs::canonical(path, ec);
            if (!ec && node.has_filename()) all.insert({node.parent_path().string(), node.filename().string()});
        }
        for (const auto& [folder, name] : all) {
            const auto [at, entry] = watchPoint(folder, name);
            const int wd = addWatch(fd, at.c_str(), WATCH_MASK);
            if (wd < 0) {
                const int err = errno;
                // The folder went meanwhile: its parent's event brings us back.
                if (err == ENOENT || err == ENOTDIR) continue;
                failed = true;
                const std::string line = "Cannot follow the device nodes in " + at.string() + ": " +
                                         std::strerror(err) + "; looking every second while waiting";
                if (reported.insert(line).second) lines.push_back(line);
                continue;
            }
            Filter& f = next[wd];
            if (entry.empty()) f.anyName = true;
            else f.names.insert(entry);
        }
        for (const auto& [wd, filter] : watches)
            if (!next.count(wd)) inotify_rm_watch(fd, wd);
        watches = std::move(next);
        missing = failed;
    }

    // Reads what is queued; true when any of it matters. *reshape is set when
    // a watched folder itself went, moved or was created on the way to a wanted one.
    bool drain(bool* reshape) {
        alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        bool relevant = false;
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return relevant;  // EAGAIN: drained
            std::lock_guard lock(mu);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const auto w = watches.find(e->wd);
                // Events of a watch let go in resolve() no longer count.
                if (w == watches.end() && !(e->mask & IN_Q_OVERFLOW)) continue;
                if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    relevant = true;
                    *reshape = true;
                    continue;
                }
                if (e->len == 0 || !w->second.matches(e->name)) continue;
                relevant = true;
                // Attributes alone move no watch.
                if ((e->mask & ~IN_ISDIR) == IN_ATTRIB) continue;
                // A wanted entry came or went: when it is a folder on the way
                // to a wanted one, also as a symbolic link to a folder (which
                // carries no IN_ISDIR), the watches move.
                *reshape = true;
            }
        }
    }

    void run() {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            bool reshape = false;
            bool relevant = drain(&reshape);
            const auto end = std::chrono::steady_clock::now() + BURST_CAP;
            while (std::chrono::steady_clock::now() < end) {
                const int ready = ::poll(fds, 2, QUIET_MS);
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) break;
                if (fds[1].revents != 0) return;
                relevant = drain(&reshape) || relevant;
            }
            if (reshape) resolve();
            if (relevant) onChange();
        }
    }
};

PortWatch::PortWatch(OnChange onChange, OnFailure onFailure, AddWatch addWatch) : impl_(std::make_unique<Impl>()) {
    impl_->onChange = std::move(onChange);
    impl_->onFailure = std::move(onFailure);
    impl_->addWatch = addWatch ? std::move(addWatch) : AddWatch([](int fd, const char* path, std::uint32_t mask) {
        return inotify_add_watch(fd, path, mask);
    });
    impl_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    impl_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl_->fd < 0 || impl_->wake < 0) return;  // nothing watches
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

PortWatch::~PortWatch() {
    stop();
    if (impl_->fd >= 0) ::close(impl_->fd);
    if (impl_->wake >= 0) ::close(impl_->wake);
}

void PortWatch::stop() {
    if (!impl_->thread.joinable()) return;
    const std::uint64_t one = 1;
    while (::write(impl_->wake, &one, sizeof one) < 0 && errno == EINTR) {}
    impl_->thread.join();
}

bool PortWatch::active() const { return impl_->thread.joinable(); }

bool PortWatch::complete() const { return active() && !impl_->missing; }

void PortWatch::watchFolder(const std::string& folder) {
    if (impl_->fd < 0 || folder.empty()) return;
    {
        std::lock_guard lock(impl_->mu);
        impl_->wants.insert({fs::path(folder).lexically_normal().string(), ""});
    }
    impl_->resolve();
}

void PortWatch::watchPath(const std::string& path) {
    const fs::path p = fs::path(path).lexically_normal();
    if (impl_->fd < 0 || !p.is_absolute() || !p.has_filename()) return;
    {
        std::lock_guard lock(impl_->mu);
        impl_->wants.insert({p.parent_path().string(), p.filename().string()});
    }
    impl_->resolve();
}

#else  // Nothing watches: ports are listed again only when asked.

struct PortWatch::Impl {};

PortWatch::PortWatch(OnChange, OnFailure, AddWatch) : impl_(std::make_unique<Impl>()) {}
PortWatch::~PortWatch() = default;
void PortWatch::stop() {}
bool PortWatch::active() const { return false; }
bool PortWatch::complete() const { return false; }
void PortWatch::watchFolder(const std::string&) {}
void PortWatch::watchPath(const std::string&) {}

#endif

}  // namespace tarnlink::serial
