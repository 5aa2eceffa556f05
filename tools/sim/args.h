// kolt4sim's command line: one table of options drives the parsing and
// --help; --help and --version answer and end it, a bad argument ends it
// with status 2.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "options/row.h"
#include "sim/kolt4sim.h"

namespace tarnlink::sim {

struct SimArgs {
    bool run = true;  // start the simulator; otherwise end with `status`
    int status = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
    SimOptions options;
    std::string link;          // --pty-link PATH; "" for none
    std::string serialNumber;  // --serial TEXT
};

// Reads the arguments after the program's name.
SimArgs readSimArgs(const std::vector<std::string>& args);

// The options, in --help's order.
std::span<const options::Row<SimArgs>> simArgRows();

// The --help text built from the table.
std::string simUsageText();

}  // namespace tarnlink::sim
