// The panel's history in the window: the replies it showed, stepped through
// with the wheel over the panel and with PageUp, PageDown, End and Esc
// wherever the focus is (the dim line says which is shown: status_line.cpp);
// Ctrl+C copying what the panel shows.
#include <algorithm>
#include <cmath>

#include "tarnlink/monitor.h"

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

void Monitor::showReply(PanelText text, journal::Clock::time_point at) {
    notSent.clear();  // a reply ends what a command's failure said
    livePast = false;
    history.add(at, text);
    live = std::move(text);
    showHistory();
}

void Monitor::historyFollows(const std::string& path) {
    // Another device: the newest page of its journal is read now, so that
    // the first steps back usually find it.
    history.setPort(path, serialOrNone(connection_->connectedSerial()));
    showHistory();
}

void Monitor::historyReadsWith(PastReader::Read read) {
    pastReader =
        std::make_unique<PastReader>([&app = myApp](std::function<void()> change) { app.post(std::move(change)); },
                                     [this](const PastQuery& q, PastPage page) {
                                         // A step waiting for it is taken now.
                                         if (history.setPast(q, std::move(page))) showHistory();
                                     },
                                     std::move(read));
    readPast();
}

void Monitor::readPast() {
    if (!pastReader) return;
    if (std::optional<PastQuery> q = history.nextRead()) pastReader->request(std::move(*q));
}

void Monitor::showHistory() {
    readPast();  // the page the next steps need, if any
    const std::optional<PanelText> past = history.shownText();
    gridText->setText(past ? *past : live);
    gridText->setDim(livePast && !past);  // an earlier reply is told by the indicator
    // Over the chart only a notice, for its few seconds.
    myWindow->setStatusLine(trendShown() ? fitted(notice.text(Notice::Clock::now()), 0, true) : statusLine());
}

bool Monitor::historyKey(tk::Shortcut key) {
    bool moved = false;
    switch (key) {
    case tk::Shortcut::PageUp: moved = history.back(); break;
    case tk::Shortcut::PageDown: moved = history.forth(); break;
    case tk::Shortcut::End:
    case tk::Shortcut::Escape: moved = history.latest(); break;
    case tk::Shortcut::Copy: myApp.setClipboard(copyText(gridText->text())); return true;
    case tk::Shortcut::Home:
    case tk::Shortcut::Save: return false;  // the trend view's keys
    }
    if (moved) showHistory();
    return moved;
}

void Monitor::historyWheel(tk::Vec2 at, float steps) {
    // The panel's rows across the window: a blank panel is as wide as none.
    const tk::Vec2 p = gridText->position(), s = gridText->size();
    if (at.y < p.y || at.y >= p.y + s.y) return;
    // Away from the user goes back in time, as a page scrolls up.
    const int n = std::max(1, static_cast<int>(std::lround(std::fabs(steps))));
    bool moved = false;
    for (int i = 0; i < n; ++i) moved = (steps > 0 ? history.back() : history.forth()) || moved;
    if (moved) showHistory();
}

}  // namespace tarnlink
