// What the connect button's tooltip says about the link: its state and the
// last thing that happened to it, with the time ("Connected to PATH since
// 12:01", "Lost PATH at 12:03: the device hung up; waiting for it to
// return", "Not connected: the port is busy (another program holds it)").
// GUI thread only; the monitor tells it each event as it happens.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "serial/serial.h"

namespace tarnlink {

// "Connecting to PATH…": what the window says while an open is under way.
std::string connectingLine(const std::string& path);

class LinkStatus {
public:
    // An open of `path` is under way, until one of the others.
    void connecting(const std::string& path);
    // The user cancelled the open under way.
    void cancelled(std::time_t at);
    void connected(const std::string& path, std::time_t at);
    // The user's ✕, or a reset or power test (`test`) that ends the connection.
    void disconnected(const std::string& path, bool test, std::time_t at);
    // The device went away; `cause` in plain words.
    void lost(const std::string& path, const std::string& cause, std::time_t at);
    // The open failed; `cause` in plain words, as the dialog has it.
    void openFailed(const std::string& path, const std::string& cause, std::time_t at);
    // A wait for the device at `path` began or ended.
    void waiting(bool on);
    // The connected device has given no reply since `since`, until answering().
    void silent(std::time_t since);
    void answering();
    // A pick while connected: the port the next connection opens; "" for none.
    void next(const std::string& path);

    // The tooltip; "" before anything happened.
    std::string text() const;

private:
    enum class Kind { None, Connecting, Connected, Disconnected, Tested, Lost, OpenFailed };
    Kind kind_ = Kind::None;
    std::string path_, cause_;
    std::time_t at_ = 0;
    bool waiting_ = false;
    std::optional<std::time_t> silentSince_;
    std::string next_;
};

// "12:01": the local hour and minute of `t`.
std::string clockTime(std::time_t t);
// "12:01:05": the same with its seconds.
std::string clockSeconds(std::time_t t);

// The panel's dim line about the link: "No reply since 12:01:05" (a
// connected device silent since then); "Lost at 12:01:05; waiting for it to
// return", or with the cause when nothing waits for it; "Shown from before
// the loss at 12:01:05" (back, before its first reply); "Next connection:
// PATH" (a pick while connected).
std::string noReplyLine(std::time_t since);
std::string lostLine(std::time_t at, bool waiting, const std::string& cause);
std::string beforeLossLine(std::time_t at);
std::string nextConnectionLine(const std::string& path);

// The panel's status line for a menu command that was not sent: "Temperature
// not sent: why". `connected`: whether a port was connected at the time.
std::string notSentLine(const std::string& command, bool connected, const std::string& why);
// The same for a failed write, its cause in plain words: "not connected" for
// a port that was closed, "the device is gone" where the system names an
// input/output error, never a bare errno text like "Bad file descriptor".
std::string notSentLine(const std::string& command, bool connected, const serial::Status& why);

}  // namespace tarnlink
