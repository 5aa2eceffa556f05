// Windows' port and device names as text.
#include "serial/windows_names.h"

#include <cctype>
#include <vector>

namespace tarnlink::serial {

namespace {

// Reads port names and device instance ids purely as text, without asking Windows. A port name is
// uppercased, checked and given the device prefix; an id is split at its backslashes, and its
// second part is searched for the vendor and product numbers.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The four hexadecimal digits after `key` ("VID_") in the id's first two parts.
std::optional<std::string> idAfter(const std::string& upperId, const std::string& key) {
    const std::size_t at = upperId.find(key);
    if (at == std::string::npos || at + key.size() + 4 > upperId.size()) return std::nullopt;
    const std::string digits = upperId.substr(at + key.size(), 4);
    for (char c : digits)
        if (!isHex(c)) return std::nullopt;
    // A fifth hexadecimal digit means a longer number, not an id: "VID_0483&" passes, "VID_04831"
    // does not.
    const std::size_t after = at + key.size() + 4;
    if (after < upperId.size() && isHex(upperId[after])) return std::nullopt;
    return digits;
}

std::vector<std::string> parts(const std::string& id) {
    // Starts with one empty part so that back() is valid; a trailing backslash yields an empty
    // last part.
    std::vector<std::string> out(1);
    for (char c : id) {
        if (c == '\\') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

}  // namespace

std::string windowsDevicePath(const std::string& name) {
    const std::string u = upper(name);
    // A bare "COM" is too short, and "COM7A" fails the digit check; both come back unchanged.
    if (u.size() > 3 && u.compare(0, 3, "COM") == 0) {
        bool digits = true;
        for (std::size_t i = 3; i < u.size(); ++i) digits = digits && std::isdigit(static_cast<unsigned char>(u[i]));
        if (digits) return "\\\\.\\" + u;
    }
    return name;
}

std::optional<UsbIdentity> parseInstanceId(const std::string& id) {
    const std::vector<std::string> p = parts(id);
    if (p.size() < 2) return std::nullopt;
    const std::string hardware = upper(p[1]);
    const std::optional<std::string> vid = idAfter(hardware, "VID_");
    const std::optional<std::string> pid = idAfter(hardware, "PID_");
    if (!vid || !pid) return std::nullopt;
    UsbIdentity usb{*vid, *pid, ""};
    // The serial number comes from the unconverted part, so its case survives. When a condition
    // fails, the vendor and product are still returned, with an empty serial number.
    if (upper(p[0]) == "USB" && p.size() == 3 && !p[2].empty() && p[2].find('&') == std::string::npos)
        usb.serialNumber = p[2];
    return usb;
}

}  // namespace tarnlink::serial
