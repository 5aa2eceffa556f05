// The panel's dim bottom line: which earlier reply is shown, a notice, a
// command not sent, the journal's trouble, the link's state, the next
// connection; and the notices that come and go on it.
#include <algorithm>

#include "base/utf8.h"
#include "tarnlink/monitor.h"

namespace tarnlink {

std::string Monitor::statusLine() const {
    if (std::string which = history_->indicator(); !which.empty()) return which;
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
    const float used =
        gridText->cellSize().x * static_cast<float>(cells) + (bottom.empty() ? 0 : tk::px(tk::PADDING) * 2);
    // What just happened, then what lasts: the first that fits.
    for (const auto& [line, shorten] : {std::pair{notice.text(Notice::Clock::now()), true}, std::pair{notSent, false},
                                        std::pair{journalTrouble, false}})
        if (std::string shown = fitted(line, used, shorten); !shown.empty()) return shown;
    return "";
}

std::string Monitor::linkLine() const {
    if (connection_->connected()) {
        if (noReplySince) return noReplyLine(*noReplySince);
        if (history_->livePast() && lostAt) return beforeLossLine(*lostAt);
        return "";
    }
    if (lostAt) return lostLine(*lostAt, connection_->waiting(), lostCause);
    return "";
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

void Monitor::showHistory() {
    history_->draw();
    // Over the chart only a notice, for its few seconds.
    myWindow->setStatusLine(trendShown() ? fitted(notice.text(Notice::Clock::now()), 0, true) : statusLine());
}

void Monitor::notify(std::string text) {
    notice.show(std::move(text), Notice::Clock::now());
    // One timer for the shown notice: a later one replaces it.
    if (noticeEnds) myApp.cancelTimer(*noticeEnds);
    noticeEnds = myApp.postAfter(Notice::SHOWN_FOR, [this] {
        noticeEnds.reset();
        showHistory();
    });
    showHistory();
}

std::function<void(std::string)> Monitor::notifier() {
    return [&app = myApp, this](std::string text) { app.post([this, text = std::move(text)] { notify(text); }); };
}

namespace {

std::string recordsLost(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

}  // namespace

void Monitor::journalTold(const journal::Trouble& t) {
    if (t.failing) {
        // Shown as long as it lasts, the count kept up to date.
        std::string cause = t.cause;
        if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z') cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
        journalTrouble = "Journal not written (" + cause + "): " + recordsLost(t.lost) + " lost";
        showHistory();
    } else if (!journalTrouble.empty()) {
        journalTrouble.clear();
        notify("Journal written again; " + recordsLost(t.lost) + " were lost");
    } else {
        notify("Journal: " + recordsLost(t.lost) + " lost");  // more at once than its queue holds
    }
}

}  // namespace tarnlink
