// The panel's area switched between the replies and the trend view: the
// menu item, Esc and the activity light switch back; Home shows the whole
// trend and Ctrl+S exports it. The choice is not remembered.
#include "tarnlink/trend_switch.h"

#include <ctime>

#include "journal/summary.h"
#include "journal/trend.h"
#include "tarnlink/trend_export.h"

namespace tarnlink {

TrendPanel::TrendPanel(tk::App& app, const std::filesystem::path& journalFolder, const tk::Theme& theme,
                       std::function<void(std::string)> notify, std::function<void()> switched)
    : theme_(theme),
      notify_(std::move(notify)),
      switched_(std::move(switched)),
      view_(std::make_shared<TrendView>(
          app, journalFolder,
          journalFolder.empty() ? std::filesystem::path() : journal::summaryFolder(journalFolder))) {}

void TrendPanel::toggle(tk::Vec2 area) {
    if (view_->shown()) view_->hide();
    else view_->show(area);
    switched_();
}

bool TrendPanel::key(tk::Shortcut key) {
    if (!shown()) return false;
    switch (key) {
    case tk::Shortcut::Escape: toggle({}); break;
    case tk::Shortcut::Home: view_->chart()->showAll(); break;
    case tk::Shortcut::Save: save(); break;
    default: break;  // the hidden panel's keys do nothing here
    }
    return true;
}

void TrendPanel::save() {
    const std::shared_ptr<tk::Chart>& chart = view_->chart();
    // Drawn here, on the GUI thread, as the window shows it; encoded and
    // written on a thread of the export's own.
    // Whose readings and when, above the plot: the window's title and the
    // axis' clock times alone would not say.
    const tk::Chart::Span span = chart->shownSpan();
    const std::string caption = trendCaption(view_->device(), span.from, span.to);
    Rgba image = tk::renderImage(*chart, chart->size(), tk::contentScale(), theme_, caption);
    // The span's readings are read back from the journal there too.
    const std::time_t now = std::time(nullptr);
    // Where it went, or why not, in the window too: the program may have been
    // started from the desktop, with nobody reading standard output.
    exportTrend(std::move(image), view_->shownCsv(), now, trendPngText(caption, now), notify_);
}

}  // namespace tarnlink
