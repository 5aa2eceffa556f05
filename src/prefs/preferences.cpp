// Loading, reading and writing the store.
#include "prefs/prefs.h"

#include <cstdlib>
#include <ctime>
#include <thread>

#include "base/hex.h"
#include "base/utf8.h"
#include "prefs/atomic_write.h"
#include "prefs/broken_file.h"
#include "prefs/byte_values.h"
#include "prefs/file_lock.h"
#include "prefs/stderr_log.h"
#include "prefs/store_read.h"
#include "prefs/store_state.h"

namespace tarnlink {

namespace fs = std::filesystem;
using prefs_detail::logError;
using prefs_detail::readStore;
using prefs_detail::StoreRead;

namespace {

// How long a save waits for another instance's save to finish.
constexpr std::chrono::milliseconds LOCK_PATIENCE{2000};

// The one line for a file that cannot be used.
std::string brokenLine(const fs::path& file, const std::string& cause, const fs::path& aside) {
    return file.string() + " " + cause + "; starting with empty preferences (the file is kept as " +
           aside.filename().string() + " when they are next saved)";
}

// A number of milliseconds from the environment; 0 when unset or not one.
std::chrono::milliseconds delayFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return {};
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds{};
}

}  // namespace

Preferences::State::State(fs::path f)
    : file(std::move(f)), writeDelay(delayFromEnvironment("TARNLINK_PREFS_WRITE_DELAY_MS")) {}

Preferences::Preferences(fs::path file) : s_(std::make_shared<State>(std::move(file))) {}

const fs::path& Preferences::path() const { return s_->file; }

fs::path Preferences::lockPath() const { return fs::path(s_->file) += ".lock"; }

void Preferences::load() {
    State& s = *s_;
    std::lock_guard saving(s.saveMu);
    std::lock_guard values(s.mu);
    s.store = nlohmann::json::object();
    s.changed.clear();
    s.brokenAside.clear();
    StoreRead read = readStore(s.file);
    switch (read.outcome) {
    case StoreRead::Outcome::Ok: s.store = std::move(read.store); return;
    case StoreRead::Outcome::Missing:
        // A fresh user: the folder is made now so the first write only
        // has to create the file.
        if (std::string err = prefs_detail::makeFolders(s.file.parent_path()); !err.empty())
            logError("Preferences load error: " + err);
        return;
    case StoreRead::Outcome::Failed: logError("Preferences load error: " + s.file.string() + " " + read.cause); return;
    case StoreRead::Outcome::Broken:
        s.brokenAside = prefs_detail::brokenPath(s.file, std::time(nullptr));
        logError("Preferences load error: " + brokenLine(s.file, read.cause, s.brokenAside));
        return;
    }
}

Preferences::Peeked Preferences::peek(const fs::path& file, const std::string& key) {
    StoreRead read = readStore(file);
    if (read.outcome == StoreRead::Outcome::Missing) return {};
    if (read.outcome != StoreRead::Outcome::Ok) return {"", file.string() + " " + read.cause};
    Preferences store(file);
    store.s_->store = std::move(read.store);
    return {store.getString(key), ""};
}

std::string Preferences::peekString(const fs::path& file, const std::string& key) { return peek(file, key).value; }

std::string Preferences::getString(const std::string& key) const {
    std::lock_guard values(s_->mu);
    auto it = s_->store.find(key);
    if (it == s_->store.end() || !it->is_string()) return "";
    std::string text = it->get<std::string>();
    // The exact bytes, where they are those of this text: a program that
    // knows no "...Bytes" key may have written another text since.
    if (auto bytes = s_->store.find(prefs_detail::bytesKey(key)); bytes != s_->store.end() && bytes->is_string())
        if (std::optional<std::string> exact = bytesOfHex(bytes->get<std::string>()))
            if (validUtf8(*exact) == text) return *exact;
    return text;
}

bool Preferences::setString(const std::string& key, const std::string& value) {
    {
        std::lock_guard values(s_->mu);
        // JSON holds UTF-8 alone: other bytes are kept beside the text.
        const std::string exact = prefs_detail::bytesKey(key);
        if (isValidUtf8(value)) {
            s_->store[key] = value;
            if (s_->store.erase(exact) != 0) s_->changed.insert(exact);
        } else {
            s_->store[key] = validUtf8(value);
            s_->store[exact] = hexOf(value);
            s_->changed.insert(exact);
        }
        s_->changed.insert(key);
    }
    if (writer_) {
        writer_->changed();
        return true;
    }
    std::string error = s_->save();
    if (error.empty()) return true;
    logError("Failed on saving preferences: " + error);
    return false;
}

std::string Preferences::State::save() {
    std::lock_guard saving(saveMu);
    if (std::string err = prefs_detail::makeFolders(file.parent_path()); !err.empty()) return err;
    prefs_detail::FileLock lock(fs::path(file) += ".lock", LOCK_PATIENCE);
    if (!lock.held()) return lock.error();
    if (writeDelay.count() > 0) std::this_thread::sleep_for(writeDelay);

    // The values as they are now; later changes go out with the next save.
    nlohmann::json mine;
    std::set<std::string> keys;
    {
        std::lock_guard values(mu);
        mine = store;
        keys = changed;
    }

    // The file as another instance may have left it. One that cannot be used
    // is set aside, never overwritten; one that cannot be read is replaced
    // by this store, as a plain write would.
    nlohmann::json merged = mine;
    StoreRead now = readStore(file);
    if (now.outcome == StoreRead::Outcome::Ok) {
        merged = std::move(now.store);
        for (const std::string& key : keys) {
            // A key this store took out is taken out of the file too.
            if (mine.contains(key)) merged[key] = mine[key];
            else merged.erase(key);
        }
    } else if (now.outcome == StoreRead::Outcome::Broken) {
        const fs::path planned = brokenAside.empty() ? prefs_detail::brokenPath(file, std::time(nullptr)) : brokenAside;
        std::string err;
        const fs::path aside = prefs_detail::setAside(file, planned, err);
        if (aside.empty()) return file.string() + " " + now.cause + " and " + err;
        // The load's line already named this file; any other is said now.
        if (aside != brokenAside)
            logError("Preferences: " + file.string() + " " + now.cause + "; kept it as " + aside.filename().string() +
                     " and wrote a fresh one");
    }
    brokenAside.clear();
    if (std::string err = prefs_detail::writeFileAtomically(file, serialize(merged)); !err.empty()) return err;
    // Saved: the next save carries only later changes, so a key another
    // instance sets afterwards is not overwritten with this one's old value.
    // A key set again while this save ran keeps its new value and goes out
    // with the next.
    std::lock_guard values(mu);
    std::set<std::string> later;
    for (const std::string& key : changed) {
        const bool has = store.contains(key), had = mine.contains(key);
        if (keys.count(key) != 0 && has == had && (!has || store[key] == mine[key])) continue;
        if (has) merged[key] = store[key];
        else merged.erase(key);
        later.insert(key);
    }
    store = std::move(merged);
    changed = std::move(later);
    return "";
}

}  // namespace tarnlink
