// How a lost device is recognised among the ports present when it returns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/device.h"
#include "serial/serial.h"

namespace tarnlink {

// The one name of a port present now (symbolic links followed; on Windows
// COM7 as \\.\COM7), "" when there is none.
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
    std::string path;  // to open; "" while the device is not surely back
    // Why a KOLT-4 present is not taken, or why another device at the path
    // of a KOLT-4 is not; "" when there is nothing to say.
    std::string refusal;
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

}  // namespace tarnlink
