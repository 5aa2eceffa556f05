// The replies the panel showed for one port, from this run and from the
// journal, for stepping back and forth through them. The panel shows either
// the latest reply (its live text) or one chosen here; a new reply while one
// is chosen leaves it shown and is counted as newer. GUI thread only; no widgets, no threads: the
// journal's pages are read elsewhere (readPastReplies) and handed in.
//
// What it holds is bounded, however long the window runs: this run's latest
// OWN_KEPT replies (every port), and of the journal at most PAGES_KEPT pages
// of PAST_PAGE replies around the one shown. Older replies, this run's
// included, are read again from the journal, newest first, a page ahead of
// the steps back so that a step rarely waits.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journal/back_reader.h"
#include "journal/local_time.h"
#include "panel_text/panel.h"

namespace tarnlink {

// Replies in one page of the journal's.
inline constexpr std::size_t PAST_PAGE = 100;
// This run's latest replies kept, every port together.
inline constexpr std::size_t OWN_KEPT = 256;
// Pages of the journal's kept: the one shown, one newer, two older.
inline constexpr std::size_t PAGES_KEPT = 4;
// A page is read ahead once a step back comes within this many replies of
// the oldest one held.
inline constexpr std::size_t READ_AHEAD = PAST_PAGE / 2;

struct PastReply {
    journal::Clock::time_point at;
    PanelText text;
};

// One page of a port's replies to read from the journal; `generation` ties
// the result to the port (and the pages) it was asked for.
struct PastQuery {
    std::filesystem::path folder;
    std::string port;
    std::optional<std::string> serial;
    std::uint64_t generation = 0;
    std::uint64_t page = 0;                 // 0: the newest
    std::optional<journal::Cursor> before;  // none: from the journal's end
    // This run's replies held in memory, left out (page 0 only): see
    // journal::BackFilter.
    std::string ownRun;
    journal::Clock::time_point ownFrom{};
    std::size_t ownAtFrom = 0;
    std::size_t count = PAST_PAGE;
};

struct PastPage {
    std::vector<PastReply> replies;       // oldest first
    std::optional<journal::Cursor> from;  // where the read started
    std::optional<journal::Cursor> next;  // where an older page starts; none: no older reply
};

// The query's page: the replies that showed text for its port (its serial
// number when it has one), read backwards. Any thread; costs what the page
// holds, not what the journal holds. `stopped` (asked between lines) ends
// the read early; what it read then is of no use.
PastPage readPastReplies(const PastQuery& q, const std::function<bool()>& stopped = {});

// What the panel shows while a step waits for the journal.
inline constexpr const char* READING_JOURNAL = "Reading the journal\xE2\x80\xA6";

class ReplyHistory {
public:
    // `folder` is the journal's; `ownRun`, the run id, marks this run's
    // records in it. An empty folder: this run's latest OWN_KEPT alone.
    ReplyHistory(std::filesystem::path folder, std::string ownRun)
        : folder_(std::move(folder)), ownRun_(std::move(ownRun)) {}

    // The port whose replies are stepped through: the connected or the last
    // connected one, known by its USB serial number when it has one. Another
    // port starts over at the latest, nothing of its journal read yet: true
    // then.
    bool setPort(const std::string& port, const std::optional<std::string>& serial);

    // The journal page to read now, once: the one a waiting step needs, else
    // the one the next steps will (the first page as soon as a port is set).
    // Nothing while that one is being read or none is needed.
    std::optional<PastQuery> nextRead();
    // A page read for nextRead()'s query: kept, and steps that waited for it
    // taken. False, and nothing changes, when it is no longer wanted (the
    // port changed, or what this run holds moved on since it was asked).
    bool setPast(const PastQuery& q, PastPage page);

    // A reply for the current port, handled at `at` (the time its journal
    // record has): the panel's live text. While an earlier one is shown it
    // stays, and the reply is counted as newer.
    void add(journal::Clock::time_point at, PanelText text);

