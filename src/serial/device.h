// The KOLT-4 among the serial ports: its USB identity, the hang-up test and
// the line a front end prints when its port cannot be opened.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/serial.h"

namespace tarnlink::serial {

inline constexpr const char* DEVICE_VID = "0483";
inline constexpr const char* DEVICE_PID = "A26A";
inline constexpr const char* DEVICE_PID_LOWER = "a26a";  // also accepted; mixed case is not

// Lists the ports; listPorts, or a test double.
using PortLister = std::function<ListResult()>;

// A USB port with vendor "0483" and product "A26A" or "a26a", exactly.
bool isDevicePort(const PortInfo& port);

// The paths of the device's ports among `ports`, in their order.
std::vector<std::string> devicePaths(const std::vector<PortInfo>& ports);

// Where udev reads rules from; the package installs 70-kolt4.rules into one.
inline const std::vector<std::string> RULE_FOLDERS = {"/etc/udev/rules.d", "/usr/lib/udev/rules.d",
                                                      "/lib/udev/rules.d"};

// Why the port did not open, in plain words; a permission error adds the way
// to access: a fresh plug-in where the package's udev rule is installed in
// one of `ruleFolders`, else the dialout group or a rule.
std::string openFailureCause(const Status& status, const std::vector<std::string>& ruleFolders = RULE_FOLDERS);

// "Cannot connect to PATH: cause".
std::string openFailureLine(const std::string& portName, const Status& status);

// The cause given for a hang-up that came without an error: a read that
// returned end of data.
inline constexpr const char* HANGUP_TEXT = "the device hung up";

// Whether a read or write result means the device went away: EIO or ENXIO,
// or a read that returned end of data.
bool isHangup(const IoResult& r, bool isRead);

}  // namespace tarnlink::serial
