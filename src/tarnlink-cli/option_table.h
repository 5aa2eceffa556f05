// tarnlink-cli's command line as tables: its own commands beside the device
// command table's rows, and one row per option. Parsing, the "goes with"
// checks and --help all read these, so a new option is one row here.
#pragma once

#include <span>
#include <string>

#include "tarnlink-cli/args.h"

namespace tarnlink::cli {

// A command of tarnlink-cli's own (the device's commands are the command
// table's rows, in slip/commands.h).
struct OwnCommand {
    Command command;
    const char* name;      // as typed
    const char* help;      // --help's description
    bool beforeDevice;     // listed before the device's commands
};

std::span<const OwnCommand> ownCommands();

// An option. `commands` names the commands it goes with ("" for all); a
// row per command where the value is described differently.
struct OptionRow {
    const char* name;      // "--since"
    const char* alias;     // "-h", or null
    const char* value;     // what --help calls its value ("WHEN"); null for a flag
    const char* commands;  // "journal trend": the commands it goes with; "" for every one
    const char* within;    // the option it goes with inside its commands ("--every"), or null
    const char* help;      // the options section's description; null: described with its commands
    // Takes the value (or the flag) into `o`; an error text when it is not one.
    std::string (*take)(Options& o, const std::string& value);
};

std::span<const OptionRow> optionRows();

// The --help text built from the tables.
std::string helpText();

}  // namespace tarnlink::cli
