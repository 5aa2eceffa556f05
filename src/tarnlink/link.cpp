#include "tarnlink/link.h"

#include <cerrno>
#include <cstdlib>

#include "prefs/prefs.h"
#include "slip/packet.h"
#include "tarnlink/out.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

std::vector<std::string> scan(const PortLister& list) {
    serial::ListResult r = list();
    if (!r.ok()) {
        errLine(logStamp() + " " + r.status.text);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    std::vector<std::string> found;
    if (r.ports.empty()) {
        outLine("No serial ports found!");
        return found;
    }
    for (const serial::PortInfo& p : r.ports) {
        outLine("Found port: " + p.path);
        if (p.usb && p.vid == DEVICE_VID && (p.pid == DEVICE_PID || p.pid == DEVICE_PID_LOWER)) found.push_back(p.path);
    }
    return found;
}

std::string openFailureLine(const std::string& portName, const serial::Status& status) {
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

ConnectResult connect(const std::string& portName, tk::Window& myWindow, tk::Select& combo, tk::Button& btnConnect,
                      tk::App& myApp) {
    serial::OpenResult r = serial::openPort(portName);
    if (!r.ok()) {
        outLine(openFailureLine(portName, r.status));
        myWindow.showInformation("Information", "Cannot connect");
        return {};
    }
    combo.setPlaceholder(portName);
    btnConnect.setIcon(tk::Icon::Cancel);
    myWindow.setTitle(TITLE_CONNECTED);
    myApp.preferences().setString(PREF_PORT, portName);
    return {r.port, true};
}

bool disconnect(PortSlot& ser, tk::Button& btnConnect, tk::Window& myWindow) {
    btnConnect.setIcon(tk::Icon::Confirm);
    myWindow.setTitle(TITLE_NOT_CONNECTED);
    ser.close();
    return false;
}

serial::IoResult transmit(const Bytes& msg, std::uint8_t addr, PortSlot& ser) {
    Bytes pkt = pack(msg, addr);
    serial::IoResult r = ser.write(pkt);
    if (!r.ok()) outLine(r.status.text);
    return r;
}

int send(const Bytes& msg, std::uint8_t addr, PortSlot& ser) { return transmit(msg, addr, ser).ok() ? 0 : 1; }

void handlePortLost(ConnectionState& cs, const serial::PortHandle& port, const std::string& cause,
                    tk::Button& btnConnect, tk::Window& myWindow) {
    if (!cs.connected.load() || cs.ser.get() != port) return;  // already disconnected or replaced
    outLine("Connection to " + port->path() + " lost: " + cause);
    cs.connected = disconnect(cs.ser, btnConnect, myWindow);
}

}  // namespace tarnlink
