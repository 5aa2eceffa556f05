// The window's journal of a session: what happens on the link, as records.
//
// Menu commands and every reply but a keep-alive's are recorded one by one,
// with the time since the command a reply answers. Keep-alives and
// clock-sets are not (one every 3 s would swamp the journal): the device
// going silent while connected, and answering again (as the connection's
// SilenceWatch tells it), stand for them. GUI
// thread only, as every LinkObserver; the journal's queue never waits on
// the disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "journal/writer.h"
#include "link/link_events.h"

namespace tarnlink {

class SessionJournal : public LinkObserver {
public:
    using Clock = std::chrono::steady_clock;

    explicit SessionJournal(journal::Journal& journal);

    void connected(const std::string& path, const std::string& serial) override;
    void disconnected(const std::string& path, DownReason why, const std::string& cause) override;
    void waiting(const std::string& path) override;
    void reconnected(const std::string& path, const std::string& lostPath, const std::string& serial) override;
    void openFailed(const std::string& path, const std::string& serial, const std::string& cause) override;
    void sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) override;
    void writeTimedOut(const Bytes& msg) override;
    void damagedFrame(const Bytes& frame) override;
    void reply(const Bytes& msg, const Bytes& frame, std::chrono::system_clock::time_point at) override;
    void silent(std::chrono::milliseconds after) override;
    void answering() override;

private:
    journal::Device device(const std::string& path) const;
    void up(const std::string& path, const std::string& serial);

    journal::Journal& journal_;

    std::string port_;                                 // the connected or last connected port
    std::optional<std::string> serial_;                // its USB serial number
    std::map<std::uint8_t, Clock::time_point> asked_;  // unanswered commands, by code
    std::string lastCommand_;
    bool backgroundStalled_ = false;  // a keep-alive or clock-set timed out; told once until one goes out
    std::string lastOpenFailure_;     // told once until a connection or another failure
};

// The window's journal: its records as "tarnlink", or none (--no-journal).
// `trouble` hears of lost records on the writer's thread.
std::unique_ptr<journal::Journal> openJournal(bool on, std::function<void(const journal::Trouble&)> trouble = {});

// The observer that records the window's session into `journal`; null when
// the journal is off.
std::shared_ptr<SessionJournal> sessionJournal(journal::Journal& journal);

}  // namespace tarnlink
