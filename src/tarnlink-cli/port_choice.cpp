/*
 * Settles on one port path in a fixed order: the given one, the remembered one, then the sole
 * device port of a listing. Each step returns as soon as it has an answer, so ports are listed
 * only when the first two give none.
 */
#include "tarnlink-cli/port_choice.h"

#include "prefs/prefs.h"

namespace tarnlink::cli {

PortChoice choosePort(const std::string& given, const std::filesystem::path& prefsFile,
                      const serial::PortLister& list) {
    if (!given.empty()) return {given, {}, ""};
    const Preferences::Peeked remembered = Preferences::peek(prefsFile, PREF_PORT);
    if (!remembered.value.empty()) return {remembered.value, {}, ""};
    // Reached only without a remembered value, so the notice goes out with each later result,
    // success or failure.
    const std::string notice =
        remembered.problem.empty() ? "" : "Ignoring the window's preferences: " + remembered.problem;

    const serial::ListResult listed = list();
    if (!listed.ok()) return {"", {listed.status.text}, notice};
    const std::vector<std::string> devices = serial::devicePaths(listed.ports);
    if (devices.size() == 1) return {devices.front(), {}, notice};

    PortChoice none;
    none.notice = notice;
    if (devices.empty()) {
        none.report.push_back(listed.ports.empty() ? "No KOLT-4 found (USB 0483:A26A); no serial ports at all"
                                                   : "No KOLT-4 found (USB 0483:A26A); the serial ports are:");
        for (const serial::PortInfo& p : listed.ports) none.report.push_back("  " + p.path);
    } else {
        none.report.push_back("Several KOLT-4 ports found; pick one with --port:");
        for (const std::string& p : devices) none.report.push_back("  " + p);
    }
    return none;
}

}  // namespace tarnlink::cli
