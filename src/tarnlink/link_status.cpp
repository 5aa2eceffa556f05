/*
 * Words the link's state for the connect button's tooltip and the panel's lines. LinkStatus is a
 * small state machine: events overwrite the kind and its details, and text() composes the sentence
 * when asked. The wait, the silence and the next port are kept beside the kind and set by their
 * own calls. connected, disconnected and lost clear all three, so waiting(true) has to come after
 * lost, not before it.
 */
#include "tarnlink/link_status.h"

#include <cerrno>

namespace tarnlink {

std::string clockTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    // strftime needs room for the ending null too: "12:01" takes 6 of the 8 bytes, and the 8
    // characters of clockSeconds take 9 of its 12.
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::string clockSeconds(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[12];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string noReplyLine(std::time_t since) { return "No reply since " + clockSeconds(since); }

std::string lostLine(std::time_t at, bool waiting, const std::string& cause) {
    const std::string when = "Lost at " + clockSeconds(at);
    // A wait takes precedence over the cause, which is then left out of the line.
    if (waiting) return when + "; waiting for it to return";
    return cause.empty() ? when : when + ": " + cause;
}

std::string beforeLossLine(std::time_t at) { return "Shown from before the loss at " + clockSeconds(at); }

std::string nextConnectionLine(const std::string& path) { return "Next connection: " + path; }

std::string connectingLine(const std::string& path) { return "Connecting to " + path + "\u2026"; }

void LinkStatus::connecting(const std::string& path) {
    // A return while waiting keeps the loss in view until it is connected.
    if (kind_ == Kind::Lost && waiting_) return;
    kind_ = Kind::Connecting;
    path_ = path;
    cause_.clear();
}

void LinkStatus::cancelled(std::time_t at) {
    // An open begun while waiting for a lost device left the kind at Lost, so cancelling it keeps
    // the loss in view. Otherwise path_ remains as connecting() set it, for text() to name.
    if (kind_ != Kind::Connecting) return;
    kind_ = Kind::Disconnected;
    at_ = at;
}

void LinkStatus::connected(const std::string& path, std::time_t at) {
    silentSince_.reset();
    next_.clear();
    kind_ = Kind::Connected;
    path_ = path;
    cause_.clear();
    at_ = at;
    waiting_ = false;
}

void LinkStatus::disconnected(const std::string& path, bool test, std::time_t at) {
    silentSince_.reset();
    next_.clear();
    kind_ = test ? Kind::Tested : Kind::Disconnected;
    path_ = path;
    cause_.clear();
    at_ = at;
    waiting_ = false;
}

void LinkStatus::lost(const std::string& path, const std::string& cause, std::time_t at) {
    silentSince_.reset();
    next_.clear();
    kind_ = Kind::Lost;
    path_ = path;
    cause_ = cause;
    at_ = at;
    waiting_ = false;
}

void LinkStatus::openFailed(const std::string& path, const std::string& cause, std::time_t at) {
    // A failed retry while waiting for a lost device keeps the loss in view.
    if (kind_ == Kind::Lost && waiting_) return;
    // waiting_ is left alone here, unlike in lost: text() adds "; waiting for PATH to appear" to a
    // failed open while it is set.
    kind_ = Kind::OpenFailed;
    path_ = path;
    cause_ = cause;
    at_ = at;
}

void LinkStatus::waiting(bool on) { waiting_ = on; }

void LinkStatus::silent(std::time_t since) { silentSince_ = since; }

void LinkStatus::answering() { silentSince_.reset(); }

void LinkStatus::next(const std::string& path) { next_ = path; }

std::string LinkStatus::text() const {
    const std::string when = clockTime(at_);
    switch (kind_) {
    case Kind::None: return "";
    case Kind::Connecting: return connectingLine(path_);
    case Kind::Connected:
        // A silence replaces the "Connected to" wording and brings its own time, with seconds; the
        // next port follows either one, as in "No reply from P since 12:01:05; next connection:
        // Q".
        return (silentSince_ ? "No reply from " + path_ + " since " + clockSeconds(*silentSince_)
                             : "Connected to " + path_ + " since " + when) +
               (next_.empty() ? "" : "; next connection: " + next_);
    case Kind::Disconnected: return "Not connected: disconnected from " + path_ + " at " + when;
    case Kind::Tested: return "Not connected: the test ended the connection to " + path_ + " at " + when;
    case Kind::Lost:
        return "Lost " + path_ + " at " + when + ": " + cause_ + (waiting_ ? "; waiting for it to return" : "");
    case Kind::OpenFailed:
        return "Not connected: " + cause_ + (waiting_ ? "; waiting for " + path_ + " to appear" : "");
    }
    return "";
}

std::string notSentLine(const std::string& command, bool connected, const std::string& why) {
    return command + " not sent: " + (connected ? why : "not connected");
}

std::string notSentLine(const std::string& command, bool connected, const serial::Status& why) {
    switch (why.err) {
    // Passing false overrides `connected`, so a closed port reads "not connected" even if the
    // caller counted it as connected, and why.text is dropped.
    case serial::ERR_CLOSED: return notSentLine(command, false, why.text);
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE: return notSentLine(command, connected, "the device is gone");
    default: break;
    }
    // A capital followed by another capital is kept, as it may begin an abbreviation: "Permission
    // denied" becomes "permission denied", "USB error" stays. The size test lets a single letter
    // be lowered without reading past it.
    std::string text = why.text;
    // A system message starts a sentence; here it follows a colon.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return notSentLine(command, connected, text);
}

}  // namespace tarnlink
