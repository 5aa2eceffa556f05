/*
 * Scans the static DEVICE_COMMANDS table by code or name, so returned pointers stay valid until
 * exit.
 */
#include "slip/commands.h"

namespace tarnlink {

const DeviceCommand* findCommand(std::uint8_t code) {
    for (const DeviceCommand& c : DEVICE_COMMANDS)
        if (c.code == code) return &c;
    return nullptr;
}

const DeviceCommand* findCommand(std::string_view cliName) {
    // Compares text exactly, case included: "temp" matches, "Temp" gives null.
    for (const DeviceCommand& c : DEVICE_COMMANDS)
        if (cliName == c.cliName) return &c;
    return nullptr;
}

}  // namespace tarnlink
