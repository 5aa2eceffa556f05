// tarnlink-cli's command line as tables: its own commands beside the device
// command table's rows, and one row per option. Parsing, the "goes with"
// checks and --help all read these, so a new option is one row here.
#pragma once

#include <span>
#include <string>

#include "options/row.h"
#include "tarnlink-cli/args.h"

namespace tarnlink::cli {

// A command of tarnlink-cli's own (the device's commands are the command
// table's rows, in slip/commands.h).
struct OwnCommand {
    Command command;
    const char* name;   // as typed
    const char* help;   // --help's description
    bool beforeDevice;  // listed before the device's commands
};

std::span<const OwnCommand> ownCommands();

// An option: a row of the shared parser's table, taking its value into
// Options. `commands` names the commands it goes with ("" for all); a row
// per command where the value is described differently.
using OptionRow = options::Row<Options>;

std::span<const OptionRow> optionRows();

// The --help text built from the tables.
std::string helpText();

}  // namespace tarnlink::cli
