// The device's commands, one row each: the window, tarnlink-cli, the
// panel texts and the simulator all read this table, so a new command is one
// row here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "slip/packet.h"

namespace tarnlink {

struct DeviceCommand {
    std::uint8_t code;       // the message sent to ADDR_CMD, and the first byte of its answer
    const char* cliName;     // tarnlink-cli's command
    const char* title;       // its name in words, as the window offers it
    const char* statusText;  // the panel's text for the answer; null where the answer carries data
    bool disconnects;        // the link is closed right after sending it (the device re-enumerates)
    const char* cliHelp;     // tarnlink-cli --help's description
};

// In the order the window offers them.
inline constexpr DeviceCommand DEVICE_COMMANDS[] = {
    {CMD_TEMPERATURE, "temp", "Temperature", nullptr, false,
     "the temperature; --every: one reading every SECONDS (0.1 or more) until Ctrl-C, or N requests with "
     "--count; a missed reply is a line on standard error and sampling goes on"},
    {CMD_LOG, "log", "Show log", nullptr, false, "the event log"},
    {CMD_RESET_TEST, "reset", "Reset test", "Reset test", true,
     "start the reset test; tells whether the device answered before its port went away"},
    {CMD_POWER_TEST, "power", "Power test", "Power test", true,
     "start the power test; tells whether the device answered before its port went away"},
    {CMD_STOP_TIMER, "stop", "Stop timer", "Stop", false, "stop the timer"},
    {CMD_REINIT, "reinit", "Reinit", "Reinit", false, "re-initialise the device"},
};

// The row of a code or of a CLI name; null when there is none.
const DeviceCommand* findCommand(std::uint8_t code);
const DeviceCommand* findCommand(std::string_view cliName);

}  // namespace tarnlink
