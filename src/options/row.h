// One option of a program's command line, as its table holds it. The parser,
// the "goes with" checks and --help all read the same rows, so a new option
// is one row in its program's table.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tarnlink::options {

// What the parser and --help read of a row, whatever the program takes its
// values into.
struct Option {
    const char* name;      // "--since"
    const char* alias;     // "-h", or null
    const char* value;     // what --help calls its value ("WHEN"); null for a flag
    const char* commands;  // "journal trend": the commands it goes with; "" for every one
    const char* within;    // the option it goes with inside its commands ("--every"), or null
    const char* help;      // the options section's description; null: described with its commands
    bool takes;            // false for --help and --version, which answer and end the program
};

// A row of a program's table: the option and what takes its value into the
// program's options `T`.
template <class T>
struct Row {
    const char* name;
    const char* alias;
    const char* value;
    const char* commands;
    const char* within;
    const char* help;
    // Takes the value (or the flag; "" for a value missing at the end) into
    // `into`; an error text when it is not one. Null for --help and --version.
    std::string (*take)(T& into, const std::string& value);

    Option option() const { return {name, alias, value, commands, within, help, take != nullptr}; }
};

template <class T>
std::vector<Option> optionsOf(std::span<const Row<T>> rows) {
    std::vector<Option> out;
    out.reserve(rows.size());
    for (const Row<T>& row : rows) out.push_back(row.option());
    return out;
}

}  // namespace tarnlink::options
