// The replies the panel showed for one port, from the journal and from this
// run, for stepping back and forth through them. The panel shows either the
// latest reply (its live text) or one chosen here; a new reply while one is
// chosen leaves it shown and is counted as newer. GUI thread only; no widgets, no threads: the
// journal's part is read elsewhere (readPastReplies) and handed in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journal/local_time.h"
#include "utils/panel.h"

namespace tarnlink {

struct PastReply {
    journal::Clock::time_point at;
    PanelText text;
};

// What to read from the journal for a port; `generation` ties the result to
// the port it was asked for.
struct PastQuery {
    std::filesystem::path folder;
    std::string port;
    std::optional<std::string> serial;
    std::string ownRun;  // this run's id in the journal's records
    std::uint64_t generation = 0;
};

// The replies that showed text for the query's port (its serial number when
// it has one), oldest first, leaving out this run's own records (ownRun).
// Any thread; a month of journal takes a few hundred milliseconds. `stopped`
// (asked between lines) ends the read early, with what was read so far.
std::vector<PastReply> readPastReplies(const PastQuery& q, const std::function<bool()>& stopped = {});

// What the panel shows while a step back waits for the journal.
inline constexpr const char* READING_JOURNAL = "Reading the journal\xE2\x80\xA6";

class ReplyHistory {
public:
    // `folder` is the journal's; `ownRun`, the run id, marks this run's
    // records in it, which come from add() instead. An empty folder: this
    // run's alone.
    ReplyHistory(std::filesystem::path folder, std::string ownRun)
        : folder_(std::move(folder)), ownRun_(std::move(ownRun)) {}

    // The port whose replies are stepped through: the connected or the last
    // connected one, known by its USB serial number when it has one. Another
    // port starts over at the latest, its journal not read yet: true then.
    bool setPort(const std::string& port, const std::optional<std::string>& serial);

    // What to read for the current port, while it is still to be read.
    std::optional<PastQuery> pastQuery() const;
    // The read's result (readPastReplies of pastQuery()); steps back asked
    // for while it was read are taken now. False, and nothing changes, when
    // the port changed since it was asked for or it came already.
    bool setPast(std::uint64_t generation, std::vector<PastReply> past);

    // A reply for the current port at `at`: the panel's live text. While an
    // earlier one is shown it stays, and the reply is counted as newer.
    void add(journal::Clock::time_point at, PanelText text);

    // One reply older or newer. False when there is none (or no port).
    // A step back past this run's replies before the journal's came waits
    // for them (true: indicator() says so); forth() takes one such step
    // back again, latest() and add() all of them.
    bool back();
    bool forth();
    // Back to the latest (End, Esc). False when already there.
    bool latest();
    // The panel now shows a text of its own, no reply (a test was sent):
    // back to the latest, and the first step back shows the latest reply.
    void liveIsNoReply();

    bool atLatest() const { return !shown_ && waitingSteps_ == 0; }
    // Steps back waiting for the journal's replies.
    int waitingSteps() const { return waitingSteps_; }
    // While not at the latest: the text to show instead of the live one.
    std::optional<PanelText> shownText() const;
    // While not at the latest: "12:01:05 · 3 of 27 · End for the latest",
    // with "· 2 newer" before "End" once replies came since the step back,
    // or READING_JOURNAL while a step waits for the journal; otherwise "".
    std::string indicator() const;
    // Replies added since the first step back from the latest.
    int newer() const { return newer_; }
    // How many replies there are to step through (the journal's once they
    // came).
    std::size_t size() const { return past_.size() + session_.size(); }

private:
    using Entry = PastReply;
    struct Own {
        std::string port;
        std::optional<std::string> serial;
        Entry entry;
    };
    const Entry& at(std::size_t i) const;
    bool stepBack();

    std::filesystem::path folder_;
    std::string ownRun_;
    std::string port_;
    std::optional<std::string> serial_;
    bool pastRead_ = false;
    std::uint64_t generation_ = 0;  // one more for every port that starts over
    int waitingSteps_ = 0;          // steps back waiting for the journal's replies
    std::vector<Entry> past_;     // from the journal, oldest first
    std::vector<Entry> session_;  // this run's, for the port
    std::vector<Own> own_;        // this run's, every port
    bool liveIsLast_ = false;     // the panel's live text is the last entry
    std::optional<std::size_t> shown_;  // the entry shown, when not the latest
    int newer_ = 0;                     // replies added while not at the latest
};

}  // namespace tarnlink
