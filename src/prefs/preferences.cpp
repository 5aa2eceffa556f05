// Loading, reading and writing the store.
#include "prefs/prefs.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

#include "prefs/atomic_write.h"
#include "prefs/file_lock.h"
#include "prefs/stderr_log.h"

namespace tarnlink {

namespace fs = std::filesystem;
using prefs_detail::logError;

namespace {

// How long a save waits for another instance's save to finish.
constexpr std::chrono::milliseconds LOCK_PATIENCE{2000};

enum class ReadResult { Ok, Missing, Failed };

ReadResult readWhole(const fs::path& file, std::string& out, std::string& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return ReadResult::Failed;
    }
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + file.string() + ": " + std::strerror(errno);
            ::close(fd);
            return ReadResult::Failed;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

}  // namespace

Preferences::Preferences(fs::path file) : file_(std::move(file)) {}

fs::path Preferences::lockPath() const {
    return fs::path(file_) += ".lock";
}

void Preferences::load() {
    store_ = nlohmann::json::object();
    changed_.clear();
    std::string text, error;
    switch (readWhole(file_, text, error)) {
        case ReadResult::Missing:
            // A fresh user: the folder is made now so the first write only
            // has to create the file.
            if (std::string err = prefs_detail::makeFolders(file_.parent_path()); !err.empty())
                logError("Preferences load error: " + err);
            return;
        case ReadResult::Failed:
            logError("Preferences load error: " + error);
            return;
        case ReadResult::Ok:
            break;
    }
    try {
        store_ = parse(text);
    } catch (const std::exception& e) {
        logError("Preferences load error: " + file_.string() + ": " + e.what());
    }
}

std::string Preferences::peekString(const fs::path& file, const std::string& key) {
    std::string text, error;
    if (readWhole(file, text, error) != ReadResult::Ok) return "";
    Preferences store(file);
    try {
        store.store_ = parse(text);
    } catch (const std::exception&) {
        return "";
    }
    return store.getString(key);
}

std::string Preferences::getString(const std::string& key) const {
    auto it = store_.find(key);
    if (it == store_.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

bool Preferences::setString(const std::string& key, const std::string& value) {
    store_[key] = value;
    changed_.insert(key);
    std::string error = save();
    if (error.empty()) return true;
    logError("Failed on saving preferences: " + error);
    return false;
}

std::string Preferences::save() {
    if (std::string err = prefs_detail::makeFolders(file_.parent_path()); !err.empty()) return err;
    prefs_detail::FileLock lock(lockPath(), LOCK_PATIENCE);
    if (!lock.held()) return lock.error();

    // The file as another instance may have left it; a file that cannot be
    // read or parsed is replaced by this store, as a plain write would.
    nlohmann::json merged = store_;
    std::string text, error;
    if (readWhole(file_, text, error) == ReadResult::Ok) {
        try {
            merged = parse(text);
            for (const std::string& key : changed_) merged[key] = store_[key];
        } catch (const std::exception&) {
            merged = store_;
        }
    }
    if (std::string err = prefs_detail::writeFileAtomically(file_, serialize(merged)); !err.empty()) return err;
    // Saved: the next save carries only later changes, so a key another
    // instance sets afterwards is not overwritten with this one's old value.
    store_ = std::move(merged);
    changed_.clear();
    return "";
}

}  // namespace tarnlink
