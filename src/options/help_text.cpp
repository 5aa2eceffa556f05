/*
 * Builds the pieces of a --help text from the rows of an option table. optionsSection turns each
 * described row into a left part and hands it to helpEntry, which settles the column and leaves
 * the line breaking to wrapped. usageOptions and usageEndings divide the rows by takes for the
 * usage line. Nothing here keeps state between calls.
 */
#include "options/help_text.h"

namespace tarnlink::options {

std::string wrapped(std::string first, const std::string& text, std::size_t indent, std::size_t width) {
    std::string out;
    std::string line = std::move(first);
    std::size_t start = 0;
    bool lineHasWords = false;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        // The test counts the joining blank: with 70 characters in the line and a width of 80, a
        // word of 9 still fits and one of 10 moves down. A line without words takes its word at
        // any length, so an overlong word runs past the width unsplit.
        if (lineHasWords && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = std::string(indent, ' ');
            lineHasWords = false;
        }
        if (lineHasWords) line += ' ';
        line += word;
        lineHasWords = true;
    }
    return out + line + "\n";
}

std::string helpEntry(const std::string& left, const char* help, Layout layout) {
    std::string first = left;
    // The + 1 keeps a blank before the description: with column 24, a left part of 23 characters
    // shares its line and one of 24 does not.
    if (first.size() + 1 > layout.column) {
        std::string out = first + "\n";
        return out + wrapped(std::string(layout.column, ' '), help, layout.column, layout.width);
    }
    first.resize(layout.column, ' ');
    return wrapped(first, help, layout.column, layout.width);
}

std::string optionText(const Option& row) {
    return std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
}

bool goesWith(const Option& row, const std::string& command) {
    // Blanks around both sides make only whole words match, so "trend" is not found in "trends".
    const std::string list = std::string(" ") + row.commands + " ";
    return list.find(" " + command + " ") != std::string::npos;
}

std::string usageOptions(std::span<const Option> rows) {
    std::string out;
    for (const Option& row : rows)
        if (!*row.commands && row.takes) out += (out.empty() ? "[" : " [") + optionText(row) + "]";
    return out;
}

std::string usageEndings(std::span<const Option> rows) {
    std::string out;
    for (const Option& row : rows)
        if (!row.takes) out += (out.empty() ? "" : " | ") + std::string(row.name);
    return out;
}

std::string optionsSection(std::span<const Option> rows, Layout layout) {
    std::string out;
    for (const Option& row : rows) {
        if (!row.help) continue;
        const std::string names = row.alias ? std::string(row.alias) + ", " + row.name : row.name;
        out += helpEntry("  " + names + (row.value ? std::string(" ") + row.value : ""), row.help, layout);
    }
    return out;
}

}  // namespace tarnlink::options
