// The panel's history in the window: the replies it showed, stepped through
// with the wheel over the panel and with PageUp, PageDown, End and Esc
// wherever the focus is; the line that says which is shown; Ctrl+C copying
// what the panel shows.
#include <algorithm>
#include <cmath>

#include "tarnlink/monitor.h"
#include "base/utf8.h"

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
    history.setPort(path, serialOrNone(connection->connectedSerial()));
    showHistory();
}

void Monitor::historyReadsWith(PastReader::Read read) {
    pastReader = std::make_unique<PastReader>(
        [&app = myApp](std::function<void()> change) { app.post(std::move(change)); },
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

std::string Monitor::fitted(const std::string& line, float used, bool shorten) const {
    const float room = myWindow->size().x - 2 * tk::px(tk::PADDING) - used;
    if (line.empty() || tk::textWidth(line) <= room) return line;
    if (!shorten) return "";
    // The middle gives way (a path's folder), the start and the end stay.
    constexpr std::size_t LEAST = 16;
    for (std::size_t n = codePointCount(line); n-- > LEAST;)
        if (std::string s = tk::shortenMiddle(line, n); tk::textWidth(s) <= room) return s;
    return "";
}

std::string Monitor::linkLine() const {
    if (connection->connected()) {
        if (noReplySince) return noReplyLine(*noReplySince);
        if (livePast && lostAt) return beforeLossLine(*lostAt);
        return "";
    }
    if (lostAt) return lostLine(*lostAt, connection->waiting(), lostCause);
    return "";
}

std::string Monitor::statusLine() const {
    if (std::string which = history.indicator(); !which.empty()) return which;
    if (std::string fits = notSentShown(); !fits.empty()) return fits;
    if (std::string link = linkLine(); !link.empty()) return link;
    if (!nextPort.empty()) return nextConnectionLine(nextPort);
    return "";
}

std::string Monitor::notSentShown() const {
    // Beside the panel's bottom row, never over a reply's text.
    const std::string& text = gridText->text();
    const std::size_t lastRow = text.rfind('\n');
    const std::string bottom = lastRow == std::string::npos ? text : text.substr(lastRow + 1);
    // One cell for each character: every byte that does not continue one.
    const auto cells = std::count_if(bottom.begin(), bottom.end(), [](char c) { return (c & 0xC0) != 0x80; });
    const float used = gridText->cellSize().x * static_cast<float>(cells) + (bottom.empty() ? 0 : tk::px(tk::PADDING) * 2);
    // What just happened, then what lasts: the first that fits.
    for (const auto& [line, shorten] : {std::pair{notice.text(Notice::Clock::now()), true}, std::pair{notSent, false},
                                        std::pair{journalTrouble, false}})
        if (std::string shown = fitted(line, used, shorten); !shown.empty()) return shown;
    return "";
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
