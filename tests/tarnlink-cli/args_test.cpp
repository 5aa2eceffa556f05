// The command line: what is accepted, what is a usage error, and --help.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tarnlink-cli/args.h"
#include "tarnlink-cli/option_table.h"

namespace tarnlink::cli {
namespace {

using namespace std::chrono_literals;

// One command line that must parse, with every value the parser should give for it. The rows below
// fill the fields by position, so a field added or moved here changes what each of them means.
struct Accepted {
    std::vector<std::string> args;
    std::string command;  // as typed
    std::string port;
    // Compared in whole milliseconds, though the command line gives seconds; 2000ms is what a row
    // without --timeout expects.
    std::chrono::milliseconds timeout;
    bool json, all, keepalive;
};

TEST(ParseArgs, OptionsBeforeOrAfterTheCommand) {
    // The rows cover both spellings of a value ("--port X" and "--port=X"), options on either side
    // of the command, and "--" ending the options with the command still to come. An empty port
    // means none was given. The timeouts include both edges: 0.0001 s is a tenth of a millisecond
    // yet must come out as 1ms, not 0, and 86400 s, the largest allowed, as 86400000ms.
    const Accepted cases[] = {
        {{"temp"}, "temp", "", 2000ms, false, false, false},
        {{"--port", "/dev/ttyACM1", "--timeout", "0.5", "--json", "log"},
         "log",
         "/dev/ttyACM1",
         500ms,
         true,
         false,
         false},
        {{"reset", "--port=/dev/x", "--timeout=3"}, "reset", "/dev/x", 3000ms, false, false, false},
        {{"power", "--timeout", "0.0001"}, "power", "", 1ms, false, false, false},
        {{"stop"}, "stop", "", 2000ms, false, false, false},
        {{"reinit"}, "reinit", "", 2000ms, false, false, false},
        {{"set-clock"}, "set-clock", "", 2000ms, false, false, false},
        {{"list", "--all", "--json"}, "list", "", 2000ms, true, true, false},
        {{"--keepalive", "watch"}, "watch", "", 2000ms, false, false, true},
        {{"--timeout", "86400", "temp"}, "temp", "", 86400000ms, false, false, false},
        {{"--timeout", ".25", "--json", "--", "stop"}, "stop", "", 250ms, true, false, false},
    };
    // Failures are labelled with the first argument, which every row has.
    for (const Accepted& c : cases) {
        const ParsedArgs r = parseArgs(c.args);
        // Stops the test here on a refused line, since the next statement dereferences the
        // options.
        ASSERT_TRUE(r.options.has_value()) << c.args[0] << ": " << r.error;
        const Options& o = *r.options;
        EXPECT_EQ(commandName(o), c.command) << c.args[0];
        EXPECT_EQ(o.port, c.port) << c.args[0];
        EXPECT_EQ(o.timeout, c.timeout) << c.args[0];
        EXPECT_EQ(o.json, c.json) << c.args[0];
        EXPECT_EQ(o.all, c.all) << c.args[0];
        EXPECT_EQ(o.keepalive, c.keepalive) << c.args[0];
    }
}

TEST(ParseArgs, UsageErrorsSayWhat) {
    // The refused timeouts include forms that strtod would take in whole or in part: "nan",
    // "0x10", "1e3", "+1", " 1" and the leading 2 of "2s". After "--" a word is no longer an
    // option, so "--json" counts as a second command and "--help" as an unknown one instead of
    // asking for help.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no command given"},
        {{"--json"}, "no command given"},
        {{"tmep"}, "unknown argument 'tmep'"},
        {{"temp", "log"}, "one command at a time: log"},
        {{"-x", "temp"}, "unknown argument '-x'"},
        {{"--json=yes", "temp"}, "unknown argument '--json=yes'"},
        {{"temp", "--port"}, "--port needs a path"},
        {{"temp", "--port="}, "--port needs a path"},
        {{"temp", "--timeout"}, "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "0"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "-1"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "2s"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "nan"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "0x10"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", " 1"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "1 "},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "+1"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "1e3"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "1.2.3"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "."},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--timeout", "86400.5"},
         "--timeout needs a plain number of seconds above 0 and at most 86400, e.g. 2 or 0.5"},
        {{"temp", "--", "--json"}, "one command at a time: --json"},
        {{"--", "--help"}, "unknown argument '--help'"},
        {{"temp", "--all"}, "--all goes with list only"},
        {{"log", "--keepalive"}, "--keepalive goes with watch only"},
    };
    // The expected message labels a failure here, because the first row has no arguments to index.
    for (const auto& [args, error] : cases) {
        const ParsedArgs r = parseArgs(args);
        EXPECT_FALSE(r.options.has_value()) << error;
        EXPECT_FALSE(r.help);
        EXPECT_EQ(r.error, error);
    }
}

