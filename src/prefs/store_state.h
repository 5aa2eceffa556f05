// What a store holds and how one save goes, shared by the store and its
// writer thread, and the writer itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "prefs/prefs.h"

namespace tarnlink {

struct Preferences::State {
    explicit State(std::filesystem::path f);

    const std::filesystem::path file;
    // How long each save waits with the lock held: TARNLINK_PREFS_WRITE_DELAY_MS.
    const std::chrono::milliseconds writeDelay;

    // The values, changed by the store's owner; a save takes a copy under
    // the lock and puts the file's keys back, never holding it across the disk.
    mutable std::mutex mu;
    nlohmann::json store = nlohmann::json::object();
    std::set<std::string> changed;  // keys set since the load or the last save

    // One save or load at a time, and what only they touch.
    std::mutex saveMu;
    std::filesystem::path brokenAside;  // the name the load announced for an unusable file

    // Writes the values as the class comment says. "" on success, else the cause.
    std::string save();
};

// The thread that saves a store. Its state is shared with the thread, so a
// save still under way when the store goes (a disk that hangs) touches
// nothing freed.
class Preferences::Writer {
public:
    explicit Writer(std::shared_ptr<State> state);
    // After flush(SAVE_PATIENCE): joins an idle writer, leaves one still
    // saving to end with the process.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void changed();  // a value was set
    bool flush(std::chrono::milliseconds patience);

    struct Control {
        std::shared_ptr<State> state;
        std::mutex m;
        std::condition_variable cv;
        bool due = false;    // a change waits for a save
        bool hurry = false;  // a flush waits: save without gathering
        bool stop = false;   // the store is gone: no further save
        bool saving = false;
        std::uint64_t requested = 0;  // changes and flushes asked for
        std::uint64_t done = 0;       // the `requested` the last finished save began at
    };

private:
    static void run(Control& c);

    std::shared_ptr<Control> c_;
    std::thread thread_;
};

}  // namespace tarnlink
