/*
 * Matches command-line words against an option table and returns the first misfit as text.
 * firstEnding searches for a row that ends the program, read pairs words with rows and values, and
 * checkGoesWith tests the options taken against a command. The parse template calls firstEnding
 * before read, and read counts on it: a row that takes nothing is an unknown argument there.
 */
#include "options/parse.h"

#include <algorithm>
#include <optional>

namespace tarnlink::options {
namespace {

std::size_t findRow(std::span<const Option> rows, const std::string& name) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (name == rows[i].name || (rows[i].alias && name == rows[i].alias)) return i;
    return NO_ROW;
}

bool isOperand(const std::string& word, Operands operands) {
    // A lone "-" starts with a dash and so is no operand, while an empty word is one.
    return operands == Operands::Allowed && (word == "--" || word.rfind("-", 0) != 0);
}

}  // namespace

std::size_t firstEnding(std::span<const Option> rows, std::span<const std::string> args, Operands operands) {
    // Values are not told from options here: in "--port --help" the second word ends the program,
    // though read would take it as the port's value.
    for (const std::string& a : args) {
        if (operands == Operands::Allowed && a == "--") break;
        const std::size_t row = findRow(rows, a);
        if (row != NO_ROW && !rows[row].takes) return row;
    }
    return NO_ROW;
}

Reading read(std::span<const Option> rows, std::span<const std::string> args, Operands operands) {
    Reading r;
    bool optionsEnded = false;  // after "--", every word is an operand
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || isOperand(a, operands)) {
            // Only the first "--" is dropped; a second one comes after the end of the options and
            // is kept as an operand.
            if (!optionsEnded && a == "--") optionsEnded = true;
            else r.words.push_back({NO_ROW, a});
            continue;
        }
        // "--port=PATH" and "--port PATH" alike.
        std::string name = a;
        // Unset differs from empty: "--port=" gives an empty value and leaves the next word alone,
        // "--port" takes the next word.
        std::optional<std::string> value;
        // The split is at the first '=', so "--since=a=b" has the value "a=b". Words with a single
        // dash are never split.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            name = a.substr(0, a.find('='));
            value = a.substr(a.find('=') + 1);
        }
        const std::size_t row = findRow(rows, name);
        // --help and --version were answered before; a flag takes no value.
        if (row == NO_ROW || !rows[row].takes || (!rows[row].value && value)) {
            // The words read so far stay in r, so parse still takes them and reports a bad value
            // among them before this error.
            r.error = unknownArgument(a);
            return r;
        }
        // The next word becomes the value even if it starts with a dash, and ++i keeps the loop
        // from reading it again.
        if (rows[row].value && !value) value = i + 1 < args.size() ? args[++i] : std::string();
        r.words.push_back({row, value.value_or("")});
    }
    return r;
}

std::string checkGoesWith(std::span<const Option> rows, const std::string& command,
                          const std::vector<std::string>& given) {
    // Compares with the row's name, which parse stores in given even when the alias was typed.
    auto isGiven = [&given](const char* name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    // Follows the table's order, so of several misfits the one whose row comes first is reported.
    for (const Option& option : rows) {
        if (!isGiven(option.name)) continue;
        // An option may have a row per command; it fits when one of them does.
        std::vector<std::string> commands;
        const char* within = nullptr;
        bool fits = false;
        bool everywhere = false;
        for (const Option& row : rows) {
            if (std::string(row.name) != option.name) continue;
            // One row without commands frees the option from every check, within included.
            if (!*row.commands) {
                everywhere = true;
                break;
            }
            const std::string list = std::string(" ") + row.commands + " ";
            fits = fits || list.find(" " + command + " ") != std::string::npos;
            const std::string words = row.commands;
            for (std::size_t start = 0; start < words.size();) {
                std::size_t end = words.find(' ', start);
                if (end == std::string::npos) end = words.size();
                commands.push_back(words.substr(start, end - start));
                start = end + 1;
            }
            within = row.within;
        }
        if (everywhere || (fits && (!within || isGiven(within)))) continue;
        // For commands "journal trend" and no within, the text reads "--since goes with journal
        // and trend only".
        std::string text = std::string(option.name) + " goes with ";
        for (std::size_t i = 0; i < commands.size(); ++i) text += (i ? " and " : "") + commands[i];
        return text + (within ? std::string(" ") + within : "") + " only";
    }
    return "";
}

std::string unknownArgument(const std::string& word) { return "unknown argument '" + word + "'"; }

std::string usageError(const std::string& program, const std::string& why) {
    return program + ": " + why + " (" + program + " --help lists the options)";
}

}  // namespace tarnlink::options
