// The replies the panel showed for one port, from the journal and from this
// run, for stepping back and forth through them. The panel shows either the
// latest reply (its live text) or one chosen here; a new reply always
// returns to the latest. GUI thread only; no widgets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/local_time.h"
#include "utils/panel.h"

namespace tarnlink {

class ReplyHistory {
public:
    // `folder` is the journal's; `ownPid` marks this run's records in it,
    // which come from add() instead. An empty folder: this run's alone.
    ReplyHistory(std::filesystem::path folder, long ownPid) : folder_(std::move(folder)), ownPid_(ownPid) {}

    // The port whose replies are stepped through: the connected or the last
    // connected one, known by its USB serial number when it has one. Another
    // port starts over at the latest.
    void setPort(const std::string& port, const std::optional<std::string>& serial);

    // A reply the panel shows now, at `at`, for the current port.
    void add(journal::Clock::time_point at, PanelText text);

    // One reply older or newer. False when there is none (or no port).
    // The first step back reads the journal.
    bool back();
    bool forth();
    // Back to the latest (End, Esc). False when already there.
    bool latest();

    bool atLatest() const { return !shown_; }
    // While not at the latest: the text to show instead of the live one.
    std::optional<PanelText> shownText() const;
    // While not at the latest: "12:01:05 · 3 of 27 · End for the latest";
    // otherwise "".
    std::string indicator() const;
    // How many replies there are to step through (read once the first step
    // back has read the journal).
    std::size_t size() const { return past_.size() + session_.size(); }

private:
    struct Entry {
        journal::Clock::time_point at;
        PanelText text;
    };
    struct Own {
        std::string port;
        std::optional<std::string> serial;
        Entry entry;
    };
    const Entry& at(std::size_t i) const;
    void readPast();

    std::filesystem::path folder_;
    long ownPid_;
    std::string port_;
    std::optional<std::string> serial_;
    bool pastRead_ = false;
    std::vector<Entry> past_;     // from the journal, oldest first
    std::vector<Entry> session_;  // this run's, for the port
    std::vector<Own> own_;        // this run's, every port
    bool liveIsLast_ = false;     // the panel's live text is the last entry
    std::optional<std::size_t> shown_;  // the entry shown, when not the latest
};

}  // namespace tarnlink
