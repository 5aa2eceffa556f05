// A narrow look inside the window for tests, benchmarks and the layout probe:
// its controls and the panel's state, reached without making them public.
// The program itself never uses it.
#pragma once

#include <memory>
#include <string>

#include "tarnlink/monitor.h"

namespace tarnlink {

class MonitorProbe {
public:
    explicit MonitorProbe(Monitor& m) : m_(m) {}

    // The controls, left to right, and the panel.
    tk::Button& light() const { return *m_.btnAct; }
    tk::MenuButton& menuButton() const { return *m_.menuBtn; }
    tk::Select& ports() const { return *m_.combo; }
    tk::Button& scanButton() const { return *m_.btnScan; }
    tk::Button& connectButton() const { return *m_.btnConnect; }
    tk::TextGrid& panel() const { return *m_.gridText; }
    // The "+" button's menu.
    tk::Menu& commands() const { return *m_.menu; }
    const std::shared_ptr<tk::Menu>& commandMenu() const { return m_.menu; }
    TrendView& trend() const { return *m_.trend_->view(); }

    // The panel's state: its latest text, a command not sent, the history.
    PanelText& live() const { return m_.history_->live(); }
    std::string& notSent() const { return m_.notSent; }
    ReplyHistory& history() const { return m_.history_->history(); }
    // How the ports are listed from now on.
    PortLister& lister() const { return m_.lister; }

    // As the link tells them: a reply to show, the history following a port.
    void showReply(PanelText text, journal::Clock::time_point at = journal::Clock::now()) const {
        m_.showReply(std::move(text), at);
    }
    void historyFollows(const std::string& path) const { m_.historyFollows(path); }
    void historyReadsWith(PastReader::Read read) const { m_.history_->readsWith(std::move(read)); }
    void showHistory() const { m_.showHistory(); }

private:
    Monitor& m_;
};

}  // namespace tarnlink
