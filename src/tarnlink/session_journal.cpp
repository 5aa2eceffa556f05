#include "tarnlink/session_journal.h"

#include <ctime>

#include "slip/commands.h"
#include "toolkit/toolkit.h"
#include "slip/packet.h"
#include "utils/journal_reply.h"

namespace tarnlink {
namespace {

std::optional<std::string> serialOrNone(const std::string& serial) {
    return serial.empty() ? std::nullopt : std::optional<std::string>(serial);
}

// A command from the menu, not one the link sends on its own.
bool menuCommand(const Bytes& msg, std::uint8_t addr) {
    return addr == ADDR_CMD && !msg.empty() && findCommand(msg[0]) != nullptr;
}

std::string nameOf(const Bytes& msg) { return msg.empty() ? std::string() : commandNameOf(msg[0]); }

}  // namespace

SessionJournal::SessionJournal(journal::Journal& journal, After after, std::chrono::milliseconds silentAfter)
    : journal_(journal), after_(std::move(after)), silentAfter_(silentAfter) {}

journal::Device SessionJournal::device(const std::string& path) const {
    // The serial number belongs to the port it was learnt for.
    return {path, path == port_ ? serial_ : std::nullopt};
}

void SessionJournal::up(const std::string& path, const std::string& serial) {
    port_ = path;
    serial_ = serialOrNone(serial);
    up_ = true;
    silent_ = false;
    backgroundStalled_ = false;
    lastOpenFailure_.clear();
    asked_.clear();
    // A new connection is given the whole wait before it counts as silent.
    lastAnswer_ = Clock::now();
    armSilence();
}

void SessionJournal::connected(const std::string& path, const std::string& serial) {
    up(path, serial);
    journal_.link(device(path), journal::LinkEvent::Connected);
}

void SessionJournal::disconnected(const std::string& path, DownReason why, const std::string& cause) {
    up_ = false;
    silent_ = false;
    // Nothing to check while down: a pending check would only wake the GUI.
    if (silenceTimer_ && cancelSilence_) cancelSilence_();
    silenceTimer_ = false;
    asked_.clear();
    switch (why) {
    case DownReason::User: journal_.link(device(path), journal::LinkEvent::Disconnected, "by the user"); break;
    case DownReason::Test:
        journal_.link(device(path), journal::LinkEvent::Disconnected,
                      lastCommand_.empty() ? "after a test" : "after the " + lastCommand_ + " test");
        break;
    case DownReason::Lost: journal_.link(device(path), journal::LinkEvent::Lost, cause); break;
    }
}

void SessionJournal::waiting(const std::string& path) { journal_.link(device(path), journal::LinkEvent::Waiting); }

void SessionJournal::reconnected(const std::string& path, const std::string& lostPath, const std::string& serial) {
    up(path, serial);
    journal_.link(device(path), journal::LinkEvent::Reconnected, path == lostPath ? "" : "lost at " + lostPath);
}

void SessionJournal::openFailed(const std::string& path, const std::string& serial, const std::string& cause) {
    // A wait for a lost device tries again at every change of the device
    // nodes; one record stands for the same failure repeated.
    const std::string key = path + '\n' + cause;
    if (key == lastOpenFailure_) return;
    lastOpenFailure_ = key;
    journal_.link({path, serialOrNone(serial)}, journal::LinkEvent::OpenFailed, cause);
}

void SessionJournal::sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) {
    // Nothing reached a port that was not open.
    if (r.status.err == serial::ERR_CLOSED) return;
    if (r.ok()) backgroundStalled_ = false;
    if (!menuCommand(msg, addr)) return;
    // A write that failed is recorded with why: the device never had it.
    journal_.sent(device(port_), nameOf(msg), packetOf(pack(msg, addr)), r.ok() ? "" : r.status.text);
    if (!r.ok()) return;
    lastCommand_ = nameOf(msg);
    asked_[msg[0]] = Clock::now();
}

void SessionJournal::writeTimedOut(const Bytes& msg) {
    // A stalled device would refuse a keep-alive every 3 s; the first stands
    // for the rest until one goes out.
    if (!menuCommand(msg, ADDR_CMD)) {
        if (backgroundStalled_) return;
        backgroundStalled_ = true;
    }
    journal_.link(device(port_), journal::LinkEvent::WriteTimedOut,
                  "the device took none of " + nameOf(msg) + " within " +
                      std::to_string(serial::WRITE_TIMEOUT.count()) + " ms");
}

void SessionJournal::damagedFrame(const Bytes& frame) {
    journal_.link(device(port_), journal::LinkEvent::DamagedFrame, "", frame);
}

void SessionJournal::reply(const Bytes& msg, const Bytes& frame, std::chrono::system_clock::time_point at) {
    if (msg.empty()) return;
    answered();
    if (msg[0] == CMD_KEEP_ALIVE) return;
    std::optional<std::chrono::milliseconds> after;
    if (const auto asked = asked_.find(msg[0]); asked != asked_.end()) {
        after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked->second);
        asked_.erase(asked);
    }
    journal_.reply(device(port_), journalReply(msg, frame, std::time(nullptr), after), at);
}

void SessionJournal::answered() {
    lastAnswer_ = Clock::now();
    if (silent_) {
        silent_ = false;
        journal_.link(device(port_), journal::LinkEvent::Answering);
    }
    armSilence();
}

// One timer at a time, due when the last answer is silentAfter_ old; an
// answer meanwhile moves the check on instead of adding timers.
void SessionJournal::armSilence() {
    if (silenceTimer_ || !up_ || silent_ || !after_) return;
    silenceTimer_ = true;
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(lastAnswer_ + silentAfter_ - Clock::now());
    cancelSilence_ = after_(std::max(due, std::chrono::milliseconds(1)), [self = weak_from_this()] {
        if (const auto s = self.lock()) s->checkSilence();
    });
}

void SessionJournal::checkSilence() {
    silenceTimer_ = false;
    if (!up_ || silent_) return;
    if (Clock::now() - lastAnswer_ >= silentAfter_) {
        silent_ = true;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silentAfter_).count();
        journal_.link(device(port_), journal::LinkEvent::Silent,
                      seconds > 0 ? "no reply for " + std::to_string(seconds) + " s"
                                  : "no reply for " + std::to_string(silentAfter_.count()) + " ms");
        return;
    }
    armSilence();
}

std::unique_ptr<journal::Journal> openJournal(bool on, std::function<void(const journal::Trouble&)> trouble) {
    if (!on) return std::make_unique<journal::Journal>();
    journal::Options options;
    options.program = "tarnlink";
    options.trouble = std::move(trouble);
    return std::make_unique<journal::Journal>(std::move(options));
}

std::shared_ptr<SessionJournal> sessionJournal(journal::Journal& journal, tk::App& app) {
    if (!journal.on()) return nullptr;
    return std::make_shared<SessionJournal>(journal, [&app](std::chrono::milliseconds delay, std::function<void()> f) {
        const tk::App::TimerId id = app.postAfter(delay, std::move(f));
        return std::function<void()>([&app, id] { app.cancelTimer(id); });
    });
}

}  // namespace tarnlink
