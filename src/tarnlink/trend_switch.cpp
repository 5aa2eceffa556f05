// The panel's area switched between the replies and the trend view: the
// menu item, Esc and the activity light switch back; Home shows the whole
// trend and Ctrl+S exports it. The choice is not remembered.
#include <algorithm>
#include <ctime>

#include "journal/trend.h"
#include "tarnlink/monitor.h"
#include "tarnlink/trend_export.h"

namespace tarnlink {

bool Monitor::trendShown() const { return trend && trend->shown(); }

void Monitor::toggleTrend() {
    if (!trend) return;
    if (trend->shown()) {
        trend->hide();
        btnAct->setTooltip("Lights when the device answers");
    } else {
        // The panel's area: its rows' height across the whole window, the
        // room the panel leaves empty beside shorter replies included; never
        // more, so the window keeps its size.
        const float across = myWindow->content() ? myWindow->content()->size().x : gridText->size().x;
        trend->show({std::max(across, gridText->size().x), gridText->size().y});
        btnAct->setTooltip("Lights when the device answers; a click shows the replies again");
    }
    layout();
    showHistory();  // the panel's status line, or none over the chart
}

bool Monitor::trendKey(tk::Shortcut key) {
    if (!trendShown()) return false;
    switch (key) {
    case tk::Shortcut::Escape: toggleTrend(); break;
    case tk::Shortcut::Home: trend->chart()->showAll(); break;
    case tk::Shortcut::Save: saveTrend(); break;
    default: break;  // the hidden panel's keys do nothing here
    }
    return true;
}

void Monitor::saveTrend() {
    const std::shared_ptr<tk::Chart>& chart = trend->chart();
    // Drawn here, on the GUI thread, as the window shows it; encoded and
    // written on a thread of the export's own.
    // Whose readings and when, above the plot: the window's title and the
    // axis' clock times alone would not say.
    const tk::Chart::Span span = chart->shownSpan();
    const std::string caption = trendCaption(trend->device(), span.from, span.to);
    Rgba image = tk::renderImage(*chart, chart->size(), tk::contentScale(), theme, caption);
    // The span's readings are read back from the journal there too.
    const std::time_t now = std::time(nullptr);
    // Where it went, or why not, in the window too: the program may have been
    // started from the desktop, with nobody reading standard output.
    exportTrend(std::move(image), trend->shownCsv(), now, trendPngText(caption, now), notifier());
}

}  // namespace tarnlink
