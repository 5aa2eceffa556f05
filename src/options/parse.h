// Reads a command line against a program's table: "--name VALUE" and
// "--name=VALUE" alike, --help and --version winning wherever they stand, the
// program's operands (tarnlink-cli's command) in their order, and the usage
// errors in the one wording all the programs share.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "options/row.h"

namespace tarnlink::options {

inline constexpr std::size_t NO_ROW = static_cast<std::size_t>(-1);

// A word of the command line as read: an option with its value, or an operand.
struct Word {
    std::size_t row;   // the option's row; NO_ROW for an operand
    std::string text;  // the value ("" for a flag or a value missing at the end), or the operand
};

struct Reading {
    std::vector<Word> words;  // in their order
    std::string error;        // the first word no row takes, which stands after `words`; "" for none
};

// Whether the program takes operands: words that are not options, and every
// word after "--". A program without them calls each an unknown argument.
enum class Operands { None, Allowed };

// The first row among the words that answers and ends the program (--help,
// --version), or NO_ROW; the words after "--" are operands, not options.
std::size_t firstEnding(std::span<const Option> rows, std::span<const std::string> args, Operands operands);

// The words as options and operands, up to the first that is neither.
Reading read(std::span<const Option> rows, std::span<const std::string> args, Operands operands);

// "" when each option given may stand with `command` (and with the option it
// goes with inside it); else the usage error, naming every command it goes with.
std::string checkGoesWith(std::span<const Option> rows, const std::string& command,
                          const std::vector<std::string>& given);

// "unknown argument 'WORD'"
std::string unknownArgument(const std::string& word);

// The line a usage error prints on standard error, without its newline:
// "PROGRAM: WHY (PROGRAM --help lists the options)".
std::string usageError(const std::string& program, const std::string& why);

// What a command line asked for.
struct Outcome {
    const char* ending = nullptr;    // "--help" or "--version": answer it and end; nothing else was read
    std::string error;               // a usage error; "" for none
    std::vector<std::string> given;  // the options taken, by name, in their order
};

// Takes an operand; an error text when it is not one.
using OperandTaker = std::function<std::string(const std::string& word)>;

// Reads `args` (without the program's name) into `into`, option by option in
// their order, stopping at the first error. Without `operand` the program
// takes no operands. The "goes with" checks are the caller's, once it knows
// its command.
template <class T>
Outcome parse(std::span<const Row<T>> rows, std::span<const std::string> args, T& into,
              const OperandTaker& operand = nullptr) {
    const std::vector<Option> options = optionsOf(rows);
    const Operands operands = operand ? Operands::Allowed : Operands::None;
    Outcome out;
    if (const std::size_t ending = firstEnding(options, args, operands); ending != NO_ROW) {
        out.ending = rows[ending].name;
        return out;
    }
    const Reading reading = read(options, args, operands);
    for (const Word& w : reading.words) {
        out.error = w.row == NO_ROW ? operand(w.text) : rows[w.row].take(into, w.text);
        if (!out.error.empty()) return out;
        if (w.row != NO_ROW) out.given.push_back(rows[w.row].name);
    }
    out.error = reading.error;
    return out;
}

}  // namespace tarnlink::options
