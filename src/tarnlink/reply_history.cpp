#include "tarnlink/reply_history.h"

#include <algorithm>

namespace tarnlink {

namespace {

using journal::Clock;

bool samePort(const std::string& port, const std::optional<std::string>& serial, const std::string& otherPort,
              const std::optional<std::string>& otherSerial) {
    // A device that returns at another path is still the same device.
    if (serial && otherSerial) return *serial == *otherSerial;
    return port == otherPort;
}

// As the journal stores a time: to the millisecond.
Clock::time_point stored(Clock::time_point t) { return std::chrono::floor<std::chrono::milliseconds>(t); }

}  // namespace

PastPage readPastReplies(const PastQuery& q, const std::function<bool()>& stopped) {
    PastPage page;
    if (q.folder.empty() || q.port.empty()) return page;
    journal::BackFilter f;
    f.device = q.serial ? *q.serial : q.port;
    f.kinds = {"reply"};
    // Records without a run id are older versions', never this run's.
    f.ownRun = q.ownRun;
    f.ownFrom = q.ownFrom;
    f.ownAtFrom = q.ownAtFrom;
    f.keep = [](const nlohmann::json& r) {
        const auto lines = r.find("lines");
        return lines != r.end() && lines->is_array() && !lines->empty();
    };
    f.stopped = stopped;
    const journal::BackPage b = journal::readBackward(q.folder, f, q.before, q.count);
    page.from = b.from;
    page.next = b.next;
    page.replies.reserve(b.records.size());
    for (auto it = b.records.rbegin(); it != b.records.rend(); ++it) {
        std::vector<std::string> rows;
        for (const nlohmann::json& l : it->record.at("lines"))
            rows.push_back(l.is_string() ? l.get<std::string>() : "");
        page.replies.push_back({it->time, panelFrom(rows)});
    }
    return page;
}

bool ReplyHistory::ours(const Own& o) const { return !port_.empty() && samePort(port_, serial_, o.port, o.serial); }

const ReplyHistory::Own* ReplyHistory::findOwn(std::uint64_t seq) const {
    for (const std::deque<Own>* list : {&bridge_, &own_})
        for (const Own& o : *list)
            if (o.seq == seq) return &o;
    return nullptr;
}

std::vector<const ReplyHistory::Own*> ReplyHistory::ownOfPort() const {
    std::vector<const Own*> v;
    for (const Own& o : bridge_) v.push_back(&o);  // all the port's, older than own_'s
    for (const Own& o : own_)
        if (ours(o)) v.push_back(&o);
    return v;
}

namespace {

// Where `seq` is among the port's own replies: how many are older.
template <class Own>
std::size_t olderThan(const std::vector<const Own*>& own, std::uint64_t seq) {
    return static_cast<std::size_t>(
        std::lower_bound(own.begin(), own.end(), seq, [](const auto* o, std::uint64_t s) { return o->seq < s; }) -
        own.begin());
}

}  // namespace

ReplyHistory::Step ReplyHistory::pageNewest(std::uint64_t page) const {
    if (folder_.empty() || (lastPage_ && page > *lastPage_)) return {Step::None};
    const auto it = pages_.find(page);
    if (it == pages_.end()) return {Step::Wait, {}, page};
    if (it->second.empty()) return {Step::None};
    return {Step::Moved, Pos{false, 0, page, it->second.size() - 1}};
}

ReplyHistory::Step ReplyHistory::older(const std::optional<Pos>& from) const {
    if (!from || from->own) {
        const std::vector<const Own*> own = ownOfPort();
        // From the latest: the live text is the newest when it was shown this run.
        std::size_t end = own.size();
        if (from) end = olderThan(own, from->seq);
        else if (liveIsLast_ && end > 0) --end;
        if (end > 0) return {Step::Moved, Pos{true, own[end - 1]->seq}};
        return pageNewest(0);
    }
    if (from->index > 0) return {Step::Moved, Pos{false, 0, from->page, from->index - 1}};
    return pageNewest(from->page + 1);
}

ReplyHistory::Step ReplyHistory::newer(const Pos& from) const {
    std::size_t first = 0;  // the first of this run's replies newer than `from`
    const std::vector<const Own*> own = ownOfPort();
    if (!from.own) {
        const std::vector<Entry>& entries = pages_.at(from.page);  // the shown page is kept
        if (from.index + 1 < entries.size()) return {Step::Moved, Pos{false, 0, from.page, from.index + 1}};
        if (from.page > 0) {
            const auto it = pages_.find(from.page - 1);
            if (it == pages_.end()) return {Step::Wait, {}, from.page - 1};
            if (!it->second.empty()) return {Step::Moved, Pos{false, 0, from.page - 1, 0}};
        }
    } else {
        first = olderThan(own, from.seq + 1);
    }
    // The newest, when the panel shows it live, is the latest itself.
    if (first >= own.size() || (liveIsLast_ && first + 1 == own.size())) return {Step::Latest};
    return {Step::Moved, Pos{true, own[first]->seq}};
}

bool ReplyHistory::setPort(const std::string& port, const std::optional<std::string>& serial) {
    if (!port_.empty() && samePort(port, serial, port_, serial_)) {
        port_ = port;  // the same device, perhaps at another path: its history goes on
        serial_ = serial;
        return false;
    }
    port_ = port;
    serial_ = serial;
    forgetPast();
    shown_.reset();
    pending_ = 0;
    depth_ = 0;
    newer_ = 0;
    // The panel shows the last reply added live, whichever port it came for:
    // it is the newest of these when it came for this port.
    liveIsLast_ = !own_.empty() && ours(own_.back());
    return true;
}

void ReplyHistory::forgetPast() {
    ++generation_;  // a page asked for before is not of this part
    pages_.clear();
    cursors_.clear();
    lastPage_.reset();
    boundaryFixed_ = false;
    asked_.reset();
    bridge_.clear();
    pending_ = 0;
    if (shown_ && (!shown_->own || !findOwn(shown_->seq))) {
        shown_.reset();
        depth_ = 0;
        newer_ = 0;
    }
}

std::optional<std::uint64_t> ReplyHistory::wantedPage() const {
    if (folder_.empty() || port_.empty()) return std::nullopt;
    if (pending_ != 0) {
        const Step s = pending_ > 0 ? older(shown_) : newer(*shown_);
        return s.kind == Step::Wait ? std::optional(s.page) : std::nullopt;
    }
    if (!shown_ || shown_->own) {
        // Page 0 once few of this run's replies are left to step back through.
        const std::vector<const Own*> own = ownOfPort();
        const std::size_t left = shown_ ? olderThan(own, shown_->seq) : own.size();
        if (left > READ_AHEAD) return std::nullopt;
        return pageNewest(0).kind == Step::Wait ? std::optional<std::uint64_t>(0) : std::nullopt;
    }
    const std::uint64_t n = shown_->page;
    if (n > 0 && !pages_.count(n - 1)) return n - 1;  // let go of: read again
    if (shown_->index < READ_AHEAD && pageNewest(n + 1).kind == Step::Wait) return n + 1;
    return std::nullopt;
}

std::optional<PastQuery> ReplyHistory::nextRead() {
    const std::optional<std::uint64_t> n = wantedPage();
    if (!n || asked_ == n) return std::nullopt;
    PastQuery q;
    q.folder = folder_;
    q.port = port_;
    q.serial = serial_;
    q.generation = generation_;
    q.page = *n;
    if (*n == 0) {
        if (!boundaryFixed_) {
            // What page 0 leaves out: this run's replies held now, from the
            // oldest on; none held: this run's from now on, a reply in this
            // very millisecond included (it will be held, not read).
            const std::vector<const Own*> own = ownOfPort();
            ownFrom_ = own.empty() ? stored(Clock::now()) - std::chrono::milliseconds(1) : own.front()->entry.at;
            ownAtFrom_ = static_cast<std::size_t>(
                std::count_if(own.begin(), own.end(), [&](const Own* o) { return o->entry.at == ownFrom_; }));
            boundaryFixed_ = true;
        }
        if (!cursors_.empty()) q.before = cursors_[0];
        q.ownRun = ownRun_;
        q.ownFrom = ownFrom_;
        q.ownAtFrom = ownAtFrom_;
    } else {
        if (cursors_.size() <= *n || !cursors_[*n]) return std::nullopt;  // the newer page tells where it starts
        q.before = cursors_[*n];
    }
    asked_ = *n;
    return q;
}

bool ReplyHistory::setPast(const PastQuery& q, PastPage page) {
    if (q.generation != generation_ || port_.empty()) return false;
    if (asked_ == q.page) asked_.reset();
    if (cursors_.size() < q.page + 2) cursors_.resize(q.page + 2);
    // Read again from where it was first read, page 0 is the same page.
    if (q.page == 0 && !cursors_[0]) cursors_[0] = page.from;
    if (page.next) cursors_[q.page + 1] = page.next;
    else lastPage_ = q.page;
    pages_[q.page] = std::move(page.replies);
    settle();
    trim();
    return true;
}

void ReplyHistory::settle() {
    while (pending_ != 0) {
        const Step s = pending_ > 0 ? older(shown_) : (shown_ ? newer(*shown_) : Step{Step::Latest});
        if (s.kind == Step::Wait) return;
        if (s.kind == Step::Moved) {
            shown_ = s.pos;
            if (pending_ > 0) {
                ++depth_;
                --pending_;
            } else {
                if (depth_ > 0) --depth_;
                ++pending_;
            }
            continue;
        }
        if (s.kind == Step::Latest) {
            shown_.reset();
            depth_ = 0;
            newer_ = 0;
        }
        pending_ = 0;  // nothing further that way
    }
}

void ReplyHistory::trim() {
    // The page shown, the newer one and two older; from this run's replies,
    // the first two.
    std::uint64_t lo = 0, hi = 1;
    if (shown_ && !shown_->own) {
        lo = shown_->page > 0 ? shown_->page - 1 : 0;
        hi = shown_->page + PAGES_KEPT - 2;
    }
    std::erase_if(pages_, [&](const auto& p) { return p.first < lo || p.first > hi; });
}

void ReplyHistory::add(Clock::time_point at, PanelText text) {
    // A step back from the live reply still waiting for the journal: that
    // reply stays where the user stepped back from, the step taken from it.
    if (pending_ > 0 && !shown_ && liveIsLast_ && !own_.empty() && ours(own_.back()))
        shown_ = Pos{true, own_.back().seq};
    own_.push_back({++seq_, port_, serial_, {stored(at), std::move(text)}});
    ++added_;
    if (own_.size() > OWN_KEPT) {
        Own gone = std::move(own_.front());
        own_.pop_front();
        if (ours(gone) && boundaryFixed_) {
            // Page 0 was read without it: while the journal's part is shown
            // it stays in memory between the two, else page 0 is read again.
            const bool inPast = shown_ && (!shown_->own || shown_->seq <= gone.seq);
            if (inPast && bridge_.size() < OWN_KEPT) bridge_.push_back(std::move(gone));
            else forgetPast();
        }
    }
    liveIsLast_ = true;
    // Browsing stays where the user is, one step further from the latest.
    if (atLatest()) {
        newer_ = 0;
    } else {
        ++newer_;
        if (shown_) ++depth_;
    }
    trim();
}

bool ReplyHistory::back() {
    if (port_.empty()) return false;
    if (pending_ != 0) {
        ++pending_;  // one more waiting, or one forth fewer
        return true;
    }
    const Step s = older(shown_);
    switch (s.kind) {
    case Step::Moved:
        shown_ = s.pos;
        ++depth_;
        trim();
        return true;
    case Step::Wait: pending_ = 1; return true;
    default: return false;
    }
}

bool ReplyHistory::forth() {
    if (pending_ != 0) {
        --pending_;
        return true;
    }
    if (!shown_) return false;
    const Step s = newer(*shown_);
    switch (s.kind) {
    case Step::Moved:
        shown_ = s.pos;
        if (depth_ > 0) --depth_;
        break;
    case Step::Latest:
        shown_.reset();
        depth_ = 0;
        newer_ = 0;
        break;
    case Step::Wait: pending_ = -1; return true;
    case Step::None: return false;
    }
    trim();
    return true;
}

void ReplyHistory::liveIsNoReply() {
    liveIsLast_ = false;
    shown_.reset();
    pending_ = 0;
    depth_ = 0;
    newer_ = 0;
    trim();
}

bool ReplyHistory::latest() {
    if (atLatest()) return false;
    shown_.reset();
    pending_ = 0;
    depth_ = 0;
    newer_ = 0;
    trim();
    return true;
}

const ReplyHistory::Entry* ReplyHistory::entry(const Pos& p) const {
    if (p.own) {
        const Own* o = findOwn(p.seq);
        return o ? &o->entry : nullptr;
    }
    const auto it = pages_.find(p.page);
    return it != pages_.end() && p.index < it->second.size() ? &it->second[p.index] : nullptr;
}

std::optional<PanelText> ReplyHistory::shownText() const {
    const Entry* e = shown_ ? entry(*shown_) : nullptr;
    if (!e) return std::nullopt;
    return e->text;
}

std::string ReplyHistory::indicator() const {
    if (pending_ != 0) return READING_JOURNAL;
    const Entry* e = shown_ ? entry(*shown_) : nullptr;
    if (!e) return "";
    // How far back, not out of how many: counting the journal's would read it all.
    const std::string newer = newer_ > 0 ? std::to_string(newer_) + " newer \xC2\xB7 " : "";
    return journal::recordTime(e->at).substr(11, 8) + " \xC2\xB7 " + std::to_string(depth_) + " back \xC2\xB7 " +
           newer + "End for the latest";
}

std::size_t ReplyHistory::held() const {
    std::size_t n = own_.size() + bridge_.size();
    for (const auto& [number, entries] : pages_) n += entries.size();
    return n;
}

}  // namespace tarnlink
