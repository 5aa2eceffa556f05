/*
 * Stateless helpers that turn the system's ports into list entries, write and parse the text
 * naming a KOLT-4, and classify a failed open.
 */
#include "tarnlink/port_list.h"

#include <cerrno>

#include "serial/device.h"

namespace tarnlink {

std::vector<tk::SelectOption> otherPorts(const std::vector<serial::PortInfo>& ports) {
    std::vector<tk::SelectOption> out;
    for (const serial::PortInfo& p : ports) {
        if (serial::isDevicePort(p)) continue;
        std::string label = p.path;
        if (p.usb) {
            label += "  USB " + p.vid + ":" + p.pid;
            if (!p.serialNumber.empty()) label += " " + p.serialNumber;
        }
        out.push_back({p.path, label});
    }
    return out;
}

std::string absentFace(const std::string& path) { return path + " (absent)"; }

std::string portDevice(bool kolt4, const std::string& serialNumber) {
    if (!kolt4) return "";
    return serialNumber.empty() ? "KOLT-4" : "KOLT-4 " + serialNumber;
}

std::optional<std::string> kolt4Serial(const std::string& portDevice) {
    if (portDevice == "KOLT-4") return "";
    // The prefix is 7 characters long, so "KOLT-4 12" gives "12". The prefix with nothing after it
    // gives nullopt, while plain "KOLT-4" gives an empty string: a KOLT-4 without a serial number.
    if (portDevice.rfind("KOLT-4 ", 0) == 0 && portDevice.size() > 7) return portDevice.substr(7);
    return std::nullopt;
}

bool portMissing(const serial::Status& status) {
    return status.err == ENOENT || status.err == ENODEV || status.err == ENXIO;
}

}  // namespace tarnlink
