/*
 * Decides whether a lost device is present again, and at which path, from a list of ports and a
 * resolver that gives a path its one name. chooseReturn tries the old path first, then looks for a
 * match among the device ports, and otherwise returns an empty path, sometimes with a refusal to
 * print. mayClearSoon sorts open failures for the retries in ReturnWait.
 */
#include "link/return_choice.h"

#include <cerrno>

namespace tarnlink {

std::string resolvePath(const std::string& path) { return serial::canonicalPortPath(path); }

const serial::PortInfo* findListed(const std::string& path, const std::vector<serial::PortInfo>& ports,
                                   const PathResolver& resolve) {
    // An unresolvable path gives "", and two of those would compare equal, so an empty target can
    // match only by the path's own text.
    const std::string target = resolve(path);
    for (const serial::PortInfo& p : ports)
        if (p.path == path || (!target.empty() && resolve(p.path) == target)) return &p;
    return nullptr;
}

ReturnChoice chooseReturn(const LostDevice& lost, const std::vector<serial::PortInfo>& ports,
                          const PathResolver& resolve) {
    if (lost.anyAtPath) return resolve(lost.path).empty() ? ReturnChoice{} : ReturnChoice{lost.path, {}};
    std::vector<const serial::PortInfo*> kolt4, withoutSerial;
    for (const serial::PortInfo& p : ports) {
        if (!serial::isDevicePort(p)) continue;
        kolt4.push_back(&p);
        if (p.serialNumber.empty()) withoutSerial.push_back(&p);
    }
    // findListed also matches by text, so a listed entry could match a path that no longer
    // resolves; such a path counts as having nothing there.
    const serial::PortInfo* there = resolve(lost.path).empty() ? nullptr : findListed(lost.path, ports, resolve);
    if (!resolve(lost.path).empty()) {
        if (!lost.hasUsbIdentity()) {
            // The path is all the identity it has.
            if (!there || !there->usb) return {lost.path, {}};
        } else if (there && serial::isDevicePort(*there)) {
            if (!lost.serialNumber.empty() && there->serialNumber == lost.serialNumber) return {lost.path, {}};
            // With a second device port present the match would be a guess, so even the one at the
            // old path is not taken.
            if (lost.serialNumber.empty() && there->serialNumber.empty() && kolt4.size() == 1) return {lost.path, {}};
        }
    }
    // Another kind of device where a KOLT-4 was: said once, never opened.
    const bool stranger = lost.hasUsbIdentity() && there && !serial::isDevicePort(*there);
    const std::string notKolt4 = stranger ? "the device at " + lost.path + " is not a KOLT-4" +
                                                (there->usb ? " (USB " + there->vid + ":" + there->pid + ")" : "")
                                          : std::string();
    if (!lost.serialNumber.empty()) {
        // The serial number decides at any path: a device lost at ttyACM0 is found again at
        // ttyACM1.
        for (const serial::PortInfo* p : kolt4)
            if (p->serialNumber == lost.serialNumber) return {p->path, {}};
        if (there && serial::isDevicePort(*there))
            return {{},
                    "the KOLT-4 at " + lost.path + " has " +
                        (there->serialNumber.empty() ? "no serial number" : "serial number " + there->serialNumber) +
                        ", not " + lost.serialNumber};
        return {{}, notKolt4};
    }
    // Without a serial number only a single KOLT-4, itself without one, is surely the one.
    if (kolt4.size() == 1 && withoutSerial.size() == 1) return {kolt4.front()->path, {}};
    // One port without a serial number beside one with it passes neither test, and ends below with
    // no path.
    if (withoutSerial.size() > 1)
        return {{}, std::to_string(withoutSerial.size()) + " KOLT-4 without serial numbers are present; pick one"};
    return {{}, notKolt4};
}

// An empty result means absent or refused alike; chooseReturn tells the two apart.
std::string chooseReturned(const LostDevice& lost, const std::vector<serial::PortInfo>& ports,
                           const PathResolver& resolve) {
    return chooseReturn(lost, ports, resolve).path;
}

bool mayClearSoon(const serial::Status& status) {
    switch (status.err) {
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return true;
    default: return false;
    }
}

}  // namespace tarnlink
