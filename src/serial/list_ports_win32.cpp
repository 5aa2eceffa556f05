// Port listing on Windows: the present devices of the COM port interface
// class through SetupAPI (each one's port name and, from its instance id,
// its USB identity), then any other port the serial device map names.
#include "serial/serial.h"

#include <algorithm>
#include <cerrno>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// (after windows.h, whose types it uses)
#include <setupapi.h>

#include "serial/win32_status.h"
#include "serial/windows_names.h"

namespace tarnlink::serial {

namespace {

constexpr const char* kListError = "Error while enumerating serial ports";

// GUID_DEVINTERFACE_COMPORT.
constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// A REG_SZ value of an open key, "" when there is none.
std::wstring stringValue(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    wchar_t text[256] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::wstring(text, size / sizeof(wchar_t)).c_str();
}

bool listed(const std::vector<PortInfo>& ports, const std::string& path) {
    return std::any_of(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.path == path; });
}

// The present COM port devices; a failure to list them at all is the list's failure.
Status addDevices(std::vector<PortInfo>& ports) {
    HDEVINFO set = SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return win32::statusFor(GetLastError(), win32::During::Io);
    SP_DEVINFO_DATA dev{};
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::string name = win32::utf8(stringValue(key, L"PortName"));
        RegCloseKey(key);
        if (name.empty() || listed(ports, name)) continue;
        PortInfo info;
        info.path = name;
        wchar_t id[512] = {};
        if (SetupDiGetDeviceInstanceIdW(set, &dev, id, sizeof id / sizeof id[0] - 1, nullptr)) {
            if (const std::optional<UsbIdentity> usb = parseInstanceId(win32::utf8(id))) {
                info.usb = true;
                info.vid = usb->vid;
                info.pid = usb->pid;
                info.serialNumber = usb->serialNumber;
            }
        }
        ports.push_back(std::move(info));
    }
    SetupDiDestroyDeviceInfoList(set);
    return {};
}

// Ports only the serial device map names (legacy ports, Wine's ports).
void addDeviceMap(std::vector<PortInfo>& ports) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256] = {};
        DWORD nameLength = sizeof name / sizeof name[0];
        wchar_t data[256] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string path = win32::utf8(std::wstring(data, size / sizeof(wchar_t)).c_str());
        if (path.empty() || listed(ports, path)) continue;
        PortInfo info;
        info.path = path;
        ports.push_back(std::move(info));
    }
    RegCloseKey(key);
}

}  // namespace

ListResult listPorts() {
    ListResult result;
    const Status devices = addDevices(result.ports);
    if (!devices.ok()) {
        result.ports.clear();
        result.status = {devices.err, std::string(kListError) + ": " + devices.text};
        return result;
    }
    addDeviceMap(result.ports);
    return result;
}

}  // namespace tarnlink::serial
