// Saving on a thread of its own: the store's owner sets values and never
// waits on the lock or the disk; bursts of changes go out in one save.
#include <utility>

#include "prefs/stderr_log.h"
#include "prefs/store_state.h"

namespace tarnlink {

namespace {

using prefs_detail::logError;

// How long a change waits for those that follow it (a setting changed again and again,
// a device that comes and goes) before they are saved together.
constexpr std::chrono::milliseconds GATHER{100};

}  // namespace

void Preferences::Writer::run(Control& c) {
    std::unique_lock lk(c.m);
    for (;;) {
        c.cv.wait(lk, [&] { return c.due || c.stop; });
        if (c.stop) return;
        if (!c.hurry) c.cv.wait_for(lk, GATHER, [&] { return c.hurry || c.stop; });
        if (c.stop) return;
        c.due = false;
        c.hurry = false;
        const std::uint64_t asked = c.requested;
        c.saving = true;
        lk.unlock();
        const std::string err = c.state->save();
        if (!err.empty()) logError("Failed on saving preferences: " + err);
        lk.lock();
        c.saving = false;
        c.done = asked;
        c.cv.notify_all();
    }
}

Preferences::Writer::Writer(std::shared_ptr<State> state) : c_(std::make_shared<Control>()) {
    c_->state = std::move(state);
    thread_ = std::thread([c = c_] { run(*c); });
}

Preferences::Writer::~Writer() {
    flush(SAVE_PATIENCE);
    std::unique_lock lk(c_->m);
    c_->stop = true;
    const bool saving = c_->saving;
    lk.unlock();
    c_->cv.notify_all();
    // One still saving holds its own share of the state and ends after the
    // save; waiting for it is what flush's bound is there to prevent.
    if (saving) thread_.detach();
    else thread_.join();
}

void Preferences::Writer::changed() {
    {
        std::lock_guard lk(c_->m);
        ++c_->requested;
        c_->due = true;
    }
    c_->cv.notify_all();
}

bool Preferences::Writer::flush(std::chrono::milliseconds patience) {
    State& s = *c_->state;
    const auto unsaved = [&s] {
        std::lock_guard values(s.mu);
        return !s.changed.empty();
    };
    if (!unsaved()) return true;
    std::unique_lock lk(c_->m);
    // A save due or under way takes every change asked for so far; with
    // none, the changes are what a failed save left, and are tried again.
    if (!c_->due && !c_->saving) {
        ++c_->requested;
        c_->due = true;
    }
    c_->hurry = true;
    const std::uint64_t asked = c_->requested;
    c_->cv.notify_all();
    if (!c_->cv.wait_for(lk, patience, [&] { return c_->done >= asked; })) {
        logError("Failed on saving preferences: " + s.file.string() + " was not written within " +
                 std::to_string(patience.count()) + " ms (a slow disk, or another instance holding " +
                 "its lock); the latest changes are not saved");
        return false;
    }
    lk.unlock();
    return !unsaved();
}

Preferences::~Preferences() = default;
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

void Preferences::saveInBackground() {
    if (!writer_) writer_ = std::make_unique<Writer>(s_);
}

bool Preferences::flush(std::chrono::milliseconds patience) {
    if (writer_) return writer_->flush(patience);
    {
        std::lock_guard values(s_->mu);
        if (s_->changed.empty()) return true;
    }
    // Without a writer the save is this caller's.
    const std::string err = s_->save();
    if (!err.empty()) logError("Failed on saving preferences: " + err);
    return err.empty();
}

}  // namespace tarnlink
