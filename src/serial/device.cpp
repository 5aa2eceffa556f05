#include "serial/device.h"

#include <cerrno>

namespace tarnlink::serial {

bool isDevicePort(const PortInfo& port) {
    return port.usb && port.vid == DEVICE_VID && (port.pid == DEVICE_PID || port.pid == DEVICE_PID_LOWER);
}

std::vector<std::string> devicePaths(const std::vector<PortInfo>& ports) {
    std::vector<std::string> paths;
    for (const PortInfo& p : ports)
        if (isDevicePort(p)) paths.push_back(p.path);
    return paths;
}

std::string openFailureLine(const std::string& portName, const Status& status) {
    std::string why;
    switch (status.err) {
    case EBUSY:
    case EWOULDBLOCK: why = "the port is busy (another program holds it)"; break;
    case EACCES:
    case EPERM: why = "no permission to open the port"; break;
    case ENOENT:
    case ENODEV:
    case ENXIO: why = "the port does not exist"; break;
    case ENOTTY: why = "not a terminal device"; break;
    default: why = status.text; break;
    }
    std::string line = "Cannot connect to " + portName + ": " + why;
#ifdef __linux__
    if (status.err == EACCES || status.err == EPERM)
        line += "; join the dialout group (sudo usermod -aG dialout $USER, then log in again)"
                " or add a udev rule for 0483:A26A";
#endif
    return line;
}

bool isHangup(const IoResult& r, bool isRead) {
    if (r.ok()) return isRead && r.count == 0;
    return r.status.err == EIO || r.status.err == ENXIO;
}

}  // namespace tarnlink::serial
