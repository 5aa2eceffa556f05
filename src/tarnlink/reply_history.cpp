#include "tarnlink/reply_history.h"

#include "journal/reader.h"

namespace tarnlink {

namespace {

bool samePort(const std::string& port, const std::optional<std::string>& serial, const std::string& otherPort,
              const std::optional<std::string>& otherSerial) {
    // A device that returns at another path is still the same device.
    if (serial && otherSerial) return *serial == *otherSerial;
    return port == otherPort;
}

}  // namespace

std::vector<PastReply> readPastReplies(const PastQuery& q, const std::function<bool()>& stopped) {
    std::vector<PastReply> past;
    if (q.folder.empty() || q.port.empty()) return past;
    journal::Filter f;
    f.kinds = {"reply"};
    f.skim = true;
    f.device = q.serial ? *q.serial : q.port;
    f.stopped = stopped;
    journal::readJournal(q.folder, f, [&](const journal::Entry& e) {
        const nlohmann::json& r = e.record;
        // This run's replies come from add(); records without a run id are
        // older versions', never this run's.
        if (!q.ownRun.empty() && r.value("run", "") == q.ownRun) return;
        const auto lines = r.find("lines");
        if (lines == r.end() || !lines->is_array() || lines->empty()) return;
        std::vector<std::string> rows;
        for (const nlohmann::json& l : *lines) rows.push_back(l.is_string() ? l.get<std::string>() : "");
        past.push_back({e.time, panelFrom(rows)});
    });
    return past;
}

bool ReplyHistory::setPort(const std::string& port, const std::optional<std::string>& serial) {
    if (!port_.empty() && samePort(port, serial, port_, serial_)) {
        port_ = port;  // the same device, perhaps at another path: its history goes on
        serial_ = serial;
        return false;
    }
    port_ = port;
    serial_ = serial;
    ++generation_;  // a read asked for the port before is not this one's
    pastRead_ = folder_.empty();
    waitingSteps_ = 0;
    past_.clear();
    session_.clear();
    for (const Own& o : own_)
        if (samePort(port_, serial_, o.port, o.serial)) session_.push_back(o.entry);
    // The panel shows the last reply added live, whichever port it came for:
    // it is the last of these when it came for this port.
    liveIsLast_ = !own_.empty() && samePort(port_, serial_, own_.back().port, own_.back().serial);
    shown_.reset();
    newer_ = 0;
    return true;
}

std::optional<PastQuery> ReplyHistory::pastQuery() const {
    if (pastRead_ || port_.empty()) return std::nullopt;
    return PastQuery{folder_, port_, serial_, ownRun_, generation_};
}

bool ReplyHistory::setPast(std::uint64_t generation, std::vector<PastReply> past) {
    if (generation != generation_ || pastRead_ || port_.empty()) return false;
    pastRead_ = true;
    past_ = std::move(past);
    // Indices into the entries move as the past comes before them.
    if (shown_) *shown_ += past_.size();
    for (; waitingSteps_ > 0; --waitingSteps_) stepBack();
    return true;
}

void ReplyHistory::add(journal::Clock::time_point at, PanelText text) {
    // A step back from the live reply still waiting for the journal: that
    // reply stays where the user stepped back from, the step taken from it.
    if (waitingSteps_ > 0 && !shown_ && liveIsLast_ && size() > 0) shown_ = size() - 1;
    Entry e{at, std::move(text)};
    own_.push_back({port_, serial_, e});
    session_.push_back(std::move(e));
    liveIsLast_ = true;
    // Browsing stays where the user is; the entries shown keep their indices.
    if (atLatest()) newer_ = 0;
    else ++newer_;
}

const ReplyHistory::Entry& ReplyHistory::at(std::size_t i) const {
    return i < past_.size() ? past_[i] : session_[i - past_.size()];
}

bool ReplyHistory::back() {
    if (port_.empty()) return false;
    if (waitingSteps_ == 0 && stepBack()) return true;
    if (pastRead_) return false;
    // Older than this run's replies: once the journal's come.
    ++waitingSteps_;
    return true;
}

bool ReplyHistory::stepBack() {
    const std::size_t n = size();
    // From the latest: the live text is entry n-1 when it was shown this run.
    const std::size_t from = shown_ ? *shown_ : (liveIsLast_ ? n - 1 : n);
    if (n == 0 || from == 0) return false;
    shown_ = from - 1;
    return true;
}

bool ReplyHistory::forth() {
    if (waitingSteps_ > 0) {
        --waitingSteps_;
        if (atLatest()) newer_ = 0;
        return true;
    }
    if (!shown_) return false;
    const std::size_t next = *shown_ + 1;
    // The last entry, when the panel shows it live, is the latest itself.
    if (next >= size() || (liveIsLast_ && next == size() - 1)) shown_.reset();
    else shown_ = next;
    if (atLatest()) newer_ = 0;
    return true;
}

void ReplyHistory::liveIsNoReply() {
    liveIsLast_ = false;
    shown_.reset();
    waitingSteps_ = 0;
    newer_ = 0;
}

bool ReplyHistory::latest() {
    if (atLatest()) return false;
    shown_.reset();
    waitingSteps_ = 0;
    newer_ = 0;
    return true;
}

std::optional<PanelText> ReplyHistory::shownText() const {
    if (!shown_) return std::nullopt;
    return at(*shown_).text;
}

std::string ReplyHistory::indicator() const {
    if (waitingSteps_ > 0) return READING_JOURNAL;
    if (!shown_) return "";
    const std::string time = journal::recordTime(at(*shown_).at).substr(11, 8);
    const std::string newer = newer_ > 0 ? std::to_string(newer_) + " newer \xC2\xB7 " : "";
    return time + " \xC2\xB7 " + std::to_string(*shown_ + 1) + " of " + std::to_string(size()) + " \xC2\xB7 " +
           newer + "End for the latest";
}

}  // namespace tarnlink
