// The panel's history in the window: the replies it showed, stepped through
// with the wheel over the panel and with PageUp, PageDown, End and Esc
// wherever the focus is (the dim line says which is shown: status_line.cpp);
// Ctrl+C copying what the panel shows.
#include "tarnlink/panel_history.h"

#include <algorithm>
#include <cmath>

namespace tarnlink {

namespace {

std::optional<std::string> serialOrNone(const std::string& serial) {
    return serial.empty() ? std::nullopt : std::optional<std::string>(serial);
}

}  // namespace

std::string copyText(const PanelText& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string row = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        row.erase(row.find_last_not_of(" \t\r") + 1);
        rows.push_back(std::move(row));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (const std::string& row : rows) out += row + "\n";
    return out;
}

HistoryPanel::HistoryPanel(tk::App& app, tk::TextGrid& grid, std::filesystem::path journalFolder, std::string ownRun,
                           std::function<void()> changed, PastReader::Read read)
    : app_(app), grid_(grid), changed_(std::move(changed)), history_(std::move(journalFolder), std::move(ownRun)) {
    grid_.setText(live_);
    readsWith(std::move(read));
}

void HistoryPanel::show(PanelText text, journal::Clock::time_point at) {
    livePast_ = false;
    history_.add(at, text);
    live_ = std::move(text);
    changed_();
}

void HistoryPanel::showNoReply(PanelText text) {
    // The journal holds none of it.
    live_ = std::move(text);
    livePast_ = false;
    history_.liveIsNoReply();
    changed_();
}

void HistoryPanel::follow(const std::string& path, const std::string& serial) {
    // Another device: the newest page of its journal is read now, so that
    // the first steps back usually find it.
    history_.setPort(path, serialOrNone(serial));
    changed_();
}

void HistoryPanel::readsWith(PastReader::Read read) {
    pastReader_ =
        std::make_unique<PastReader>([&app = app_](std::function<void()> change) { app.post(std::move(change)); },
                                     [this](const PastQuery& q, PastPage page) {
                                         // A step waiting for it is taken now.
                                         if (history_.setPast(q, std::move(page))) changed_();
                                     },
                                     std::move(read));
    readPast();
}

void HistoryPanel::readPast() {
    if (!pastReader_) return;
    if (std::optional<PastQuery> q = history_.nextRead()) pastReader_->request(std::move(*q));
}

void HistoryPanel::draw() {
    readPast();  // the page the next steps need, if any
    const std::optional<PanelText> past = history_.shownText();
    grid_.setText(past ? *past : live_);
    grid_.setDim(livePast_ && !past);  // an earlier reply is told by the indicator
}

bool HistoryPanel::key(tk::Shortcut key) {
    bool moved = false;
    switch (key) {
    case tk::Shortcut::PageUp: moved = history_.back(); break;
    case tk::Shortcut::PageDown: moved = history_.forth(); break;
    case tk::Shortcut::End:
    case tk::Shortcut::Escape: moved = history_.latest(); break;
    case tk::Shortcut::Copy: app_.setClipboard(copyText(grid_.text())); return true;
    case tk::Shortcut::Home:
    case tk::Shortcut::Save: return false;  // the trend view's keys
    }
    if (moved) changed_();
    return moved;
}

void HistoryPanel::wheel(tk::Vec2 at, float steps) {
    // The panel's rows across the window: a blank panel is as wide as none.
    const tk::Vec2 p = grid_.position(), s = grid_.size();
    if (at.y < p.y || at.y >= p.y + s.y) return;
    // Away from the user goes back in time, as a page scrolls up.
    const int n = std::max(1, static_cast<int>(std::lround(std::fabs(steps))));
    bool moved = false;
    for (int i = 0; i < n; ++i) moved = (steps > 0 ? history_.back() : history_.forth()) || moved;
    if (moved) changed_();
}

}  // namespace tarnlink
