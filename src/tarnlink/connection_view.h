// What the window shows of the connection: the titles, the port listing's
// lines, and (as Monitor's methods in connection_view.cpp) the port list,
// the connect button and the title following the connection controller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "serial/device.h"
#include "serial/serial.h"

namespace tarnlink {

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
std::optional<std::vector<std::string>> scan(const PortLister& list = serial::listPorts, ScanMemory* memory = nullptr);

}  // namespace tarnlink
