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

bool portMissing(const serial::Status& status) {
    return status.err == ENOENT || status.err == ENODEV || status.err == ENXIO;
}

}  // namespace tarnlink
