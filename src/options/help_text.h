// --help's pieces from a program's table: its usage line's options, and
// descriptions in a column, wrapped at the text's width.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "options/row.h"

namespace tarnlink::options {

// Where descriptions start and how long a line may be.
struct Layout {
    std::size_t column;
    std::size_t width;
};

// `text` in lines of at most `width`, the first after `first`,
// the rest indented by `indent`.
std::string wrapped(std::string first, const std::string& text, std::size_t indent, std::size_t width);

// "  NAME VALUE" and its description from the layout's column, on a line of
// its own when the left part leaves no room.
std::string helpEntry(const std::string& left, const char* help, Layout layout);

// "--port PATH"; "--json" for a flag.
std::string optionText(const Option& row);

// The row goes with `command` (one of the words of its commands).
bool goesWith(const Option& row, const std::string& command);

// "[--port PATH] [--no-journal]": the options that go with every command, as
// the usage line lists them.
std::string usageOptions(std::span<const Option> rows);

// "--version | --help": the options that answer and end the program.
std::string usageEndings(std::span<const Option> rows);

// One entry per described option ("  -h, --help  this text"), in the
// table's order.
std::string optionsSection(std::span<const Option> rows, Layout layout);

}  // namespace tarnlink::options
