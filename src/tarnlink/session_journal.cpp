/*
 * Turns what the link reports into journal records, leaving out what would only repeat. A
 * connection first sets the port and serial number that later records carry, and clears the
 * unanswered commands and the marks against repeats. A menu command that went out leaves its time
 * and name behind: a reply with the same code uses up the time, and a disconnection after a test
 * takes the name. A failure that repeats is held back by comparing it with what the earlier calls
 * left.
 */
#include "tarnlink/session_journal.h"

#include <ctime>

#include "link/silence_watch.h"
#include "panel_text/journal_reply.h"
#include "slip/commands.h"
#include "slip/packet.h"

namespace tarnlink {
namespace {

std::optional<std::string> serialOrNone(const std::string& serial) {
    return serial.empty() ? std::nullopt : std::optional<std::string>(serial);
}

// A command from the menu, not one the link sends on its own.
bool menuCommand(const Bytes& msg, std::uint8_t addr) {
    // The empty check must come before msg[0] is read; that first byte alone then decides whether
    // it is a menu command.
    return addr == ADDR_CMD && !msg.empty() && findCommand(msg[0]) != nullptr;
}

std::string nameOf(const Bytes& msg) { return msg.empty() ? std::string() : commandNameOf(msg[0]); }

}  // namespace

SessionJournal::SessionJournal(journal::Journal& journal) : journal_(journal) {}

journal::Device SessionJournal::device(const std::string& path) const {
    // The serial number belongs to the port it was learnt for.
    return {path, path == port_ ? serial_ : std::nullopt};
}

// Must run before the connection's record is written, as device() gives a serial number only for
// the path held in port_. The cleared marks let a new connection record its first stall, and a
// later open failure, again.
void SessionJournal::up(const std::string& path, const std::string& serial) {
    port_ = path;
    serial_ = serialOrNone(serial);
    backgroundStalled_ = false;
    lastOpenFailure_.clear();
    asked_.clear();
}

void SessionJournal::connected(const std::string& path, const std::string& serial) {
    up(path, serial);
    journal_.link(device(path), journal::LinkEvent::Connected);
}

void SessionJournal::disconnected(const std::string& path, DownReason why, const std::string& cause) {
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
    // Only the latest failure is compared: A, A, B gives two records, but A, B, A gives three.
    if (key == lastOpenFailure_) return;
    lastOpenFailure_ = key;
    journal_.link({path, serialOrNone(serial)}, journal::LinkEvent::OpenFailed, cause);
}

void SessionJournal::sent(const Bytes& msg, std::uint8_t addr, const serial::IoResult& r) {
    // Nothing reached a port that was not open.
    if (r.status.err == serial::ERR_CLOSED) return;
    // Comes before the menu check, since a keep-alive that went out ends the stall too and would
    // return on the next line.
    if (r.ok()) backgroundStalled_ = false;
    if (!menuCommand(msg, addr)) return;
    // A write that failed is recorded with why: the device never had it.
    journal_.sent(device(port_), nameOf(msg), packetOf(pack(msg, addr)), r.ok() ? "" : r.status.text);
    if (!r.ok()) return;
    lastCommand_ = nameOf(msg);
    // The same command sent again before its reply overwrites the time, so the reply is measured
    // from the latest one.
    asked_[msg[0]] = Clock::now();
}

void SessionJournal::writeTimedOut(const Bytes& msg) {
    // A stalled device would refuse a keep-alive every 3 s; the first stands
    // for the rest until one goes out.
    if (!menuCommand(msg, ADDR_CMD)) {
        // A menu command skips this block: each of its timeouts is recorded, and the flag stays as
        // it was.
        if (backgroundStalled_) return;
        backgroundStalled_ = true;
    }
    journal_.link(
        device(port_), journal::LinkEvent::WriteTimedOut,
        "the device took none of " + nameOf(msg) + " within " + std::to_string(serial::WRITE_TIMEOUT.count()) + " ms");
}

void SessionJournal::damagedFrame(const Bytes& frame) {
    journal_.link(device(port_), journal::LinkEvent::DamagedFrame, "", frame);
}

void SessionJournal::reply(const Bytes& msg, const Bytes& frame, std::chrono::system_clock::time_point at) {
    if (msg.empty()) return;
    if (msg[0] == CMD_KEEP_ALIVE) return;
    std::optional<std::chrono::milliseconds> after;
    if (const auto asked = asked_.find(msg[0]); asked != asked_.end()) {
        // Sent at 5.000 s and answered at 5.250 s gives 250 ms, on a steady clock that changes of
        // the wall clock do not touch. The entry is then erased, so a second reply with this code
        // carries no time.
        after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked->second);
        asked_.erase(asked);
    }
    journal_.reply(device(port_), journalReply(msg, frame, std::time(nullptr), after), at);
}

void SessionJournal::silent(std::chrono::milliseconds after) {
    journal_.link(device(port_), journal::LinkEvent::Silent, silenceCause(after));
}

void SessionJournal::answering() { journal_.link(device(port_), journal::LinkEvent::Answering); }

std::unique_ptr<journal::Journal> openJournal(bool on, std::function<void(const journal::Trouble&)> trouble) {
    if (!on) return std::make_unique<journal::Journal>();
    journal::Options options;
    options.program = "tarnlink";
    options.trouble = std::move(trouble);
    return std::make_unique<journal::Journal>(std::move(options));
}

std::shared_ptr<SessionJournal> sessionJournal(journal::Journal& journal) {
    // The observer keeps a reference to the journal, which must therefore outlive it.
    if (!journal.on()) return nullptr;
    return std::make_shared<SessionJournal>(journal);
}

}  // namespace tarnlink
