/*
 * Turns a port listing into printed lines and a list of device paths, and shows the outcome of a
 * connect or disconnect on the window's controls. scan compares each listing with the ScanMemory
 * its caller keeps between calls. The other functions hold no state and act on the widgets passed
 * to them.
 */
#include "tarnlink/link.h"

#include <algorithm>

#include "prefs/prefs.h"
#include "slip/packet.h"
#include "sink/line_sink.h"
#include "tarnlink/link_status.h"
#include "toolkit/toolkit.h"

namespace tarnlink {

std::optional<std::vector<std::string>> scan(const PortLister& list, ScanMemory* memory) {
    serial::ListResult r = list();
    if (!r.ok()) {
        // `failing` is non-empty during a run of failures, so failure "A" prints and a following
        // "B" only replaces the stored text. `seen` stays untouched, so the next good listing is
        // compared with the last good one.
        if (memory == nullptr || memory->failing.empty()) errLine(logStamp() + " " + r.status.text);
        if (memory != nullptr) memory->failing = r.status.text;
        return std::nullopt;
    }
    if (memory != nullptr) memory->failing.clear();
    std::optional<std::vector<std::string>>* seen = memory ? &memory->seen : nullptr;
    std::vector<std::string> now;
    for (const serial::PortInfo& p : r.ports) now.push_back(p.path);
    const bool first = seen == nullptr || !seen->has_value();
    auto had = [&](const std::vector<std::string>& paths, const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    if (first) {
        for (const std::string& path : now) outLine("Found port: " + path);
    } else {
        for (const std::string& path : now)
            if (!had(**seen, path)) outLine("Found port: " + path);
        for (const std::string& path : **seen)
            if (!had(now, path)) outLine("Port gone: " + path);
    }
    // Said when the list becomes empty, not while it stays so: {a} to {} prints, {} to {} is
    // silent. `first` is tested before `seen` is dereferenced.
    if (now.empty() && (first || !(*seen)->empty())) outLine("No serial ports found!");
    if (seen != nullptr) *seen = now;

    std::vector<std::string> found;
    // `seen` holds all listed paths, the result only those isDevicePort accepts, so a port can be
    // printed and not returned.
    for (const serial::PortInfo& p : r.ports)
        if (serial::isDevicePort(p)) found.push_back(p.path);
    return found;
}

std::string connectingTitle(const std::string& path) {
    return std::string(TITLE) + " (" + connectingLine(path) + ")";
}

std::uint64_t showConnectFailed(const std::string& path, const serial::Status& why, tk::Window& myWindow) {
    // The window says why too: a program started from the desktop's menu
    // has no standard output anyone reads.
    outLine(serial::openFailureLine(path, why));
    return myWindow.showInformation("Information", "Cannot connect\n" + serial::openFailureCause(why));
}

void showConnected(const std::string& portName, tk::Window& myWindow, tk::Select& combo, tk::Button& btnConnect,
                   Preferences& prefs) {
    combo.setPlaceholder(portName, tk::Select::Look::Face);  // the port in use, not a hint
    btnConnect.setIcon(tk::Icon::Cancel);
    myWindow.setTitle(TITLE_CONNECTED);
    prefs.setString(PREF_PORT, portName);
}

void disconnect(tk::Button& btnConnect, tk::Window& myWindow) {
    btnConnect.setIcon(tk::Icon::Confirm);
    myWindow.setTitle(TITLE_NOT_CONNECTED);
}

}  // namespace tarnlink
