// The panel's history in the window: the replies the panel showed, their
// journal part read off the GUI thread, and the keys, wheel and copy that
// step through them. GUI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tarnlink/past_reader.h"
#include "tarnlink/reply_history.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

// The panel's text as Ctrl+C copies it: each row with its trailing blanks
// trimmed, the blank rows at the end left out, each row ending in "\n".
std::string copyText(const PanelText& text);

class HistoryPanel {
public:
    // Shows its text in `grid`; `changed` redraws the panel and its dim line
    // (the window's) whenever what the panel shows changed. `journalFolder`
    // and `ownRun` as ReplyHistory takes them; `read` reads the journal part.
    HistoryPanel(tk::App& app, tk::TextGrid& grid, std::filesystem::path journalFolder, std::string ownRun,
                 std::function<void()> changed, PastReader::Read read = readPastReplies);
    HistoryPanel(const HistoryPanel&) = delete;
    HistoryPanel& operator=(const HistoryPanel&) = delete;

    // A reply handled at `at`: the panel shows it, or keeps an earlier reply
    // shown and counts it.
    void show(PanelText text, journal::Clock::time_point at);
    // A text that is no reply (a test sent): shown, and not one to step back to.
    void showNoReply(PanelText text);
    // The latest text is from before a loss: drawn dim until a reply comes.
    // Shown at the next draw().
    void markPast() { livePast_ = true; }
    bool livePast() const { return livePast_; }
    // The history follows the port at `path`, the device `serial` ("" when unknown).
    void follow(const std::string& path, const std::string& serial);
    // PageUp, PageDown, End, Esc and Ctrl+C; true when one did something.
    bool key(tk::Shortcut key);
    // The wheel turned by `steps` (> 0 away from the user) at `at`: steps
    // through the history when over the panel.
    void wheel(tk::Vec2 at, float steps);
    // The journal part read with `read` from now on (the journal itself, or
    // a stand-in in tests), a read still wanted asked again.
    void readsWith(PastReader::Read read);
    // The panel as the history has it: the chosen or the latest text.
    void draw();
    // Which earlier reply the panel shows; "" for the latest.
    std::string indicator() const { return history_.indicator(); }

    // For the window's test seam.
    PanelText& live() { return live_; }
    ReplyHistory& history() { return history_; }

private:
    // Asks the reader for the journal page the history needs next, if any.
    void readPast();

    tk::App& app_;
    tk::TextGrid& grid_;
    std::function<void()> changed_;
    // The replies the panel showed, to step back through; `live_` is the
    // latest, which the panel shows unless an earlier one is chosen.
    ReplyHistory history_;
    PanelText live_ = PanelText(PANEL_ROWS - 1, '\n');
    bool livePast_ = false;
    // Declared last, so its thread ends before the history goes.
    std::unique_ptr<PastReader> pastReader_;
};

}  // namespace tarnlink
