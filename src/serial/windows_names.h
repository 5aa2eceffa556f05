// Windows' names for serial ports and USB devices, read as text: the same
// on every system, so that they are tested where the tests run fastest.
#pragma once

#include <optional>
#include <string>

namespace tarnlink::serial {

// The name CreateFileW opens for a port the user names: "COM7" (any case,
// COM1 to COM256 and beyond) becomes "\\.\COM7", which also reaches COM10
// and up; a name that already starts with "\\.\" stays as it is, and so
// does anything else.
std::string windowsDevicePath(const std::string& name);

struct UsbIdentity {
    std::string vid;  // four uppercase hexadecimal digits
    std::string pid;
    std::string serialNumber;  // "" when Windows made the instance part up
};

// The USB identity in a device instance id, "USB\VID_0483&PID_A26A\SERIAL"
// (any case). Nothing for an id that names no vendor and product with four
// hexadecimal digits each. The serial number is the instance part of a
// "USB\" id; one containing '&' is Windows' own (a device without a serial
// number, or a function of a composite device) and is no serial number.
std::optional<UsbIdentity> parseInstanceId(const std::string& id);

}  // namespace tarnlink::serial
