// Port listing through libserialport, which knows each platform's way to the
// USB identity of a port (sysfs on Linux, the IOKit registry on macOS).
#include "serial/serial.h"

#include <cerrno>
#include <cstdio>

#include <libserialport.h>

namespace tarnlink::serial {

namespace {

constexpr const char* kListError = "Error while enumerating serial ports";

std::string hex4(int id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id) & 0xFFFFu);
    return text;
}

// The cause of the last libserialport failure, empty when there is none.
std::string causeOf(sp_return code) {
    switch (code) {
    case SP_ERR_FAIL: {
        char* msg = sp_last_error_message();
        std::string cause = msg ? msg : "";
        sp_free_error_message(msg);
        return cause;
    }
    case SP_ERR_MEM: return "out of memory";
    case SP_ERR_SUPP: return "not supported on this system";
    default: return "";
    }
}

ListResult listFailure(const std::string& cause, int err) {
    ListResult result;
    result.status.err = err != 0 ? err : EIO;
    result.status.text = cause.empty() ? kListError : std::string(kListError) + ": " + cause;
    return result;
}

// The path that opens the port; libserialport names some ports without /dev/.
std::string devicePath(const char* name) {
    std::string path = name;
    if (!path.empty() && path.front() != '/') path = "/dev/" + path;
    return path;
}

}  // namespace

ListResult listPorts() {
    sp_port** list = nullptr;
    const sp_return rc = sp_list_ports(&list);
    if (rc != SP_OK) {
        const int err = rc == SP_ERR_FAIL ? sp_last_error_code() : 0;
        return listFailure(causeOf(rc), err);
    }

    ListResult result;
    for (sp_port** it = list; *it != nullptr; ++it) {
        const char* name = sp_get_port_name(*it);
        if (name == nullptr || *name == '\0') {
            sp_free_port_list(list);
            return listFailure("a port has no device path", EIO);
        }
        PortInfo info;
        info.path = devicePath(name);
        if (sp_get_port_transport(*it) == SP_TRANSPORT_USB) {
            info.usb = true;
            int vid = 0;
            int pid = 0;
            if (sp_get_port_usb_vid_pid(*it, &vid, &pid) == SP_OK) {
                // A negative ID means the system did not give one.
                if (vid >= 0) info.vid = hex4(vid);
                if (pid >= 0) info.pid = hex4(pid);
            }
            if (const char* serial = sp_get_port_usb_serial(*it)) info.serialNumber = serial;
        }
        result.ports.push_back(std::move(info));
    }
    sp_free_port_list(list);
    return result;
}

}  // namespace tarnlink::serial
