// The command line: --version and --help answer and end the program before
// any window opens; without arguments, or with --no-journal or --port PATH,
// the monitor starts. One table of options drives the parsing and --help.
#pragma once

#include <span>
#include <string>

#include "options/row.h"

namespace tarnlink {

struct ArgsOutcome {
    bool run = true;      // start the monitor; the fields below are then unused
    int status = 0;       // the exit status otherwise
    std::string out;      // for standard output
    std::string err;      // for standard error
    bool journal = true;  // record the session (false: --no-journal)
    std::string port;     // --port PATH: connect to it instead of the remembered port; "" for none
};

ArgsOutcome readArgs(int argc, const char* const* argv);

// The options, in --help's order.
std::span<const options::Row<ArgsOutcome>> argRows();

// The --help text built from the table.
std::string usageText();

}  // namespace tarnlink
