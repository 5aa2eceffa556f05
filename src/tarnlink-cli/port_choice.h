// Which port a command uses.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "serial/device.h"

namespace tarnlink::cli {

struct PortChoice {
    std::string path;                 // empty when none could be chosen
    std::vector<std::string> report;  // otherwise: what went wrong, then the ports present
    std::string notice;               // "" or why the window's preferences file was passed over
    bool ok() const { return !path.empty(); }
};

// `given` (--port) when set; else the port remembered in the window's
// preferences file, read by the window's rules (a regular file of at most
// 1 MiB) and never written; else the only device port that
// `list` reports. No device port, several, or a failed listing: no choice.
PortChoice choosePort(const std::string& given, const std::filesystem::path& prefsFile, const serial::PortLister& list);

}  // namespace tarnlink::cli
