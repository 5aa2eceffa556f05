#include "tarnlink-cli/args.h"

#include "options/parse.h"
#include "tarnlink-cli/option_table.h"
#include "version.h"

namespace tarnlink::cli {
namespace {

ParsedArgs fail(std::string error) {
    ParsedArgs r;
    r.error = std::move(error);
    return r;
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
    // the "--" that ends the options; after it, every word is the command.
    Options o;
    bool commandGiven = false;
    auto command = [&o, &commandGiven](const std::string& word) -> std::string {
        if (commandGiven) return "one command at a time: " + word;
        if (!takeCommand(o, word)) return options::unknownArgument(word);
        commandGiven = true;
        return "";
    };
    const options::Outcome parsed = options::parse(optionRows(), args, o, command);
    if (parsed.ending) {
        ParsedArgs r;
        r.help = std::string(parsed.ending) == "--help";
        r.version = std::string(parsed.ending) == "--version";
        return r;
    }
    if (!parsed.error.empty()) return fail(parsed.error);
    if (!commandGiven) return fail("no command given");
    if (std::string error = options::checkGoesWith(options::optionsOf(optionRows()), commandName(o), parsed.given);
        !error.empty())
        return fail(error);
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
