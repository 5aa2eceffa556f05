// Loading, reading and writing the store.
#include "prefs/prefs.h"

#include <ctime>

#include "prefs/atomic_write.h"
#include "prefs/broken_file.h"
#include "prefs/file_lock.h"
#include "prefs/stderr_log.h"
#include "prefs/store_read.h"

namespace tarnlink {

namespace fs = std::filesystem;
using prefs_detail::logError;
using prefs_detail::StoreRead;
using prefs_detail::readStore;

namespace {

// How long a save waits for another instance's save to finish.
constexpr std::chrono::milliseconds LOCK_PATIENCE{2000};

// The one line for a file that cannot be used.
std::string brokenLine(const fs::path& file, const std::string& cause, const fs::path& aside) {
    return file.string() + " " + cause + "; starting with empty preferences (the file is kept as " +
           aside.filename().string() + " when they are next saved)";
}

}  // namespace

Preferences::Preferences(fs::path file) : file_(std::move(file)) {}

fs::path Preferences::lockPath() const {
    return fs::path(file_) += ".lock";
}

void Preferences::load() {
    store_ = nlohmann::json::object();
    changed_.clear();
    brokenAside_.clear();
    StoreRead read = readStore(file_);
    switch (read.outcome) {
        case StoreRead::Outcome::Ok: store_ = std::move(read.store); return;
        case StoreRead::Outcome::Missing:
            // A fresh user: the folder is made now so the first write only
            // has to create the file.
            if (std::string err = prefs_detail::makeFolders(file_.parent_path()); !err.empty())
                logError("Preferences load error: " + err);
            return;
        case StoreRead::Outcome::Failed: logError("Preferences load error: " + file_.string() + " " + read.cause); return;
        case StoreRead::Outcome::Broken:
            brokenAside_ = prefs_detail::brokenPath(file_, std::time(nullptr));
            logError("Preferences load error: " + brokenLine(file_, read.cause, brokenAside_));
            return;
    }
}

Preferences::Peeked Preferences::peek(const fs::path& file, const std::string& key) {
    StoreRead read = readStore(file);
    if (read.outcome == StoreRead::Outcome::Missing) return {};
    if (read.outcome != StoreRead::Outcome::Ok) return {"", file.string() + " " + read.cause};
    Preferences store(file);
    store.store_ = std::move(read.store);
    return {store.getString(key), ""};
}

std::string Preferences::peekString(const fs::path& file, const std::string& key) {
    return peek(file, key).value;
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

    // The file as another instance may have left it. One that cannot be used
    // is set aside, never overwritten; one that cannot be read is replaced
    // by this store, as a plain write would.
    nlohmann::json merged = store_;
    StoreRead now = readStore(file_);
    if (now.outcome == StoreRead::Outcome::Ok) {
        merged = std::move(now.store);
        for (const std::string& key : changed_) merged[key] = store_[key];
    } else if (now.outcome == StoreRead::Outcome::Broken) {
        const fs::path planned =
            brokenAside_.empty() ? prefs_detail::brokenPath(file_, std::time(nullptr)) : brokenAside_;
        std::string err;
        const fs::path aside = prefs_detail::setAside(file_, planned, err);
        if (aside.empty()) return file_.string() + " " + now.cause + " and " + err;
        // The load's line already named this file; any other is said now.
        if (aside != brokenAside_)
            logError("Preferences: " + file_.string() + " " + now.cause + "; kept it as " +
                     aside.filename().string() + " and wrote a fresh one");
    }
    brokenAside_.clear();
    if (std::string err = prefs_detail::writeFileAtomically(file_, serialize(merged)); !err.empty()) return err;
    // Saved: the next save carries only later changes, so a key another
    // instance sets afterwards is not overwritten with this one's old value.
    store_ = std::move(merged);
    changed_.clear();
    return "";
}

}  // namespace tarnlink
