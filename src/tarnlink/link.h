// The window's half of the device link: what listing the ports, connecting
// and disconnecting show. They run on the GUI thread; the connection itself
// is the controller's (link/connection_controller.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/device.h"
#include "serial/serial.h"
#include "slip/slip.h"

namespace tarnlink {

class Preferences;

namespace tk {
class App;
class Button;
class Select;
class Window;
}  // namespace tk

inline constexpr const char* TITLE = "Monitor KOLT-4";
inline constexpr const char* TITLE_CONNECTED = "Monitor KOLT-4 (connected)";
inline constexpr const char* TITLE_NOT_CONNECTED = "Monitor KOLT-4 (not connected)";

// What scan keeps from one listing to the next.
struct ScanMemory {
    // The paths of the last good listing; none before the first.
    std::optional<std::vector<std::string>> seen;
    // While the listing keeps failing, the failure it printed; "" once one works.
    std::string failing;
};

using serial::PortLister;

// The title while an open of `path` is under way: "Monitor KOLT-4 (Connecting to PATH…)".
std::string connectingTitle(const std::string& path);

// The device paths of the KOLT-4 ports, in the system's order. Prints every
// port on the first scan; after that only the ports that came or went since,
// so a busy /dev does not repeat the whole list. A failed listing returns
// nothing, so the caller keeps its last good list, and prints one
// time-stamped line on standard error: with `memory`, once for a run of
// failures, since a /dev that changes every moment would repeat it.
std::optional<std::vector<std::string>> scan(const PortLister& list = serial::listPorts,
                                             ScanMemory* memory = nullptr);

// What a failed connect by the user shows: the cause printed, and the
// "Cannot connect" dialog, whose id (tk::Window::DialogId) it returns.
std::uint64_t showConnectFailed(const std::string& path, const serial::Status& why, tk::Window& myWindow);

// What a successful connect shows: the list's placeholder, the button, the
// title, and the port remembered in `prefs`.
void showConnected(const std::string& portName, tk::Window& myWindow, tk::Select& combo, tk::Button& btnConnect,
                   Preferences& prefs);

// What a closed connection shows: the button and title in the
// not-connected state.
void disconnect(tk::Button& btnConnect, tk::Window& myWindow);

}  // namespace tarnlink
