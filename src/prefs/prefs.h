// The per-application preferences store: string values under string keys,
// held in one JSON file per user and written whole on every change, or, once
// saveInBackground() is called, by a writer thread that gathers changes.
//
// Several instances may share the file (two windows for two devices): each
// save takes a lock beside the file, reads it again and writes back only
// what this instance changed, so neither loses the other's keys.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnlink {

// The window's application id: its preferences file is defaultPath(APP_ID).
inline constexpr const char* APP_ID = "org.kolt4.monitor";

// Preference keys used by the program.
inline constexpr const char* PREF_PORT = "Port";
inline constexpr const char* PREF_THEME = "Theme";
// What the remembered port was: "KOLT-4", or "KOLT-4 " and its USB serial
// number; "" or absent: known by its path alone.
inline constexpr const char* PREF_PORT_DEVICE = "PortDevice";
// The temperature sampling interval in seconds, or "Off"; absent: off.
inline constexpr const char* PREF_SAMPLING = "Sampling";

// Name of the per-user folder shared by applications built on our toolkit.
inline constexpr const char* PREFS_ROOT_FOLDER = "tarnlink";

class Preferences {
public:
    // The file for an application id: $XDG_CONFIG_HOME/tarnlink/<appId>/preferences.json
    // (~/.config when unset) on Linux, ~/Library/Preferences/tarnlink/<appId>/... on macOS.
    static std::filesystem::path defaultPath(const std::string& appId);

    // TARNLINK_PREFS_WRITE_DELAY_MS, for tests and measurements only, makes
    // every save wait that long with the lock held, as a slow disk would.
    explicit Preferences(std::filesystem::path file);
    // With a writer: flush(SAVE_PATIENCE), then the writer is left to end
    // with the process.
    ~Preferences();
    Preferences(Preferences&&) noexcept;
    Preferences& operator=(Preferences&&) noexcept;

    // Reads the file once; on failure the store is empty and the cause goes to
    // standard error as one time-stamped line. Creates a missing folder (0700).
    // Only a regular file of at most 1 MiB is read; one that is not, or does
    // not parse, is renamed to "preferences.json.broken-YYYYMMDD-HHMMSS" by
    // the next save, which then writes a fresh file.
    void load();

    // The stored string, or "" when absent or not a string.
    std::string getString(const std::string& key) const;

    // Stores the value and saves: under the lock, the file as it is now with
    // every key this store has set since its last save, written atomically.
    // Keys another instance wrote meanwhile are kept and become readable here.
    // A failure is reported on standard error; the value stays in memory and
    // goes out with the next save. Returns false when the file could not be
    // written. With the writer the value is readable at once and the save is
    // left to it: this never waits on the disk or the lock, and returns true.
    bool setString(const std::string& key, const std::string& value);

    // From now on saves happen on a thread of their own: a change wakes it,
    // it waits a moment for the changes that follow, and writes them all
    // in one save. Call after load(), on the thread that sets values.
    void saveInBackground();
    // Every change made so far written (a failed save is tried again), or
    // `patience` passed: what a program does before it ends. Returns true
    // when nothing is left unsaved; a save that does not end in time is
    // said in one line on standard error.
    bool flush(std::chrono::milliseconds patience);
    // How long the destructor's flush waits; a program's end may use it too.
    static constexpr std::chrono::milliseconds SAVE_PATIENCE{3000};

    const std::filesystem::path& path() const;
    // The lock file beside the preferences file: "preferences.json.lock".
    std::filesystem::path lockPath() const;

    // The string stored under key in `file`, read by the same rules as load.
    // For readers that share another program's file: creates, renames,
    // writes and prints nothing, and leaves saying so to the caller.
    struct Peeked {
        std::string value;    // "" when absent, not a string, or the file cannot be used
        std::string problem;  // "" or why the file cannot be used, naming it, in plain words
    };
    static Peeked peek(const std::filesystem::path& file, const std::string& key);
    // peek(file, key).value: a missing, unreadable or malformed file reads as "".
    static std::string peekString(const std::filesystem::path& file, const std::string& key);

    // The file's exact contents for a store: compact JSON, keys in byte order,
    // <, > and & escaped as \u003c, \u003e, \u0026, one line feed at the end.
    static std::string serialize(const nlohmann::json& store);

    // Parses file contents into a store object; throws on malformed input
    // or a top level that is not an object.
    static nlohmann::json parse(const std::string& text);

private:
    // The values and the file's state, shared with the writer thread, which
    // may outlive this object when a save takes longer than the program.
    struct State;
    class Writer;

    std::shared_ptr<State> s_;
    std::unique_ptr<Writer> writer_;  // none until saveInBackground()
};

}  // namespace tarnlink
