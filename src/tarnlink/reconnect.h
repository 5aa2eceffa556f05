// Waiting for a lost device to come back: what was lost, how to recognise it
// among the ports present, and how long a refused open is tried again.
//
// Only a loss the monitor did not ask for starts a wait; the user's ✕, the
// reset and power tests and a failed connect never do. The wait ends when the
// device is connected again or the user acts.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serial/device.h"
#include "serial/serial.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

using namespace std::chrono_literals;

// The canonical path of an existing file (symbolic links followed), "" when
// there is none.
using PathResolver = std::function<std::string(const std::string&)>;
std::string resolvePath(const std::string& path);

// The listed port that `path` is or leads to, or null.
const serial::PortInfo* findListed(const std::string& path, const std::vector<serial::PortInfo>& ports,
                                   const PathResolver& resolve = resolvePath);

struct LostDevice {
    std::string path;          // as it was opened
    std::string serialNumber;  // its USB serial number, "" when it had none
    bool usb = false;          // it was listed as a USB port (a serial number implies it)
    // Never connected in this run (a remembered or given port absent at the
    // start): whatever appears at its path is it.
    bool anyAtPath = false;

    bool hasUsbIdentity() const { return usb || !serialNumber.empty(); }
};

struct ReturnChoice {
    std::string path;     // to open; "" while the device is not surely back
    std::string refusal;  // why a KOLT-4 present is not taken, "" when none is
};

// Where a lost device is back, if it surely is. A device without a USB
// identity (a pseudo-terminal, a built-in UART, a path given by hand) has
// only its path: it returns there unless a USB port is listed there. A USB
// device returns at its old path only when the port there has its serial
// number, or when neither has one and it is the only KOLT-4 present;
// elsewhere, at the KOLT-4 port with its serial number; without one, only
// as the single KOLT-4 present, itself without a serial number. A port
// absent since the start returns as whatever appears at its path. USB serial
// ttyACM numbers follow plug order, so a path alone never names a USB device.
ReturnChoice chooseReturn(const LostDevice& lost, const std::vector<serial::PortInfo>& ports,
                          const PathResolver& resolve = resolvePath);
// The path of chooseReturn.
std::string chooseReturned(const LostDevice& lost, const std::vector<serial::PortInfo>& ports,
                           const PathResolver& resolve = resolvePath);

// An open refused in a way that clears by itself moments after the node
// appears: udev has not yet given it its group, or another program (such as
// ModemManager) is probing it.
bool mayClearSoon(const serial::Status& status);

// The waiting state; GUI thread only. Prints one line when waiting begins and
// one when it ends.
class ReturnWait {
public:
    explicit ReturnWait(tk::App& app) : app_(app) {}
    ~ReturnWait();  // cancels a pending retry
    ReturnWait(const ReturnWait&) = delete;
    ReturnWait& operator=(const ReturnWait&) = delete;

    static constexpr std::chrono::milliseconds RETRY_WINDOW = 5s;  // after a change of the nodes
    static constexpr std::chrono::milliseconds RETRY_EVERY = 200ms;
    using Clock = std::chrono::steady_clock;

    bool waiting() const { return lost_.has_value(); }
    const LostDevice& lost() const { return *lost_; }

    // "Waiting for PATH to return".
    void begin(LostDevice lost);
    // "Reconnected to PATH", or to the path it came back as.
    void reconnected(const std::string& path);
    // "Stopped waiting for PATH: why"; nothing when not waiting.
    void giveUp(const std::string& why);

    // The device nodes changed: refused opens may be tried again for a while.
    void nodesChanged(Clock::time_point now = Clock::now());
    // After a failed open of `path`: true when to try again after
    // RETRY_EVERY; otherwise the failure is printed (once, not repeated for
    // the same cause) and the wait goes on for the next change.
    bool retryAfterFailure(const std::string& path, const serial::Status& status,
                           Clock::time_point now = Clock::now());

    // "Not reconnecting: why", once for each new reason while waiting.
    void refused(const std::string& why);

    // Runs `retry` on the GUI thread after RETRY_EVERY, replacing a pending
    // one; a retry never outlives the wait.
    void scheduleRetry(std::function<void()> retry);

private:
    void end(const std::string& line);

    tk::App& app_;
    std::optional<tk::App::TimerId> retryTimer_;
    std::optional<LostDevice> lost_;
    Clock::time_point retryUntil_{};
    std::string lastFailure_;
    std::string lastRefusal_;
};

}  // namespace tarnlink
