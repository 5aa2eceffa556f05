// What the port list offers beyond the KOLT-4 ports: the other serial ports,
// a path given by hand, and the face of a port that is not there.
#pragma once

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

// An open that failed because nothing is at the path (yet).
bool portMissing(const serial::Status& status);

}  // namespace tarnlink
