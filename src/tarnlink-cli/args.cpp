#include "tarnlink-cli/args.h"

#include <algorithm>

#include "tarnlink-cli/option_table.h"
#include "version.h"

namespace tarnlink::cli {
namespace {

ParsedArgs fail(std::string error) {
    ParsedArgs r;
    r.error = std::move(error);
    return r;
}

const OptionRow* findOption(const std::string& name) {
    for (const OptionRow& row : optionRows())
        if (name == row.name || (row.alias && name == row.alias)) return &row;
    return nullptr;
}

// The command named `word`: tarnlink-cli's own or the command table's.
bool takeCommand(Options& o, const std::string& word) {
    for (const OwnCommand& c : ownCommands())
        if (word == c.name) {
            o.command = c.command;
            return true;
        }
    if (const DeviceCommand* c = findCommand(std::string_view(word))) {
        o.command = Command::Device;
        o.deviceCommand = c;
        return true;
    }
    return false;
}

// "" when the option given may stand with the command (and with the option
// it goes with inside it); else the usage error, naming every command it
// goes with.
std::string checkGoesWith(const std::string& name, const Options& o, const std::vector<std::string>& given) {
    std::vector<std::string> commands;
    const char* within = nullptr;
    bool fits = false;
    for (const OptionRow& row : optionRows()) {
        if (name != row.name) continue;
        if (!*row.commands) return "";
        const std::string list = std::string(" ") + row.commands + " ";
        fits = fits || list.find(std::string(" ") + commandName(o) + " ") != std::string::npos;
        std::size_t start = 0;
        const std::string words = row.commands;
        while (start < words.size()) {
            std::size_t end = words.find(' ', start);
            if (end == std::string::npos) end = words.size();
            commands.push_back(words.substr(start, end - start));
            start = end + 1;
        }
        within = row.within;
    }
    if (fits && (!within || std::find(given.begin(), given.end(), within) != given.end())) return "";
    std::string text = name + " goes with ";
    for (std::size_t i = 0; i < commands.size(); ++i) text += (i ? " and " : "") + commands[i];
    return text + (within ? std::string(" ") + within : "") + " only";
}

ParsedArgs parseWords(std::span<const std::string> args);

}  // namespace

const char* commandName(const Options& o) {
    if (o.command == Command::Device) return o.deviceCommand ? o.deviceCommand->cliName : "";
    for (const OwnCommand& c : ownCommands())
        if (c.command == o.command) return c.name;
    return "";
}

ParsedArgs parseArgs(std::span<const std::string> args) {
    ParsedArgs r = parseWords(args);
    // A usage error is reported as JSON too when --json stands among the options.
    for (const std::string& a : args) {
        if (a == "--") break;
        r.json = r.json || a == "--json";
    }
    return r;
}

namespace {

ParsedArgs parseWords(std::span<const std::string> args) {
    // Help and version win wherever they stand, even beside a mistake, up to
    // the "--" that ends the options.
    for (const std::string& a : args) {
        if (a == "--") break;
        ParsedArgs r;
        r.help = a == "-h" || a == "--help";
        r.version = a == "--version";
        if (r.help || r.version) return r;
    }
    Options o;
    bool commandGiven = false;
    std::vector<std::string> given;  // the options given, in their order
    bool optionsEnded = false;       // after "--", every word is the command
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a == "--" || a.rfind("-", 0) != 0) {
            if (!optionsEnded && a == "--") {
                optionsEnded = true;
                continue;
            }
            if (commandGiven) return fail("one command at a time: " + a);
            if (!takeCommand(o, a)) return fail("unknown argument '" + a + "'");
            commandGiven = true;
            continue;
        }
        // "--port=PATH" and "--port PATH" alike.
        std::string name = a;
        std::optional<std::string> value;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            name = a.substr(0, a.find('='));
            value = a.substr(a.find('=') + 1);
        }
        const OptionRow* row = findOption(name);
        // Help and version were taken above; a flag takes no value.
        if (!row || !row->take || (!row->value && value)) return fail("unknown argument '" + a + "'");
        if (row->value && !value) value = i + 1 < args.size() ? args[++i] : std::string();
        if (std::string error = row->take(o, value.value_or("")); !error.empty()) return fail(error);
        given.push_back(row->name);
    }
    if (!commandGiven) return fail("no command given");
    for (const OptionRow& row : optionRows())
        if (std::find(given.begin(), given.end(), row.name) != given.end())
            if (std::string error = checkGoesWith(row.name, o, given); !error.empty()) return fail(error);
    // --json asks journal for the records as stored, as --format json does;
    // trend prints csv unless asked for json.
    if (o.command == Command::Journal && o.json && !o.formatGiven) o.format = JournalFormat::Json;
    if (o.command == Command::Trend) {
        if (o.formatGiven && o.format == JournalFormat::Text) return fail("trend's --format needs csv or json");
        if (!o.formatGiven) o.format = o.json ? JournalFormat::Json : JournalFormat::Csv;
    }
    ParsedArgs r;
    r.options = o;
    return r;
}

}  // namespace

std::string versionLine() { return std::string("tarnlink-cli ") + VERSION; }

}  // namespace tarnlink::cli
