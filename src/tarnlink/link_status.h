// What the connect button's tooltip says about the link: its state and the
// last thing that happened to it, with the time ("Connected to PATH since
// 12:01", "Lost PATH at 12:03: the device hung up; waiting for it to
// return", "Not connected: the port is busy (another program holds it)").
// GUI thread only; the monitor tells it each event as it happens.
#pragma once

#include <ctime>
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

    // The tooltip; "" before anything happened.
    std::string text() const;

private:
    enum class Kind { None, Connecting, Connected, Disconnected, Tested, Lost, OpenFailed };
    Kind kind_ = Kind::None;
    std::string path_, cause_;
    std::time_t at_ = 0;
    bool waiting_ = false;
};

// "12:01": the local hour and minute of `t`.
std::string clockTime(std::time_t t);

// The panel's status line for a menu command that was not sent: "Temperature
// not sent: why". `connected`: whether a port was connected at the time.
std::string notSentLine(const std::string& command, bool connected, const std::string& why);
// The same for a failed write, its cause in plain words: "not connected" for
// a port that was closed, "the device is gone" where the system names an
// input/output error, never a bare errno text like "Bad file descriptor".
std::string notSentLine(const std::string& command, bool connected, const serial::Status& why);

}  // namespace tarnlink
