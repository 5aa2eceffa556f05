// What the port list offers beyond the KOLT-4 ports: the other serial ports,
// a path given by hand, and the face of a port that is not there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "serial/serial.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

inline constexpr const char* OTHER_PATH_ENTRY = "Other path\xE2\x80\xA6";
inline constexpr const char* OTHER_PATH_PROMPT = "Path:";

// The serial ports that are not a KOLT-4, in the system's order, each
// labelled with its USB identity when it has one ("/dev/ttyUSB0  USB 1A86:7523").
std::vector<tk::SelectOption> otherPorts(const std::vector<serial::PortInfo>& ports);

// The list's placeholder for a port that is not present: "PATH (absent)".
std::string absentFace(const std::string& path);

// The PortDevice preference for a connected port: "KOLT-4" and its serial
// number for a KOLT-4, "" otherwise; and back: the serial number ("" for
// none) when the value names a KOLT-4.
std::string portDevice(bool kolt4, const std::string& serialNumber);
std::optional<std::string> kolt4Serial(const std::string& portDevice);

// An open that failed because nothing is at the path (yet).
bool portMissing(const serial::Status& status);

}  // namespace tarnlink