TEST(ParseArgs, HelpWinsAndListsEveryCommandAndStatus) {
    // Help is given even beside an unknown word, which on its own would be a usage error. The
    // first list spells out its type so that the loop can deduce the element type for the others.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"temp", "-h"}, {"bogus", "--help"}}) {
        const ParsedArgs r = parseArgs(args);
        EXPECT_TRUE(r.help);
        EXPECT_FALSE(r.options.has_value());
    }
    // The version needs no command either. As with help, the options stay empty, so empty options
    // alone do not mean a usage error.
    const ParsedArgs version = parseArgs(std::vector<std::string>{"--json", "--version"});
    EXPECT_TRUE(version.version);
    EXPECT_FALSE(version.options.has_value());
    const std::string help = helpText();
    // The newline, two spaces and trailing space make the name match only as the first word of an
    // indented line, not somewhere in the prose.
    for (const DeviceCommand& c : DEVICE_COMMANDS)
        EXPECT_NE(help.find(std::string("\n  ") + c.cliName + " "), std::string::npos) << c.cliName;
    for (const OwnCommand& c : ownCommands())
        EXPECT_NE(help.find(std::string("\n  ") + c.name + " "), std::string::npos) << c.name;
    for (const OptionRow& row : optionRows()) EXPECT_NE(help.find(row.name), std::string::npos) << row.name;
    std::size_t longest = 0;
    // Measures each line up to its newline, in bytes: "ab\ncde\n" gives 2, then 3, and the search
    // ends after the last newline.
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        longest = std::max(longest, end - start);
    EXPECT_LE(longest, 88u) << help;
    for (const char* status :
         {"  0  success", "  1  no reply within the timeout", "  2  usage error",
          "  3  no device, or the port cannot be opened", "  4  the device went away during the command"})
        EXPECT_NE(help.find(status), std::string::npos) << status;
}

// The man page documents what the tables hold: every command and option,
// as roff writes them ("\-\-every").
TEST(ParseArgs, ManPageNamesEveryCommandAndOption) {
    std::ifstream in(TARNLINK_MAN_PAGE);
    // Without this an unreadable page would be an empty string, and every name would be reported
    // as missing.
    ASSERT_TRUE(in) << TARNLINK_MAN_PAGE;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto roff = [](std::string name) {
        // The insertion moves the hyphen to at + 1, so the search resumes at at + 2; any earlier
        // and it would find the same hyphen forever. "--all" becomes "\--all", then "\-\-all".
        for (std::size_t at = 0; (at = name.find('-', at)) != std::string::npos; at += 2) name.insert(at, "\\");
        return name;
    };
    for (const DeviceCommand& c : DEVICE_COMMANDS)
        EXPECT_NE(page.find(roff(c.cliName)), std::string::npos) << c.cliName;
    for (const OwnCommand& c : ownCommands()) EXPECT_NE(page.find(roff(c.name)), std::string::npos) << c.name;
    for (const OptionRow& row : optionRows()) EXPECT_NE(page.find(roff(row.name)), std::string::npos) << row.name;
}

}  // namespace
}  // namespace tarnlink::cli
