// The window's half of the device link: finding the device's ports,
// connecting and disconnecting, and what each shows. They run on the GUI
// thread; send (link/send.h) runs on any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "serial/device.h"
#include "serial/serial.h"
#include "slip/slip.h"
#include "link/port_slot.h"
#include "link/send.h"

namespace tarnlink {

namespace tk {
class App;
class Button;
class Select;
class Window;
}  // namespace tk

inline constexpr const char* TITLE = "Monitor KOLT-4";
inline constexpr const char* TITLE_CONNECTED = "Monitor KOLT-4 (connected)";
inline constexpr const char* TITLE_NOT_CONNECTED = "Monitor KOLT-4 (not connected)";
using serial::PortLister;

// The device paths of the KOLT-4 ports, in the system's order. Prints every
// port on the first scan (`seen` empty); after that only the ports that came
// or went since, so a busy /dev does not repeat the whole list. `seen` holds
// the paths of the last scan. A listing failure ends the program with status 1.
std::vector<std::string> scan(const PortLister& list = serial::listPorts,
                              std::optional<std::vector<std::string>>* seen = nullptr);

struct ConnectResult {
    serial::PortHandle ser;  // empty on failure
    bool connected = false;
    serial::Status failure;  // why the open failed
};

// Opens portName. On failure shows the "Cannot connect" dialog and prints the
// cause; on success updates the list's placeholder, the button, the title and
// the remembered port.
ConnectResult connect(const std::string& portName, tk::Window& myWindow, tk::Select& combo, tk::Button& btnConnect,
                      tk::App& myApp);

// What a successful connect shows: the list's placeholder, the button, the
// title, and the remembered port.
void showConnected(const std::string& portName, tk::Window& myWindow, tk::Select& combo, tk::Button& btnConnect,
                   tk::App& myApp);

// Closes the port; the button and title show the not-connected state.
// Returns false, for the caller to store into `connected`.
bool disconnect(PortSlot& ser, tk::Button& btnConnect, tk::Window& myWindow);

// On the GUI thread, after a worker saw the port hang up: when that port is
// still the connected one, prints the cause and goes to the not-connected
// state. True when it did.
bool handlePortLost(ConnectionState& cs, const serial::PortHandle& port, const std::string& cause,
                    tk::Button& btnConnect, tk::Window& myWindow);

}  // namespace tarnlink