    // One reply older or newer. False when there is none (or no port). A
    // step into a page not read yet waits for it (true: indicator() says
    // so); the opposite step takes one such step back, latest() and add()
    // all of them.
    bool back();
    bool forth();
    // Back to the latest (End, Esc). False when already there.
    bool latest();
    // The panel now shows a text of its own, no reply (a test was sent):
    // back to the latest, and the first step back shows the latest reply.
    void liveIsNoReply();

    bool atLatest() const { return !shown_ && pending_ == 0; }
    // Steps waiting for the journal: > 0 back, < 0 forth.
    int waitingSteps() const { return pending_; }
    // While not at the latest: the text to show instead of the live one.
    std::optional<PanelText> shownText() const;
    // While not at the latest: "12:01:05 · 3 back · End for the latest",
    // with "2 newer · " before "End" once replies came since the step back,
    // or READING_JOURNAL while a step waits for the journal; otherwise "".
    std::string indicator() const;
    // Replies added since the first step back from the latest.
    int newer() const { return newer_; }
    // A page asked for by nextRead() has not come yet.
    bool reading() const { return asked_.has_value(); }
    // Replies held in memory, this run's and the journal's pages.
    std::size_t held() const;
    // Replies added this run, every port.
    std::uint64_t added() const { return added_; }

private:
    using Entry = PastReply;
    struct Own {
        std::uint64_t seq;  // one more for every reply added
        std::string port;
        std::optional<std::string> serial;
        Entry entry;
    };
    // Where the shown reply is: one of this run's (by seq), or a page's.
    struct Pos {
        bool own = true;
        std::uint64_t seq = 0;
        std::uint64_t page = 0;
        std::size_t index = 0;  // in the page, oldest first
    };
    struct Step {
        enum { Moved, Latest, None, Wait } kind;
        Pos pos{};
        std::uint64_t page = 0;  // the page a Wait needs
    };
    bool ours(const Own& o) const;
    const Own* findOwn(std::uint64_t seq) const;
    // This run's replies of the current port, oldest first.
    std::vector<const Own*> ownOfPort() const;
    Step older(const std::optional<Pos>& from) const;
    Step newer(const Pos& from) const;
    Step pageNewest(std::uint64_t page) const;
    // Takes the waiting steps a page made possible.
    void settle();
    // Lets go of pages far from the one shown.
    void trim();
    // Lets go of the journal's part: read again from its end when needed.
    void forgetPast();
    const Entry* entry(const Pos& p) const;
    std::optional<std::uint64_t> wantedPage() const;

    std::filesystem::path folder_;
    std::string ownRun_;
    std::string port_;
    std::optional<std::string> serial_;
    std::uint64_t generation_ = 0;  // one more whenever the journal's part starts over
    std::uint64_t seq_ = 0;
    std::uint64_t added_ = 0;
    std::deque<Own> own_;  // this run's latest, every port, oldest first
    // This port's, let go from own_ while a page was shown: between the
    // pages and own_, so that what is shown stays in place.
    std::deque<Own> bridge_;
    // The journal's part: pages by number (0 the newest), each oldest first;
    // where each page read so far starts (cursors_[0]: the journal's end as
    // page 0 first found it); the last page, once read.
    std::map<std::uint64_t, std::vector<Entry>> pages_;
    std::vector<std::optional<journal::Cursor>> cursors_;
    std::optional<std::uint64_t> lastPage_;
    // What page 0 leaves out, fixed when it is first asked for: this run's
    // replies held then.
    bool boundaryFixed_ = false;
    journal::Clock::time_point ownFrom_{};
    std::size_t ownAtFrom_ = 0;
    std::optional<std::uint64_t> asked_;  // the page being read
    bool liveIsLast_ = false;             // the panel's live text is the port's newest own reply
    std::optional<Pos> shown_;            // the reply shown, when not the latest
    int pending_ = 0;                     // steps waiting for a page
    std::size_t depth_ = 0;               // steps back from the latest to the one shown
    int newer_ = 0;                       // replies added while not at the latest
};

}  // namespace tarnlink
