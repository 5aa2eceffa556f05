/*
 * Picks the device's ports out of a listing and turns the errno values of failed port calls into
 * wording or a yes-or-no answer. openFailureLine wraps openFailureCause, which goes by the
 * status's err and falls back on its text. Nothing is kept between calls; the one look outside the
 * arguments is the Linux search for the rule file.
 */
#include "serial/device.h"

#include <cerrno>

#include <unistd.h>

namespace tarnlink::serial {

bool isDevicePort(const PortInfo& port) {
    // The IDs are compared as text: hex4 in the libserialport listing prints capitals, so product
    // 0xa26a arrives as "A26A".
    return port.usb && port.vid == DEVICE_VID && (port.pid == DEVICE_PID || port.pid == DEVICE_PID_LOWER);
}

std::vector<std::string> devicePaths(const std::vector<PortInfo>& ports) {
    std::vector<std::string> paths;
    for (const PortInfo& p : ports)
        if (isDevicePort(p)) paths.push_back(p.path);
    return paths;
}

std::string openFailureCause(const Status& status, [[maybe_unused]] const std::vector<std::string>& ruleFolders) {
#ifdef _WIN32
    // Windows gives a port to one program at a time and names the ports COMn.
    if (status.err == EBUSY || status.err == EACCES) return "in use by another program";
    // Codes not caught by these two tests, such as ENOTTY, go on to the shared switch.
    if (status.err == ENOENT || status.err == ENODEV || status.err == ENXIO) return "no such port";
#endif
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
#ifdef __linux__
    if (status.err == EACCES || status.err == EPERM) {
        bool ruleInstalled = false;
        // The first folder with the file settles it: || then skips access() for the rest. F_OK
        // asks only whether the file exists.
        for (const std::string& folder : ruleFolders)
            ruleInstalled = ruleInstalled || ::access((folder + "/70-kolt4.rules").c_str(), F_OK) == 0;
        // The rule gives the port to whoever is logged in at the machine, when
        // the device is plugged in; a remote login still needs the group.
        why += ruleInstalled ? "; the installed udev rule (70-kolt4.rules) gives access to the user at the "
                               "desktop: unplug the device and plug it in again, or, when logged in from "
                               "elsewhere, join the dialout group (sudo usermod -aG dialout $USER, then log "
                               "in again)"
                             : "; join the dialout group (sudo usermod -aG dialout $USER, then log in again)"
                               " or add a udev rule for 0483:A26A";
    }
#endif
    return why;
}

std::string openFailureLine(const std::string& portName, const Status& status) {
    return "Cannot connect to " + portName + ": " + openFailureCause(status);
}

bool isHangup(const IoResult& r, bool isRead) {
    // A write that succeeds with 0 bytes is no hang-up, hence isRead.
    if (r.ok()) return isRead && r.count == 0;
    return r.status.err == EIO || r.status.err == ENXIO;
}

}  // namespace tarnlink::serial
